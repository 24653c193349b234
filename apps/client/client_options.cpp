/*
 * Turns argv into a ClientOptions. The option table pairs each switch with a handler that checks
 * its text and writes straight into the caller's struct, and cli::Parse works from that table.
 * Rules that span several options are tested after parsing, when every switch has been seen. The
 * result either tells main to go on or carries the exit status to return at once.
 */
#include "client_options.h"

#include <cstdio>
#include <string>

#include "boot/project_config.h"
#include "command_line.h"

namespace {

// Every option of the client, one row each, in help order. Add a row for a new option.
std::vector<cli::Option> ClientOptionTable(ClientOptions& o) {
    // Builds a handler for a path option. An empty value is refused before the assignment, so the
    // field keeps what it had; otherwise the comma expression assigns and yields true. The
    // handlers hold references into the ClientOptions, which must therefore outlive the table.
    auto path = [](std::filesystem::path& out) { return [&out](const std::string& v) { return !v.empty() && (out = v, true); }; };
    // The assignment's own value, true, doubles as the handler's "accepted" result; the text
    // argument is ignored.
    auto flag = [](bool& out) { return [&out](const std::string&) { return out = true; }; };
    // Parses into a local first, so a refused value leaves the optional empty and "not given"
    // stays distinct from 0 seconds. The parser is handed 86400, one day, as its limit.
    auto seconds = [](std::optional<double>& out) {
        return [&out](const std::string& v) {
            double s = 0;
            return cli::ParseSeconds(v, 86400, s) && (out = s, true);
        };
    };
    return {
        {"--content", "DIR",
         "packaged content: a folder with catalog_<version>.json (built by harbel-pack);\n"
         "the same as the positional CONTENT_DIR; without either the client runs a small\n"
         "built-in scene",
         path(o.content)},
        {"--data", "DIR", "the persistent-data folder (default ./persistent)", path(o.data)},
        {"--loopback-servers", "HTTP[:UDP]",
         "every server channel at 127.0.0.1:HTTP, the UDP gateway at 127.0.0.1:UDP\n"
         "(default: the same port number as HTTP, as harbel-devserver binds it)",
         [&o](const std::string& v) {
             // "8080:9000" splits at index 4 into HTTP 8080 and UDP 9000. "8080" has no colon:
             // substr(0, npos) is then the whole text, and UDP takes 8080 as well. Both ports are
             // stored only after both have parsed, so a bad UDP part does not leave HTTP set
             // alone.
             const std::size_t colon = v.find(':');
             std::int64_t http = 0, udp = 0;
             if (!cli::ParseInteger(v.substr(0, colon), 1, 65535, http)) return false;
             if (colon != std::string::npos && !cli::ParseInteger(v.substr(colon + 1), 1, 65535, udp)) return false;
             o.httpPort = static_cast<int>(http);
             o.udpPort = static_cast<int>(colon == std::string::npos ? http : udp);
             return true;
         }},
        {"--url-config", "FILE", "the server table from a JSON file (loopback hosts only)", path(o.urlConfig)},
        {"--https", "", "with --loopback-servers: the server channels speak https", flag(o.loopbackHttps)},
        {"--ca-file", "FILE",
         "test builds: trust the certificate authorities in FILE (PEM) for https,\ninstead of the system's",
         [&o](const std::string& v) {
             // A production build trusts the system's authorities only.
             if (!ProjectConfig::IS_TEST_MODE) {
                 // A handler can only answer true or false, so the specific reason has to be
                 // printed here before the value is refused.
                 std::fprintf(stderr, "harbel-client: --ca-file is for test builds only\n");
                 return false;
             }
             // Only the name is stored; main later checks that it is a regular file and hands it
             // to the network library.
             return !v.empty() && (o.caFile = v, true);
         }},
        {"--fps", "N",
         "target frame rate, over the game's own (0: unpaced; default: the rate the game\nsets, 60 until it sets one)",
         [&o](const std::string& v) {
             // Parsed as 64 bits and narrowed only after the range test; the limit of 100000 fits
             // an int.
             std::int64_t n = 0;
             return cli::ParseInteger(v, 0, 100000, n) && (o.fps = static_cast<int>(n), true);
         }},
        {"--frames", "N", "stop after N frames (default: until the game exits)",
         [&o](const std::string& v) { return cli::ParseInteger(v, 0, INT64_MAX, o.frames); }},
        {"--timeout", "S", "stop after S seconds of real time (default: until the game exits)", seconds(o.timeout)},
        {"--quiet", "", "only errors and the final summary", flag(o.quiet)},
        {"--log-file", "FILE", "write the log to FILE instead of the terminal", path(o.logFile)},
        {"--test-mode", "",
         "run only as a test build (test server tables, developer code sources, profiler\nwindow); a production build refuses to start",
         flag(o.testMode)},
        {"--content-version", "", "print the version of the packaged content this build expects, and exit",
         flag(o.printContentVersion)},
        {"--retry-after", "S",
         "when the network error window opens, press retry after S seconds\n(otherwise type r + Enter to retry, q + Enter to exit)",
         seconds(o.retryAfter)},
        {"--ui-snapshots", "DIR", "write the screen as DIR/ui_<frame>.png whenever the UI drew something new\n(at most one a frame)",
         path(o.uiSnapshots)},
        {"--sdk-script", "FILE",
         "feed the store, sign-in and deep-link reports of FILE (JSON Lines:\n"
         "{\"frame\":N,\"event\":\"purchase\",...}) to the SDK events, and print each event as a\n"
         "Lua listener receives it",
         path(o.sdkScript)},
        {"--list-bindings", "", "print the classes, members and signatures the Lua scripts can call, and exit",
         flag(o.listBindings)},
        {"--lua-annotations", "FILE", "write them as Lua language-server annotations to FILE, and exit", path(o.luaAnnotations)},
        {"--lua-dir", "DIR",
         "test builds: load Lua modules from the sources in DIR (module a.b is DIR/a/b.lua);\n"
         "repeat for several folders (the first that has a module wins); modules none has\n"
         "come from the code packs",
         [&o](const std::string& v) {
             // The developer folders are refused at the command line in a production build, so
             // luaDirs stays empty there and --watch fails its own check below.
             if (!ProjectConfig::IS_TEST_MODE) {
                 std::fprintf(stderr, "harbel-client: --lua-dir is for test builds only\n");
                 return false;
             }
             // Appends, so repeated options keep their command-line order, which decides which
             // folder wins.
             return !v.empty() && (o.luaDirs.emplace_back(v), true);
         }},
        {"--watch", "", "with --lua-dir: when a .lua file there changes (and compiles), restart the game\non the new code",
         flag(o.watch)},
        {"--fresh", "", "start without the cached hot-update catalog (from the packaged content)", flag(o.fresh)},
        {"--log-level", "LEVEL", "error, warning or info (default info; --quiet is error)",
         [&o](const std::string& v) {
             // The same filter value that --quiet sets in ClientLog::Open, so the two switches
             // have the same effect. An unknown word returns false and leaves logLevel unset.
             if (v == "error") o.logLevel = engine::LogType::Assert;
             else if (v == "warning") o.logLevel = engine::LogType::Warning;
             else if (v == "info") o.logLevel = engine::LogType::Log;
             else return false;
             return true;
         }},
        {"--log-filter", "TAG",
         "only log lines of the component TAG (\"[TAG]...\" or lines beginning with TAG), and\n"
         "every error; repeat for several",
         [&o](const std::string& v) { return !v.empty() && (o.logFilters.push_back(v), true); }},
        {"--profile-out", "FILE",
         "when the client stops, write the launch steps, frame times and hiccups to FILE as a\n"
         "Chrome trace (JSON) and to FILE.csv",
         path(o.profileOut)},
    };
}

// Help text only: nothing here sets a status, so a change to what main returns must be repeated in
// these lines.
const char* kEpilogue =
    "Terminal log lines start with the frame number and the seconds since the start; a run of identical\n"
    "lines is shown once with its count.\n"
    "SIGINT and SIGTERM run the game's orderly quit (preferences and the BI queue saved, summary printed).\n"
    "Exit status:\n"
    "  0    the scripts called ApplicationManager.Exit and no Lua exception was logged\n"
    "  2    bad command line, unusable content, or a --data folder that cannot be written\n"
    "  3    the boot, or the last restart, stopped before the scripts started\n"
    "       (\"boot stopped at <step>: <first error>\"; the network error window was open)\n"
    "  4    the scripts ran with Lua exceptions\n"
    "  5    --frames reached before the scripts called Exit\n"
    "  6    --timeout reached before the scripts called Exit\n"
    "  128+N  stopped by signal N (130 SIGINT, 143 SIGTERM) through the orderly quit\n";

}  // namespace

