// harbel-devserver: one loopback process standing in for the game's servers.
//
// HTTP (one port):
//   GET  /<anything>            the CDN: files below the content root ("/hotfix/...", catalogs, bundles,
//                               code files), gzip-encoded when the request accepts gzip and it is
//                               smaller; 404 for what is not there
//   GET|POST /api/checkupdate   the update check: <root>/checkupdate.json, or {"update":false}
//   POST /api/<name>            the client API: checks the "Signature" header, answers
//                               {"code":0,"api":"<name>","echo":<body as a string>}; 401 on a bad signature
//   POST /dotJSON               the BI collector (see BiCollector)
//   PUT  /tamo_hotfix/logs/<f>, /tamo_feedback/<version>/<f>
//                               log upload, checked and stored under <out>/uploads/<f> (see log_upload.h)
//   POST /__control/cdn?fail=N[&match=S]
//                               test control: the next N CDN requests (only those whose path
//                               contains S, when given) answer 503 (-1: all, 0: none)
//   POST /__control/stop        stops the server
//   /testlua/<folder>/Lua.zip, /server/get_all_config: the Lua developer loop (developer_routes.h)
//   /social/..., /store/..., /helpdesk/..., /attribution/..., /notifications/...: the outside
//                               services' stand-ins (social_standin.h, store_standin.h,
//                               client_service_standins.h)
// With a TLS certificate and key the HTTP port speaks https instead.
// UDP: the gateway (see UdpGateway), by default on the HTTP port's number.
// Everything listens on 127.0.0.1 only, on ports of its own (an exclusive bind: a port another
// server holds is an error naming it, never shared); the server stops by itself after maxSeconds
// when that is set. Every HTTP request gives one line to requestLog: method, path, status, bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace devserver {

// Options::udpPort: the gateway binds the number of the bound HTTP port.
constexpr int kUdpOnHttpPort = -1;

struct Options {
    std::filesystem::path root;           // CDN content root (required: an existing folder)
    std::filesystem::path out = ".";      // where records and uploads go
    int httpPort = 0;                     // 0: a free port
    int udpPort = kUdpOnHttpPort;         // 0: a free port
    std::uint64_t userId = 10001;         // the player the demo signs as
    int maxSeconds = 0;                   // > 0: stop by itself after this many seconds
    int cdnFailures = 0;                  // initial CDN fault budget (see /__control/cdn)
    std::string cdnFailMatch;             // ... for paths containing this ("" all)
    std::filesystem::path tlsCertificate; // with tlsKey: the HTTP port speaks https (PEM files)
    std::filesystem::path tlsKey;
    std::string storeKey;                 // signing key of the store stand-in ("" : a random one per run)
    std::function<void(const std::string& line)> requestLog;  // one line per HTTP request (none: no log)
};

// False with `error` when the options cannot work: no or missing --root, a port outside 0..65535,
// a negative time limit, an --out folder that cannot be written.
bool CheckOptions(const Options& options, std::string& error);

class DevServer {
public:
    explicit DevServer(Options options);
    ~DevServer();
    // Binds both ports; false when either fails (error() names the port and the reason).
    bool Start();
    const std::string& error() const { return m_error; }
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
    std::string m_error;
};

}  // namespace devserver
