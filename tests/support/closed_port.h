// A loopback TCP port where nothing listens: connecting to it is refused at once.
//
// The port stays bound (but not listening) while the fixture lives, so no other test can start a
// server on it by chance and turn the refusal into an answer.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" + target (scheme "https" for a refused TLS connection).
    std::string Url(std::string_view target = "/", std::string_view scheme = "http") const;

private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace testsupport
