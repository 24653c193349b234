// A loopback TCP listener on a given port that records what its peers send: the stand-in for a
// debugger machine that a debugger client connects to.
//
//   testsupport::TcpListener ide(8818);          // throws when the port is taken
//   ... the client connects and writes ...
//   ASSERT_TRUE(ide.WaitForText("hello", std::chrono::seconds(10)));
//
// One thread inside the fixture; the destructor (or Stop) closes every connection and joins it.
// It stops by itself after maxLifetime. Thread-safe readers.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace testsupport {

class TcpListener {
public:
    explicit TcpListener(int port, std::chrono::seconds maxLifetime = std::chrono::seconds(120));
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    void Stop();
    int Port() const { return m_port; }
    int ConnectionCount() const;
    std::string Received() const;  // every byte of every connection, in arrival order
    bool WaitForText(std::string_view text, std::chrono::milliseconds timeout) const;
    bool WaitForConnections(int count, std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    int m_port;
    std::unique_ptr<Impl> m_impl;
};

// Connects to 127.0.0.1:port, retrying until the port accepts or the timeout passes. The socket,
// or -1. The caller closes it.
int ConnectLoopback(int port, std::chrono::milliseconds timeout);

}  // namespace testsupport
