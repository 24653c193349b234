#include "dev_server.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "bi_collector.h"
#include "client_service_standins.h"
#include "log_upload.h"
#include "developer_routes.h"
#include "signature_check.h"
#include "gzip.h"
#include "social_standin.h"
#include "store_standin.h"
#include "udp_gateway.h"

namespace devserver {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out + "\"";
}

// A request path may not climb out of the content root.
bool SafeRelative(const std::string& path, std::filesystem::path& out) {
    // relative_path drops the leading slash, so "/a/./b" gives "a/b", while "/a/../b" is refused
    // although it would stay inside. The output is written only on success; the content route
    // relies on it staying empty after a refusal.
    std::filesystem::path rel;
    for (const auto& part : std::filesystem::path(path).relative_path()) {
        const std::string s = part.string();
        if (s.empty() || s == ".") continue;
        if (s == ".." || s.find('\\') != std::string::npos) return false;
        rel /= part;
    }
    out = rel;
    return true;
}

// Only SO_REUSEADDR (a restarted server may bind while old connections linger); never
// SO_REUSEPORT, which would let two servers share the port and split the requests between them.
void ExclusiveSocketOptions(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// 0 is allowed and asks the system for a free port.
bool ValidPort(int port) { return port >= 0 && port <= 65535; }

}  // namespace

// The error string doubles as the failure flag, so it must be empty on entry. The first fault
// found is the one reported.
bool CheckOptions(const Options& o, std::string& error) {
    std::error_code ec;
    if (o.root.empty()) error = "--root is required (the CDN content folder)";
    else if (!std::filesystem::is_directory(o.root, ec)) error = "--root " + o.root.string() + " is not a folder";
    else if (!ValidPort(o.httpPort)) error = "--port " + std::to_string(o.httpPort) + " is outside 0..65535";
    else if (o.udpPort != kUdpOnHttpPort && !ValidPort(o.udpPort)) error = "--udp-port " + std::to_string(o.udpPort) + " is outside 0..65535";
    else if (o.maxSeconds < 0) error = "--max-seconds must be 0 (no limit) or more";
    if (!error.empty()) return false;
    // Creates the output folder as well, being the parent of "uploads". An existing folder is no
    // error.
    std::filesystem::create_directories(o.out / "uploads", ec);
    // Writing a small file shows whether the folder takes files, which its mere existence does
    // not. The flush matters: without it the text could still sit in the stream's buffer and a
    // failed write go unnoticed.
    const auto probe = o.out / ".devserver-write-check";
    if (!ec) {
        std::ofstream test(probe);
        if (!(test << "ok") || !test.flush()) ec = std::make_error_code(std::errc::permission_denied);
    }
    // Removal has an error code of its own, so its result cannot overwrite the one that is
    // reported below.
    std::error_code removeError;
    std::filesystem::remove(probe, removeError);
    if (ec) {
        error = "--out " + o.out.string() + " cannot be written: " + ec.message();
        return false;
    }
    return true;
}

// The route handlers hold references to this object, so it must stay in place until the HTTP
// thread has been joined.
struct DevServer::Impl {
    Options options;
    SignatureKeys keys = SignatureKeys::FromBuildSettings();
    std::unique_ptr<httplib::Server> http;
    std::thread httpThread;
    std::unique_ptr<BiCollector> collector;
    std::unique_ptr<UdpGateway> udp;
    SocialStandIn social;
    std::unique_ptr<StoreStandIn> store;
    ClientServiceStandIns clientServices;
    std::atomic<bool> stop{false};
    // How many more content requests are to fail with 503: a positive number counts down to 0, a
    // negative one fails them without end.
    std::atomic<int> cdnFailures{0};
    std::mutex failMatchMutex;
    std::string cdnFailMatch;  // only CDN paths containing this fail ("" all)
    // Guards counts and badSignatures. It is mutable so that the const Summary can lock it.
    mutable std::mutex countsMutex;
    std::map<std::string, std::int64_t> counts;
    std::int64_t badSignatures = 0;