std::optional<int> ParseClientOptions(int argc, char** argv, ClientOptions& o) {
    cli::Program program{
        .name = "harbel-client",
        .usage = {"[options] [CONTENT_DIR]", "--list-bindings [--lua-annotations FILE]"},
        .description = "The headless client host: boots the framework on packaged content and runs it in the terminal.",
        .options = ClientOptionTable(o),
        .positional = [&o, seen = false](const std::string& folder) mutable {
            // `seen` lives in the closure, which is why the lambda is mutable. It counts
            // positional folders only; --content writes the same field without touching it, so
            // giving both is not refused here, and the later write stays.
            if (seen) return false;  // one content folder
            seen = true;
            o.content = folder;
            return true;
        },
        .epilogue = kEpilogue,
        .versionExtra = ProjectConfig::IS_TEST_MODE ? " (test build)" : "",
    };
    // Tests whether a status is present, not its value: a status of 0, as after --help, also ends
    // the run here.
    if (auto status = cli::Parse(program, argc, argv)) return status;
    // Has to wait for the whole command line, because --watch may stand before the --lua-dir it
    // depends on.
    if (o.watch && o.luaDirs.empty()) return cli::UsageError(program, "--watch needs --lua-dir DIR");
    if (o.printContentVersion) {
        // Tools build content for this version.
        std::printf("%s\n", ProjectConfig::CLIENT_INPACK_VERSION);
        // An optional holding 0 makes main exit successfully, whereas nullopt below lets it carry
        // on.
        return 0;
    }
    return std::nullopt;
}
