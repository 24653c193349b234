// harbel-devserver: see dev_server.h. Prints "listening http=<port> udp=<port>" once ready, and a
// summary when it stops (SIGINT/SIGTERM, POST /__control/stop, or --max-seconds).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>

#include "dev_server.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

void Usage() {
    std::printf(
        "usage: harbel-devserver --root DIR [--out DIR] [--port N] [--udp-port N] [--user-id N]\n"
        "                        [--max-seconds N] [--cdn-failures N] [--cdn-fail-match TEXT] [--quiet]\n"
        "                        [--tls-cert PEM --tls-key PEM] [--store-key TEXT]\n"
        "  --root DIR          the CDN content folder (required)\n"
        "  --out DIR           where BI records and uploads go (default .)\n"
        "  --port N            HTTP port on 127.0.0.1, 1..65535 (default 0: a free one; the bound port is printed)\n"
        "  --udp-port N        UDP port on 127.0.0.1, the same way\n"
        "  --max-seconds N     stop by itself after N seconds (default: run until SIGINT/SIGTERM or /__control/stop)\n"
        "  --quiet             no line per request (method, path, status, bytes)\n"
        "  --tls-cert PEM      with --tls-key: the HTTP port speaks https with this certificate and key\n"
        "  --store-key TEXT    the store stand-in's signing key (default: a random key per run)\n");
}
std::mutex g_printMutex;
}  // namespace

int main(int argc, char** argv) {
    devserver::Options options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto number = [&](auto& out) {
            if (!value) return false;
            char* end = nullptr;
            errno = 0;
            const long long v = std::strtoll(value, &end, 10);
            if (*end || !*value || errno != 0 || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
            out = static_cast<std::remove_reference_t<decltype(out)>>(v);
            ++i;
            return true;
        };
        bool ok = true;
        if (arg == "--root" && value) options.root = argv[++i];
        else if (arg == "--out" && value) options.out = argv[++i];
        else if (arg == "--port") ok = number(options.httpPort);
        else if (arg == "--udp-port") ok = number(options.udpPort);
        else if (arg == "--user-id") ok = number(options.userId);
        else if (arg == "--max-seconds") ok = number(options.maxSeconds);
        else if (arg == "--cdn-failures") ok = number(options.cdnFailures);
        else if (arg == "--cdn-fail-match" && value) options.cdnFailMatch = argv[++i];
        else if (arg == "--tls-cert" && value) options.tlsCertificate = argv[++i];
        else if (arg == "--tls-key" && value) options.tlsKey = argv[++i];
        else if (arg == "--store-key" && value) options.storeKey = argv[++i];
        else if (arg == "--quiet") quiet = true;
        else if (arg == "--help") { Usage(); return 0; }
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "harbel-devserver: bad argument %s\n", arg.c_str());
            Usage();
            return 2;
        }
    }
    if (std::string error; !devserver::CheckOptions(options, error)) {
        std::fprintf(stderr, "harbel-devserver: %s\n", error.c_str());
        Usage();
        return 2;
    }
    if (!quiet)
        options.requestLog = [](const std::string& line) {
            std::lock_guard lock(g_printMutex);
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    devserver::DevServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "harbel-devserver: %s\n", server.error().c_str());
        return 1;
    }
    {
        std::lock_guard lock(g_printMutex);
        std::printf("listening http=%d udp=%d\n", server.httpPort(), server.udpPort());
        std::fflush(stdout);
    }
    server.Wait(g_stop);
    server.Stop();
    std::lock_guard lock(g_printMutex);
    std::printf("%s\n", server.Summary().c_str());
    return 0;
}
