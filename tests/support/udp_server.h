// A loopback UDP server for datagram tests: echoes by default, records every datagram, can drop
// the first N datagrams (received and recorded, never answered) and can push unsolicited datagrams
// to the last peer that sent one.
//
//   testsupport::UdpServer udp;          // 127.0.0.1:<udp.Port()>
//   udp.DropNext(2);                     // the next two datagrams go unanswered
//   ... client sends ...
//   ASSERT_TRUE(udp.WaitForDatagrams(3, std::chrono::seconds(10)));
//   udp.Push("server says hi");          // to the last sender
//
// One receive thread inside the fixture; the destructor stops and joins it. Every member function
// is thread-safe. A responder runs on the receive thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ReceivedDatagram {
    std::string bytes;
    int peerPort = 0;      // the sender's port on 127.0.0.1
    bool dropped = false;  // left unanswered on purpose
};

class UdpServer {
public:
    // Answers a datagram with the returned bytes, or with nothing (nullopt).
    using Responder = std::function<std::optional<std::string>(const std::string& datagram)>;

    // Binds 127.0.0.1, ephemeral port, echoing. Throws std::runtime_error when it cannot.
    UdpServer();
    ~UdpServer();
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    void Stop();  // idempotent
    int Port() const { return m_port; }

    // The next `count` datagrams are recorded but not answered (counts add up).
    void DropNext(int count);
    // Replaces the echo; null restores it.
    void SetResponder(Responder responder);
    // Sends `bytes` to the last peer; false when no datagram has arrived yet or sending failed.
    bool Push(const std::string& bytes);

    std::vector<ReceivedDatagram> Datagrams() const;
    size_t DatagramCount() const;
    bool WaitForDatagrams(size_t count, std::chrono::milliseconds timeout) const;
    int AnsweredCount() const;

private:
    struct Impl;
    int m_port = 0;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace testsupport
