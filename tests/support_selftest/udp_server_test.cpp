/*
 * Exercises the UDP fixture over real loopback datagrams, plus the port fixture that refuses TCP
 * connections. A UdpClient sends, the server echoes, drops or answers through a responder, and the
 * tests compare what came back with what the server recorded. Receive retries on a short timeout,
 * so a slow reply delays a test instead of failing it at once.
 */
#include "support/closed_port.h"
#include "support/udp_server.h"

#include "support_selftest/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

using namespace std::chrono_literals;
using testsupport::UdpServer;

namespace {

// A connected UDP socket on 127.0.0.1 with a receive timeout.
class UdpClient {
public:
    explicit UdpClient(int port) {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        timeval tv{0, 300 * 1000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        // Connecting a UDP socket sends nothing; it fixes the peer, so plain send and recv work
        // and datagrams from other addresses are filtered out.
        connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ~UdpClient() { close(m_fd); }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void Send(const std::string& bytes) { ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
    // The next datagram, or "<none>" after the receive timeout. `waits` retries cover a slow machine.
    std::string Receive(int waits = 30) {
        char buffer[2048];
        // Thirty waits of 300 ms give up after about 9 seconds.
        for (int i = 0; i < waits; ++i) {
            ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n >= 0) return std::string(buffer, static_cast<size_t>(n));
        }
        return "<none>";
    }

private:
    int m_fd = -1;
};

}  // namespace

TEST(UdpServerTest, EchoesAndRecords) {
    UdpServer server;
    UdpClient client(server.Port());
    // The explicit length keeps the embedded NUL: 4 + 1 + 5 = 10 bytes. Without it the string
    // would end at "ping".
    client.Send(std::string("ping\0bytes", 10));
    EXPECT_EQ(client.Receive(), std::string("ping\0bytes", 10));
    auto datagrams = server.Datagrams();
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(datagrams[0].bytes, std::string("ping\0bytes", 10));
    EXPECT_FALSE(datagrams[0].dropped);
    EXPECT_EQ(server.AnsweredCount(), 1);
}

TEST(UdpServerTest, DropsTheFirstNDatagrams) {
    UdpServer server;
    server.DropNext(2);
    UdpClient client(server.Port());
    client.Send("one");
    client.Send("two");
    client.Send("three");
    EXPECT_EQ(client.Receive(), "three");  // the first two were never answered
    // Dropped datagrams count as received too, and the wait makes indexes 0 to 2 valid below.
    ASSERT_TRUE(server.WaitForDatagrams(3, 10s));
    auto datagrams = server.Datagrams();
    EXPECT_TRUE(datagrams[0].dropped);
    EXPECT_TRUE(datagrams[1].dropped);
    EXPECT_FALSE(datagrams[2].dropped);
    EXPECT_EQ(server.AnsweredCount(), 1);
}

TEST(UdpServerTest, PushesToTheLastPeerAndUsesResponders) {
    UdpServer server;
    // Push has no address to send to until some client has been heard from.
    EXPECT_FALSE(server.Push("nobody yet"));
    server.SetResponder([](const std::string& in) -> std::optional<std::string> {
        if (in == "quiet") return std::nullopt;
        return "re:" + in;
    });
    UdpClient client(server.Port());
    client.Send("quiet");
    client.Send("hello");
    // The first reply belongs to the second datagram, which shows that nullopt sent nothing for
    // "quiet".
    EXPECT_EQ(client.Receive(), "re:hello");
    EXPECT_TRUE(server.Push("unsolicited"));
    EXPECT_EQ(client.Receive(), "unsolicited");
    // Clearing the responder brings back the plain echo.
    server.SetResponder(nullptr);
    client.Send("echo");
    EXPECT_EQ(client.Receive(), "echo");
    server.Stop();
    EXPECT_FALSE(server.Push("after stop"));
}

TEST(ClosedPortTest, RefusesConnections) {
    testsupport::ClosedPort port;
    EXPECT_GT(port.Port(), 0);
    EXPECT_EQ(port.Url("/x"), "http://127.0.0.1:" + std::to_string(port.Port()) + "/x");
    selftest::RawClient client(port.Port());
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.ConnectErrno(), ECONNREFUSED);
}
