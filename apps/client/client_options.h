// The client's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/log.h"

struct ClientOptions {
    std::filesystem::path content;     // packaged content (a folder with catalog_<version>.json)
    std::filesystem::path data;        // the persistent-data folder
    std::optional<int> httpPort;       // --loopback-servers HTTP[:UDP] (UDP defaults to HTTP's number)
    std::optional<int> udpPort;
    std::filesystem::path urlConfig;   // --url-config FILE
    std::filesystem::path logFile;     // --log-file FILE: the log goes there instead of stderr
    std::int64_t frames = -1;
    std::optional<int> fps;            // --fps N; none: the rate the game sets (the boot asks for 100)
    bool quiet = false;
    bool testMode = false;             // --test-mode: insist on a test build
    std::optional<double> retryAfter;  // --retry-after S: press the error window's retry by itself
    bool loopbackHttps = false;        // --https: the loopback server channels speak https
    std::filesystem::path caFile;      // --ca-file FILE (test builds): trusted roots of https
    std::optional<double> timeout;     // --timeout S: stop after S seconds of real time
    bool listBindings = false;         // --list-bindings: print the script-facing surface and exit
    std::filesystem::path luaAnnotations;  // --lua-annotations FILE: write editor annotations and exit
    bool printContentVersion = false;  // --content-version: print the packaged content version and exit
    std::vector<std::filesystem::path> luaDirs;  // --lua-dir DIR (test builds, repeatable): developer Lua sources
    bool watch = false;                // --watch: restart on the edited code when --lua-dir files change
    bool fresh = false;                // --fresh: drop the cached hot-update catalog first
    std::optional<engine::LogType> logLevel;  // --log-level error|warning|info
    std::vector<std::string> logFilters;      // --log-filter TAG (repeatable)
    std::filesystem::path profileOut;  // --profile-out FILE: Chrome trace JSON (+ FILE.csv)
    std::filesystem::path uiSnapshots;     // --ui-snapshots DIR: a PNG of the screen whenever the UI changed
    std::filesystem::path sdkScript;   // --sdk-script FILE: scripted platform-service reports (sdk_script.h)
};

// None: run with `options`. Otherwise the exit status to return at once: 0 after --help,
// --version or --content-version, 2 after a bad command line (the message went to stderr).
std::optional<int> ParseClientOptions(int argc, char** argv, ClientOptions& options);
