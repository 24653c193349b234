// Internal helpers of the loopback fixtures (HttpServer, UdpServer, ClosedPort): sockets on
// 127.0.0.1 and a stop signal that wakes every thread blocked in poll(). Not meant for tests.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport::detail {

// Once per process: a peer closing its end must give EPIPE, not kill the test binary.
void IgnoreSigpipe();

// A socket bound to 127.0.0.1 on an ephemeral port (type SOCK_STREAM or SOCK_DGRAM), close-on-exec.
// Throws std::runtime_error on failure.
int BindLoopback(int type, int* port);

void CloseFd(int& fd);

// A pipe that becomes readable, for good, once Raise() is called: every poll() that includes
// ReadFd() wakes up. Raise is thread-safe and idempotent.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void Raise();
    bool Raised() const;
    int ReadFd() const { return m_fds[0]; }

private:
    int m_fds[2] = {-1, -1};
};

enum class WaitResult { Ready, Timeout, Stopped };

// Waits until `fd` reports any of `events` (POLLIN, POLLRDHUP, ...; errors and hang-ups always
// count), the stop signal is raised, or timeoutMs passes (-1: no limit). fd -1 waits only for stop.
WaitResult WaitFor(int fd, short events, const StopSignal& stop, int timeoutMs);

}  // namespace testsupport::detail
