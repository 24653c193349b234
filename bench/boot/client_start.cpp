/*
 * The run passes through three stages that share one start time and one deadline: spawn the child
 * with its output on a pipe, read until end of file or timeout, then reap it and judge the result.
 * The marker is searched for while output arrives, because its time has to be taken at that
 * moment. Failures come back as text with ok left false, and any time already filled in stays in
 * the result.
 */
#include "client_start.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace bootbench {
namespace {

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Text longer than n bytes keeps only its last n behind "...", so 1000 bytes come back as 603.
std::string Tail(const std::string& text, std::size_t n = 600) {
    return text.size() <= n ? text : "..." + text.substr(text.size() - n);
}

}  // namespace

ClientRun TimeClientStart(const std::filesystem::path& client, const std::vector<std::string>& args,
                          const std::string& marker, double timeoutSeconds) {
    ClientRun run;
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child, while the dup2 copies made for
    // its output survive the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        run.error = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);

    std::vector<std::string> argvStrings;
    argvStrings.push_back(client.string());
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // These pointers refer into argvStrings, which must not grow or change after this point.
    std::vector<char*> argv;
    for (std::string& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const double start = NowMs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, the read loop could not see end of file after the
    // child's exit.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        run.error = "posix_spawn " + client.string() + ": " + std::strerror(spawned);
        return run;
    }

    const double deadline = start + timeoutSeconds * 1e3;
    std::string output;
    std::size_t scanned = 0;  // output before this has no complete marker line
    bool seen = false, eof = false;
    while (!eof) {
        const double left = deadline - NowMs();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        // The cast drops the fraction, so one is added: with 0.4 ms left, poll waits 1 ms instead
        // of spinning on 0.
        const int ready = poll(&p, 1, static_cast<int>(left) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            eof = true;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
        if (!seen) {
            // The search backs up by one marker length to catch a marker split across two reads:
            // with 100 bytes scanned and a 10-byte marker it starts at 90.
            const std::size_t at = output.find(marker, scanned > marker.size() ? scanned - marker.size() : 0);
            if (at != std::string::npos) {
                seen = true;
                run.toAwakeMs = NowMs() - start;
            }
            scanned = output.size();
        }
    }
    close(fds[0]);

    int status = 0;
    if (!eof) {
        kill(pid, SIGKILL);  // our own child, past its deadline
        waitpid(pid, &status, 0);
        run.error = "timed out after " + std::to_string(timeoutSeconds) + " s; output: " + Tail(output);
        return run;
    }
    // The output closed: the child is exiting (or closed its descriptors). Wait for it, bounded.
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (NowMs() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.error = "did not exit in time; output: " + Tail(output);
            return run;
        }
        const timespec pause{0, 200'000};
        nanosleep(&pause, nullptr);
    }
    run.toExitMs = NowMs() - start;
    if (!seen) {
        run.error = "no marker line \"" + marker + "\"; output: " + Tail(output);
        return run;
    }
    // The text shows the raw wait status, so on Linux exit code 1 prints as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.error = "exit status " + std::to_string(status) + "; output: " + Tail(output);
        return run;
    }
    run.ok = true;
    return run;
}

}  // namespace bootbench
