// NetworkClient: the network manager's companion that talks to the native library: set-up and
// start in the fixed order, shutdown, the per-frame pump, the stacks of reusable native handles
// (64 of each kind), the log records the library writes, and the datagram handlers.
//
// Used only by NetLibManager and the request classes. Main thread, except the library's log and
// task callbacks, which run on library threads and share nothing with the main thread but the
// lock-free record queue (and the worker pool's queue).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boot/url_config_content.h"
#include "net/containers/flush_queue.h"
#include "net/containers/slist_queue.h"
#include "net/udp_handler.h"
#include "platform/netlib/netlib.h"

namespace NetLib {

// One log record of the library (the fourth field of a four-field log line).
struct Record : Harbel::List::SlistNode<Record> {
    std::string Content;
};

class NetworkClient {
public:
    static constexpr std::size_t DEFAULT_HANDLE_CACHE = 64;
    static constexpr std::uint32_t POLLING_INTERVAL_MS = 100;

    explicit NetworkClient(std::size_t cache = DEFAULT_HANDLE_CACHE);
    ~NetworkClient();  // Destroy() when still needed
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    // Configures the library for `config` and starts it; true when it runs.
    bool Startup(const UrlConfigContent& config);
    // Stops the library; requests in flight finish (with Abort) inside this call.
    void Shutdown();
    // Shutdown, then every pooled handle released and every datagram handler destroyed.
    void Destroy();
    void HandleResponse();
    void FlushRequest();

    // The most recently released handle, or a new one (null when the library cannot make one).
    netlib_http_request* CreateHttpRequestHandler();
    // Reset and kept when fewer than `cache` are kept; released to the library otherwise.
    void ReleaseHttpRequestHandler(netlib_http_request* handle);
    netlib_udp_request* CreateUdpRequestHandler();
    void ReleaseUdpRequestHandler(netlib_udp_request* handle);
    std::size_t HttpHandlerCount() const { return m_httpCount; }
    std::size_t UdpHandlerCount() const { return m_udpCount; }

    // Takes every record logged so far, oldest first (a chain through Next; the caller deletes it).
    Record* GetRecords();

    void SetChannelUdpDatagramHandler(std::string_view channel, UdpHandler::HandlerCallback handler, Lifetime owner = {});
    void SetGlobalUdpDatagramHandler(UdpHandler::HandlerCallback handler, Lifetime owner = {});

    // The library's callbacks (public for tests of their parsing).
    static void LogProxy(void* context, const char* line, std::uint32_t length);
    static void TaskProxy(void* task);
    static std::uint64_t MessageIdProxy(const std::uint8_t* data, std::uint32_t length);

private:
    UdpHandler* AddHandler(UdpHandler::HandlerCallback handler, Lifetime owner);

    std::size_t m_cache;
    std::array<netlib_http_request*, DEFAULT_HANDLE_CACHE> m_httpPool{};
    std::size_t m_httpCount = 0;
    std::array<netlib_udp_request*, DEFAULT_HANDLE_CACHE> m_udpPool{};
    std::size_t m_udpCount = 0;
    Harbel::List::FlushQueue<Record> m_records;
    Harbel::List::SlistQueue<UdpHandler> m_udpHandlers;
    std::vector<std::string> m_handlerChannels;  // channels given a handler, unregistered at Destroy
    bool m_hasGlobalHandler = false;
    bool m_started = false;  // Startup ran since the last Destroy
    bool m_destroyed = false;
};

}  // namespace NetLib
