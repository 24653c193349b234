// The dev server's service stand-ins on a loopback port of their own, for one test: the social
// login and the store (with a test key). Stops when the fixture ends.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "social_standin.h"
#include "store_standin.h"

namespace sdktest {

class StandInServer {
public:
    static constexpr const char* STORE_KEY = "store-test-key";

    StandInServer() : store(STORE_KEY) {
        social.AddRoutes(http);
        store.AddRoutes(http);
        http.set_keep_alive_max_count(1);  // Java keeps connections open: close each, so stop is quick
        port_ = http.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StandInServer() {
        http.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    devserver::SocialStandIn social;
    devserver::StoreStandIn store;
    httplib::Server http;

private:
    int port_ = 0;
    std::thread thread_;
};

}  // namespace sdktest
