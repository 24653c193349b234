/*
 * Receives signed datagrams on a loopback UDP socket and echoes those that verify. Start binds the
 * socket and launches one thread, which runs the receive loop until Stop sets a flag and joins it.
 * The atomic counters can be read from other threads meanwhile.
 */
#include "udp_gateway.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace devserver {

UdpGateway::UdpGateway(std::uint64_t userId, SignatureKeys keys) : m_userId(userId), m_keys(std::move(keys)) {}

UdpGateway::~UdpGateway() { Stop(); }

int UdpGateway::Start(int port) {
    m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_socket < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // close may overwrite errno, so the bind error is kept for the caller.
        const int bindError = errno;
        close(m_socket);  // the caller may try another port
        m_socket = -1;
        errno = bindError;
        return -1;
    }
    socklen_t len = sizeof addr;
    // Reads back the bound address, which gives the real port when 0 was requested.
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&addr), &len);
    // Started last because the loop reads m_socket without a lock.
    m_thread = std::thread([this] { Run(); });
    return ntohs(addr.sin_port);
}

// The thread is joined before the socket closes, so the loop never polls a closed descriptor. A
// repeated call, such as the destructor's, finds nothing left to do.
void UdpGateway::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
}

void UdpGateway::Run() {
    char buffer[65536];
    while (!m_stop) {
        pollfd p{m_socket, POLLIN, 0};
        // The 100 ms limit lets the loop notice m_stop when no datagrams arrive.
        if (poll(&p, 1, 100) <= 0) continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const ssize_t n = recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &len);
        // A failed receive returns -1 and so counts as rejected too. Exactly 24 bytes is valid: an
        // identifier, no payload and a trailer.
        if (n < 8 + 16) {
            ++m_rejected;
            continue;
        }
        const std::string_view datagram(buffer, static_cast<std::size_t>(n));
        // The body length is known to the real server from the message type; accept the usual ones.
        const auto payloadLength = static_cast<std::int32_t>(n - 8 - 16);
        // For a 34-byte datagram the payload is 10 bytes, and the lengths tried are 0, 10 and 18,
        // the last including the identifier.
        if (!VerifyDatagramTrailer(datagram, m_userId, {0, payloadLength, payloadLength + 8}, m_keys)) {
            ++m_rejected;
            continue;
        }
        ++m_accepted;
        // The reply carries no trailer, so it is 13 bytes shorter than the datagram: 34 bytes in,
        // 21 out.
        std::string reply(datagram.substr(0, 8));
        reply += "ok:";
        reply += datagram.substr(8, static_cast<std::size_t>(payloadLength));
        sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), len);
    }
}

}  // namespace devserver
