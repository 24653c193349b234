// harbel-devserver: one loopback process standing in for the game's servers.
//
// HTTP (one port):
//   GET  /<anything>            the CDN: files below the content root ("/hotfix/...", catalogs, bundles,
//                               code files); 404 for what is not there
//   GET|POST /api/checkupdate   the update check: <root>/checkupdate.json, or {"update":false}
//   POST /api/<name>            the client API: checks the "Signature" header, answers
//                               {"code":0,"api":"<name>","echo":<body as a string>}; 401 on a bad signature
//   POST /dotJSON               the BI collector (see BiCollector)
//   PUT  /tamo_hotfix/logs/<f>  log upload: stored under <out>/uploads/<f>
//   POST /__control/cdn?fail=N[&match=S]
//                               test control: the next N CDN requests (only those whose path
//                               contains S, when given) answer 503 (-1: all, 0: none)
//   POST /__control/stop        stops the server
//   /testlua/<folder>/Lua.zip, /server/get_all_config: the Lua developer loop (developer_routes.h)
// UDP (its own port): the gateway (see UdpGateway).
// Everything listens on 127.0.0.1 only; the server stops by itself after maxSeconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace devserver {

struct Options {
    std::filesystem::path root = ".";     // CDN content root
    std::filesystem::path out = ".";      // where records and uploads go
    int httpPort = 0;                     // 0: a free port
    int udpPort = 0;
    std::uint64_t userId = 10001;         // the player the demo signs as
    int maxSeconds = 300;
    int cdnFailures = 0;                  // initial CDN fault budget (see /__control/cdn)
    std::string cdnFailMatch;             // ... for paths containing this ("" all)
};

class DevServer {
public:
    explicit DevServer(Options options);
    ~DevServer();
    // Binds both ports; false when either fails.
    bool Start();
    int httpPort() const { return m_httpPort; }
    int udpPort() const { return m_udpPort; }
    // Blocks until stopped (control request, signal flag, or the time limit).
    void Wait(const std::atomic<bool>& externalStop);
    void Stop();
    std::string Summary() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_httpPort = -1;
    int m_udpPort = -1;
};

}  // namespace devserver
