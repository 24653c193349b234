#include "client_options.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "boot/project_config.h"

namespace {

void Usage() {
    std::printf(
        "usage: harbel-client [--content DIR] [--data DIR] [--loopback-servers HTTP[:UDP]] [--url-config FILE]\n"
        "                     [--fps N] [--frames N] [--timeout S] [--quiet] [--log-file FILE] [--test-mode]\n"
        "                     [--retry-after S] [--https] [--ca-file FILE] [--ui-snapshots DIR]\n"
        "                     [--sdk-script FILE]\n"
        "       harbel-client --version\n"
        "       harbel-client --list-bindings [--lua-annotations FILE]\n"
        "  --content DIR            packaged content: a folder with catalog_<version>.json (built by harbel-pack);\n"
        "                           without it the client runs a small built-in scene\n"
        "  --data DIR               the persistent-data folder (default ./persistent)\n"
        "  --loopback-servers P[:U] every server channel at 127.0.0.1:P (HTTP) and 127.0.0.1:U (UDP)\n"
        "  --url-config FILE        the server table from a JSON file (loopback hosts only)\n"
        "  --https                  with --loopback-servers: the server channels speak https\n"
        "  --ca-file FILE           test builds: trust the certificate authorities in FILE (PEM) for https,\n"
        "                           instead of the system's\n"
        "  --fps N                  target frame rate, over the game's own (0: unpaced; default: the rate\n"
        "                           the game sets, 60 until it sets one)\n"
        "  --frames N               stop after N frames (default: until the game exits)\n"
        "  --timeout S              stop after S seconds of real time (default: until the game exits)\n"
        "  --quiet                  only errors and the final summary\n"
        "  --log-file FILE          write the log to FILE instead of the terminal\n"
        "  --test-mode              run only as a test build (test server tables, developer code sources,\n"
        "                           profiler window); a production build refuses to start\n"
        "  --version                the version of the packaged content this build expects, and the build kind\n"
        "  --retry-after S          when the network error window opens, press retry after S seconds\n"
        "                           (otherwise type r + Enter to retry, q + Enter to exit)\n"
        "  --ui-snapshots DIR       write the screen as DIR/ui_<frame>.png whenever the UI drew something new\n"
        "                           (at most one a frame)\n"
        "  --sdk-script FILE        feed the store, sign-in and deep-link reports of FILE (JSON Lines:\n"
        "                           {\"frame\":N,\"event\":\"purchase\",...}) to the SDK events, and print\n"
        "                           each event as a Lua listener receives it\n"
        "  --list-bindings          print the classes, members and signatures the Lua scripts can call, and exit\n"
        "  --lua-annotations FILE   write them as Lua language-server annotations to FILE, and exit\n"
        "SIGINT and SIGTERM run the game's orderly quit (preferences and the BI queue saved, summary printed).\n"
        "Exit status:\n"
        "  0    the scripts called ApplicationManager.Exit and no Lua exception was logged\n"
        "  2    bad command line, unusable content, or a --data folder that cannot be written\n"
        "  3    the boot, or the last restart, stopped before the scripts started\n"
        "       (\"boot stopped at <step>: <first error>\"; the network error window was open)\n"
        "  4    the scripts ran with Lua exceptions\n"
        "  5    --frames reached before the scripts called Exit\n"
        "  6    --timeout reached before the scripts called Exit\n"
        "  128+N  stopped by signal N (130 SIGINT, 143 SIGTERM) through the orderly quit\n");
}

bool ParseNumber(const char* text, long long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return *end == 0;
}

}  // namespace

bool ParseClientOptions(int argc, char** argv, ClientOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long n = 0;
        auto fail = [&] {
            std::fprintf(stderr, "harbel-client: bad or missing value for %s\n", arg.c_str());
            Usage();
            return false;
        };
        if (arg == "--help" || arg == "-h") {
            Usage();
            std::exit(0);
        } else if (arg == "--version") {
            // The packaged content version first: tools build content for it.
            std::printf("harbel-client %s%s\n", ProjectConfig::CLIENT_INPACK_VERSION, ProjectConfig::IS_TEST_MODE ? " test build" : "");
            std::exit(0);
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--test-mode") {
            o.testMode = true;
        } else if (arg == "--https") {
            o.loopbackHttps = true;
        } else if (arg == "--list-bindings") {
            o.listBindings = true;
        } else if (!value) {
            return fail();
        } else if (arg == "--content") {
            o.content = argv[++i];
        } else if (arg == "--data") {
            o.data = argv[++i];
        } else if (arg == "--url-config") {
            o.urlConfig = argv[++i];
        } else if (arg == "--log-file") {
            o.logFile = argv[++i];
        } else if (arg == "--ca-file") {
            // A production build trusts the system's authorities only.
            if (!ProjectConfig::IS_TEST_MODE) {
                std::fprintf(stderr, "harbel-client: --ca-file is for test builds only\n");
                return false;
            }
            o.caFile = argv[++i];
        } else if (arg == "--lua-annotations") {
            o.luaAnnotations = argv[++i];
        } else if (arg == "--ui-snapshots") {
            o.uiSnapshots = argv[++i];
        } else if (arg == "--sdk-script") {
            o.sdkScript = argv[++i];
        } else if (arg == "--frames" || arg == "--fps") {
            if (!ParseNumber(argv[++i], n) || n < 0) return fail();
            if (arg == "--frames") o.frames = n;
            else o.fps = static_cast<int>(n);
        } else if (arg == "--retry-after" || arg == "--timeout") {
            char* end = nullptr;
            const double seconds = std::strtod(argv[++i], &end);
            if (*end != 0 || !(seconds >= 0) || seconds > 86400) return fail();
            (arg == "--timeout" ? o.timeout : o.retryAfter) = seconds;
        } else if (arg == "--loopback-servers") {
            const std::string spec = argv[++i];
            const std::size_t colon = spec.find(':');
            long long http = 0, udp = 0;
            if (!ParseNumber(spec.substr(0, colon).c_str(), http)) return fail();
            o.httpPort = static_cast<int>(http);
            if (colon != std::string::npos) {
                if (!ParseNumber(spec.substr(colon + 1).c_str(), udp)) return fail();
                o.udpPort = static_cast<int>(udp);
            }
        } else {
            std::fprintf(stderr, "harbel-client: unknown option %s\n", arg.c_str());
            Usage();
            return false;
        }
    }
    return true;
}