    void Count(const std::string& what) {
        std::lock_guard lock(countsMutex);
        ++counts[what];
    }
};

// The failure settings are copied out of the options because the control route changes them while
// the server runs.
DevServer::DevServer(Options options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = std::move(options);
    m_impl->cdnFailures = m_impl->options.cdnFailures;
    m_impl->cdnFailMatch = m_impl->options.cdnFailMatch;
}

DevServer::~DevServer() { Stop(); }

// On false m_error holds the reason. The HTTP thread is started last, so a failed start leaves no
// thread to join.
bool DevServer::Start() {
    Impl& s = *m_impl;
    if (!CheckOptions(s.options, m_error)) return false;
    s.collector = std::make_unique<BiCollector>(s.options.out / "bi_records.jsonl");
    // True when exactly one of the two is given.
    if (s.options.tlsCertificate.empty() != s.options.tlsKey.empty()) {
        m_error = "--tls-cert and --tls-key go together";
        return false;
    }
    if (s.options.tlsCertificate.empty()) {
        s.http = std::make_unique<httplib::Server>();
    } else {
        // SSLServer derives from Server, so everything after this branch is the same for HTTP and
        // HTTPS.
        auto tls = std::make_unique<httplib::SSLServer>(s.options.tlsCertificate.c_str(), s.options.tlsKey.c_str());
        if (!tls->is_valid()) {
            m_error = "the TLS certificate " + s.options.tlsCertificate.string() + " and key " + s.options.tlsKey.string() + " are unusable";
            return false;
        }
        s.http = std::move(tls);
    }
    // Takes the place of the library's default socket options, so it has to be set before the bind
    // below.
    s.http->set_socket_options(ExclusiveSocketOptions);
    if (s.options.requestLog)
        s.http->set_logger([log = s.options.requestLog](const httplib::Request& req, const httplib::Response& res) {
            log(req.method + " " + req.path + " " + std::to_string(res.status) + " " + std::to_string(res.body.size()));
        });

    // The file is looked up and read at each request, so an edit shows without a restart. Without
    // the file the answer is that there is no update.
    auto checkUpdate = [&s](const httplib::Request&, httplib::Response& res) {
        s.Count("checkupdate");
        const auto file = s.options.root / "checkupdate.json";
        res.set_content(std::filesystem::exists(file) ? ReadAll(file) : "{\"update\":false}", "application/json");
    };
    // Registered before the general /api/ pattern, which also matches this path: the library takes
    // the first route that fits, so update checks need no signature.
    s.http->Get("/api/checkupdate", checkUpdate);
    s.http->Post("/api/checkupdate", checkUpdate);

    s.http->Post(R"(/api/([A-Za-z0-9_./-]+))", [&s](const httplib::Request& req, httplib::Response& res) {
        SignedRequest signedRequest;
        signedRequest.method = req.method;
        // The target is the request line's own text, with the query still attached. "/api/a?x=1"
        // splits into path "/api/a" and query "x=1"; without '?' the path is the whole target and
        // the query stays empty.
        const std::size_t q = req.target.find('?');
        signedRequest.path = req.target.substr(0, q);
        signedRequest.query = q == std::string::npos ? "" : req.target.substr(q + 1);
        for (const auto& [name, value] : req.headers) signedRequest.headers.emplace_back(name, value);
        signedRequest.body = req.body;
        std::string why;
        if (!VerifyHttpSignature(signedRequest, s.options.userId, s.keys, why)) {
            {
                // Locked here directly because badSignatures is a separate number and not an entry
                // of counts. The inner block releases the mutex before the answer is built.
                std::lock_guard lock(s.countsMutex);
                ++s.badSignatures;
            }
            res.status = 401;
            res.set_content("{\"code\":401,\"error\":" + JsonString(why) + "}", "application/json");
            return;
        }
        s.Count("api");
        // The echo is the request body as a JSON string, not as nested JSON, so a body of any form
        // leaves the answer's structure intact.
        res.set_content("{\"code\":0,\"api\":" + JsonString(req.matches[1].str()) + ",\"echo\":" + JsonString(req.body) + "}",
                        "application/json");
    });

    s.http->Post("/dotJSON", [&s](const httplib::Request& req, httplib::Response& res) {
        // Counts every post, repeated ones included; the collector keeps its own numbers for
        // duplicates and records.
        s.Count("bi");
        const auto answer = s.collector->Accept(req.get_header_value("Message-Id"), req.body);
        res.status = answer.status;
        res.set_content(answer.body, "application/json");
    });

    AddLogUploadRoutes(*s.http, s.options.out / "uploads", [&s] { s.Count("log upload"); });

    s.http->Post("/__control/cdn", [&s](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(s.failMatchMutex);
            s.cdnFailMatch = req.has_param("match") ? req.get_param_value("match") : "";
        }
        // A missing "fail" parameter, or one that is no number, gives 0 and so ends the failures.
        // The match text is replaced on each call too, so a filter has to be sent again with every
        // new count.
        s.cdnFailures = req.has_param("fail") ? std::atoi(req.get_param_value("fail").c_str()) : 0;
        res.set_content("ok", "text/plain");
    });
    s.http->Post("/__control/stop", [&s](const httplib::Request&, httplib::Response& res) {
        // Only raises the flag that Wait polls, so this answer can still be sent and the server is
        // not stopped from within its own handler.
        s.stop = true;
        res.set_content("stopping", "text/plain");
    });

    AddDeveloperRoutes(*s.http, s.options.root, s.options.out, [&s](const std::string& what) { s.Count(what); });
    s.social.AddRoutes(*s.http);
    s.store = std::make_unique<StoreStandIn>(s.options.storeKey.empty() ? RandomStoreKey() : s.options.storeKey);
    s.store->AddRoutes(*s.http);
    s.clientServices.AddRoutes(*s.http, [&s](const std::string& path) { s.Count(path); });

    // Matches every GET path, so it must stay behind the other GET routes; placed earlier it would
    // take their requests.
    s.http->Get(R"(/(.*))", [&s](const httplib::Request& req, httplib::Response& res) {
        bool matches = true;
        {
            std::lock_guard lock(s.failMatchMutex);
            matches = req.path.find(s.cdnFailMatch) != std::string::npos;
        }
        // Requests outside the match leave the failure budget untouched.
        int budget = matches ? s.cdnFailures.load() : 0;
        while (budget != 0) {
            // Takes one failure from the budget atomically. If another thread changed the number
            // first, the exchange reloads budget and the loop looks again, so with 2 failures left
            // and 5 requests at once exactly 2 get the 503. A negative budget is never lowered.
            if (budget < 0 || s.cdnFailures.compare_exchange_weak(budget, budget - 1)) {
                s.Count("cdn failed");
                res.status = 503;
                return;
            }
        }
        std::filesystem::path rel;
        const auto file = s.options.root / (SafeRelative(req.path, rel) ? rel : std::filesystem::path("..invalid"));
        // The root path "/" and refused paths both leave rel empty and end here, as do folders and
        // names that do not exist.
        if (rel.empty() || !std::filesystem::is_regular_file(file)) {
            s.Count("cdn missing");
            res.status = 404;
            return;
        }
        // Counts each file served; a compressed answer adds to "cdn gzip" as well, so the two
        // numbers overlap.
        s.Count("cdn");
        // Transport compression where the client asks for it (a real CDN's edge does the same);
        // the client decodes it, so the bytes it checks and stores are the file's own.
        std::string body = ReadAll(file);
        if (AcceptsGzip(req.get_header_value("Accept-Encoding"))) {
            // The packed form is used only if it is smaller; an empty result or one that grew
            // falls back to the plain bytes.
            if (std::string packed = Gzip(body); !packed.empty() && packed.size() < body.size()) {
                s.Count("cdn gzip");
                res.set_header("Content-Encoding", "gzip");
                body = std::move(packed);
            }
        }
        res.set_content(std::move(body), "application/octet-stream");
    });

    // Cleared so that the message below does not report an error left by an earlier call.
    errno = 0;
    // Both branches give the bound port or a negative number, so m_httpPort is the real port even
    // when 0 was asked for.
    m_httpPort = s.options.httpPort == 0 ? s.http->bind_to_any_port("127.0.0.1")
                                          : (s.http->bind_to_port("127.0.0.1", s.options.httpPort) ? s.options.httpPort : -1);
    if (m_httpPort < 0) {
        m_error = "cannot bind HTTP 127.0.0.1:" + std::to_string(s.options.httpPort) + ": " +
                  (errno != 0 ? std::strerror(errno) : "the port is in use");
        return false;
    }
    // Without a UDP port of its own the gateway takes the HTTP port's number (TCP and UDP ports
    // are apart), so a client needs one number; a number some other UDP socket holds gives a free one.
    s.udp = std::make_unique<UdpGateway>(s.options.userId, s.keys);
    const bool udpOnHttpPort = s.options.udpPort == kUdpOnHttpPort;
    m_udpPort = s.udp->Start(udpOnHttpPort ? m_httpPort : s.options.udpPort);
    // Only the default choice falls back to a free port. A UDP port named in the options is tried
    // once, and failing to get it fails the start.
    if (m_udpPort < 0 && udpOnHttpPort) m_udpPort = s.udp->Start(0);
    if (m_udpPort < 0) {
        m_error = "cannot bind UDP 127.0.0.1:" + std::to_string(s.options.udpPort) + ": " + std::strerror(errno);
        return false;
    }
    // The socket is already bound, so the thread only has to accept requests.
    s.httpThread = std::thread([&s] { s.http->listen_after_bind(); });
    // The HTTP library ignores a stop() that comes before its loop runs (the loop would then never
    // end and Stop would wait for ever): Start returns once the loop runs, which it marks first.
    while (!s.http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Polls every 50 ms, so a stop is noticed with about that delay. With maxSeconds 0 the deadline is
// computed but not looked at. The steady clock keeps the limit right when the system time is
// changed.
void DevServer::Wait(const std::atomic<bool>& externalStop) {
    const bool limited = m_impl->options.maxSeconds > 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_impl->options.maxSeconds);
    while (!m_impl->stop && !externalStop && (!limited || std::chrono::steady_clock::now() < deadline))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The destructor calls this too, so it has to bear a second call and a start that failed half way;
// hence the tests on each part. The HTTP loop must be told to end before the join, which would
// otherwise wait for ever.
void DevServer::Stop() {
    if (!m_impl) return;
    if (m_impl->http) m_impl->http->stop();
    if (m_impl->httpThread.joinable()) m_impl->httpThread.join();
    if (m_impl->udp) m_impl->udp->Stop();
}

// The counters come in alphabetical order, as the map keeps them, and a name appears only once
// something was counted under it. The collector, gateway and store are created during Start, so
// their numbers are left out if it ended before reaching them.
std::string DevServer::Summary() const {
    const Impl& s = *m_impl;
    std::ostringstream out;
    std::lock_guard lock(s.countsMutex);
    out << "devserver summary:";
    for (const auto& [what, n] : s.counts) out << " " << what << "=" << n;
    out << " bad-signatures=" << s.badSignatures;
    if (s.collector)
        out << " bi-posts=" << s.collector->posts() << " bi-duplicate-posts=" << s.collector->duplicatePosts()
            << " bi-records=" << s.collector->records();
    if (s.udp) out << " udp-accepted=" << s.udp->accepted() << " udp-rejected=" << s.udp->rejected();
    if (s.store)
        out << " social-logins=" << s.social.loginCalls() << " store-purchases=" << s.store->purchases()
            << " store-verifications=" << s.store->verifications();
    return out.str();
}

}  // namespace devserver
