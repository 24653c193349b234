// Start-up time of the real client process: harbel-client is spawned on content whose entry
// module prints a marker line in Awake and exits; the clock runs from just before posix_spawn
// (the parent's monotonic clock) to the moment the marker arrives on the child's output, so exec,
// dynamic linking, static initialisation and the whole boot sequence are inside the figure.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bootbench {

struct ClientRun {
    bool ok = false;
    double toAwakeMs = 0;  // spawn -> marker line
    double toExitMs = 0;   // spawn -> the process has exited
    std::string error;     // when !ok: what went wrong, with the tail of the output
};

// Runs `client` with `args` (stdout and stderr into one pipe, stdin /dev/null) and waits for
// `marker` and then the exit, for at most `timeoutSeconds` in all; a child still running then is
// killed. Main thread; the only child it touches is the one it started.
ClientRun TimeClientStart(const std::filesystem::path& client, const std::vector<std::string>& args,
                          const std::string& marker, double timeoutSeconds = 30);

}  // namespace bootbench
