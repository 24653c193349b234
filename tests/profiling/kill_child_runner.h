// Runs the crash-test child and kills it (SIGKILL) at a chosen moment.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Starts the child with `args`; when waitReady, waits (up to 60 s) until it has written for the
// first time; then lets it run `delay` more and kills it. Returns false when the child could not
// be started, ended by itself, or never got ready.
inline bool RunAndKill(const std::vector<std::string>& args, bool waitReady, std::chrono::milliseconds delay) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    bool ok = true;
    if (waitReady) {
        pollfd p{fds[0], POLLIN, 0};
        char byte = 0;
        ok = ::poll(&p, 1, 60000) == 1 && ::read(fds[0], &byte, 1) == 1;
    }
    std::this_thread::sleep_for(delay);
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        ok = false;  // ended by itself: a fault in the child
    } else {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(fds[0]);
    return ok;
}

}  // namespace testsupport
