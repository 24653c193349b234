/*
 * Accepts loopback connections on a fixed port and gathers what they send into one buffer. The
 * constructor binds and listens before it starts the single worker thread, which polls the
 * listening socket, the stop signal and all open peers together. The worker updates the buffer and
 * the connection count under a mutex and signals a condition variable, on which the waiting
 * readers sleep. Stopping raises the signal, joins the worker and then closes the listening
 * socket. A separate client helper connects to such a port with retries.
 */
#include "support/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/socket_util.h"

namespace testsupport {

struct TcpListener::Impl {
    int listenFd = -1;
    detail::StopSignal stop;
    std::thread thread;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::string received;
    int connections = 0;

    void Run(std::chrono::steady_clock::time_point deadline) {
        std::vector<int> peers;
        // Reaching the deadline ends only the loop and closes the peers; the listening socket
        // stays open until Stop.
        while (!stop.Raised() && std::chrono::steady_clock::now() < deadline) {
            // Rebuilt each round: the first two slots are fixed and the peers follow from index 2.
            std::vector<pollfd> fds{{listenFd, POLLIN, 0}, {stop.ReadFd(), POLLIN, 0}};
            for (int fd : peers) fds.push_back({fd, POLLIN, 0});
            // The 200 ms limit makes an idle loop check the deadline again; timeouts and
            // interrupted polls both just start another round.
            if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    peers.push_back(fd);
                    std::lock_guard lock(mutex);
                    ++connections;
                    changed.notify_all();
                }
            }
            // Walks the polled snapshot, so erasing from peers below does not shift the indexes. A
            // peer accepted in this round is first read in the next one.
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                char buffer[4096];
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                // Zero means the peer closed its end, negative an error; either way the connection
                // is dropped, but its bytes and its count remain.
                if (n <= 0) {
                    ::close(fds[i].fd);
                    std::erase(peers, fds[i].fd);
                    continue;
                }
                std::lock_guard lock(mutex);
                received.append(buffer, static_cast<std::size_t>(n));
                changed.notify_all();
            }
        }
        for (int fd : peers) ::close(fd);
    }
};

TcpListener::TcpListener(int port, std::chrono::seconds maxLifetime) : m_port(port), m_impl(std::make_unique<Impl>()) {
    detail::IgnoreSigpipe();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("TcpListener: no socket");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("TcpListener: 127.0.0.1:" + std::to_string(port) + " is not free");
    }
    m_impl->listenFd = fd;
    const auto deadline = std::chrono::steady_clock::now() + maxLifetime;
    // Started last, so a throw above leaves no thread to join. The raw pointer stays valid because
    // the destructor joins before Impl is freed.
    m_impl->thread = std::thread([impl = m_impl.get(), deadline] { impl->Run(deadline); });
}

TcpListener::~TcpListener() { Stop(); }

void TcpListener::Stop() {
    if (!m_impl || !m_impl->thread.joinable()) return;
    m_impl->stop.Raise();
    m_impl->thread.join();
    // Closed only after the join, so the worker never polls a closed or reused descriptor.
    detail::CloseFd(m_impl->listenFd);
}

int TcpListener::ConnectionCount() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->connections;
}

std::string TcpListener::Received() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->received;
}

bool TcpListener::WaitForText(std::string_view text, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    // Searches the whole buffer at each wake-up, so "hel" and "lo" arriving in two reads still
    // match "hello", and text received before the call counts at once.
    return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->received.find(text) != std::string::npos; });
}

bool TcpListener::WaitForConnections(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->connections >= count; });
}

int ConnectLoopback(int port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Each attempt gets a new socket, since one whose connect failed cannot be portably
        // reused.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        ::close(fd);
        // Checked after the attempt, so even a zero timeout tries once.
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace testsupport
