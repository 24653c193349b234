/*
 * Opens loopback sockets and waits on descriptors in a way another thread can interrupt. A
 * StopSignal wraps a pipe: Raise writes a byte that is never read, so the signal stays raised for
 * good. WaitFor polls that pipe beside the caller's descriptor, so one Raise ends every wait
 * sharing the signal.
 */
#include "support/socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace testsupport::detail {

void IgnoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

int BindLoopback(int type, int* port) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved first because close may overwrite errno.
        int err = errno;
        close(fd);
        throw std::runtime_error(std::string("bind 127.0.0.1: ") + std::strerror(err));
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (port) *port = ntohs(addr.sin_port);
    return fd;
}

// Resets the caller's variable, so a second call does nothing.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

StopSignal::StopSignal() {
    // Non-blocking, so Raise returns at once even when the pipe is full.
    if (pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
}

StopSignal::~StopSignal() {
    CloseFd(m_fds[0]);
    CloseFd(m_fds[1]);
}

void StopSignal::Raise() {
    const char byte = 1;
    // The pipe stays readable because nobody drains it; a full pipe is just as readable.
    [[maybe_unused]] ssize_t n = write(m_fds[1], &byte, 1);
}

bool StopSignal::Raised() const {
    pollfd p{m_fds[0], POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// A negative timeoutMs waits without limit; a negative fd makes this an interruptible sleep.
WaitResult WaitFor(int fd, short events, const StopSignal& stop, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        pollfd fds[2] = {{stop.ReadFd(), POLLIN, 0}, {fd, events, 0}};
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            // For example, 1500 µs left gives 2 ms.
            wait = left > 0 ? static_cast<int>((left + 999) / 1000) : 0;  // rounded up: no spinning at the end
        }
        int n = poll(fds, fd >= 0 ? 2 : 1, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Stopped;
        }
        // Checked first, so a stop wins when fd is ready too.
        if (fds[0].revents) return WaitResult::Stopped;
        // Ready also covers POLLERR and POLLHUP, which poll reports unasked.
        if (n > 0) return WaitResult::Ready;
        if (timeoutMs >= 0 && Clock::now() >= deadline) return WaitResult::Timeout;
    }
}

}  // namespace testsupport::detail
