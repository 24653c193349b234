// harbel-devserver: see dev_server.h. Prints "listening http=<port> udp=<port>" once ready, and a
// summary when it stops (SIGINT/SIGTERM, POST /__control/stop, or --max-seconds).
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

#include "dev_server.h"
#include "devserver_options.h"

namespace {
// The signal handler only sets this flag; Wait is handed it and main does the actual stopping.
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

// Keeps request lines, which may come from server threads, from mixing with main's own output.
std::mutex g_printMutex;
}  // namespace

int main(int argc, char** argv) {
    devserver::CommandLine line;
    if (const auto status = devserver::ParseCommandLine(argc, argv, line)) return *status;
    devserver::Options& options = line.server;
    if (std::string error; !devserver::CheckOptions(options, error)) return devserver::CommandLineError(error);
    if (!line.quiet)
        options.requestLog = [](const std::string& text) {
            std::lock_guard lock(g_printMutex);
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        };
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The server takes its options by value, so the log callback has to be set before this point.
    devserver::DevServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "harbel-devserver: %s\n", server.error().c_str());
        return 1;
    }
    {
        // The inner scope releases the mutex before Wait; held any longer, it would block every
        // request that logs a line.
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
