#include "loopback_servers.h"

#include "cpu_placement.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

namespace netlibbench {

namespace {

// The port stays zero in the bind, so the kernel picks a free one; getsockname then reads it back
// into `port` in host byte order.
int BindLoopback(int type, int* port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind");
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// An eventfd takes writes of exactly eight bytes. The server loops never read the value back, so
// the descriptor stays readable and a thread busy elsewhere still sees the stop at its next wait.
void Signal(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

}  // namespace

// The thread is not started here: the derived object that its loop uses is not built yet.
LoopbackServer::LoopbackServer(int socketType, int cpu) : m_cpu(cpu) {
    m_fd = BindLoopback(socketType, &m_port);
    m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

LoopbackServer::~LoopbackServer() {
    Stop();
    ::close(m_fd);
    ::close(m_stop);
}

// The thread pins itself because PinThisThread acts on its caller, and does so before serving
// anything.
void LoopbackServer::Start(std::function<void()> run) {
    m_thread = std::thread([this, run = std::move(run)] {
        PinThisThread(m_cpu);
        run();
    });
}

void LoopbackServer::Stop() {
    // Makes a second call harmless: the derived destructor stops the thread first, then the base
    // destructor calls Stop again.
    if (!m_thread.joinable()) return;
    Signal(m_stop);
    m_thread.join();
}

LoopbackHttpServer::LoopbackHttpServer(const std::string& body, int cpu)
    : LoopbackServer(SOCK_STREAM | SOCK_NONBLOCK, cpu) {
    m_response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\n\r\n" + body;
    // Deep enough for 1,000 clients connecting at once (a dropped SYN costs a second).
    ::listen(m_fd, 4096);
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_fd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_fd, &ev);
    ev.data.fd = m_stop;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_stop, &ev);
    // Comes last, since the new thread reads m_response and m_epoll without a lock.
    Start([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    Stop();
    ::close(m_epoll);
}

void LoopbackHttpServer::Run() {
    struct Conn {
        std::string in;
        std::string out;
    };
    std::unordered_map<int, Conn> conns;
    // Erasing destroys the Conn, so references to it dangle afterwards; the loop below calls this
    // as its last step for an event.
    auto close = [&](int fd) {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        conns.erase(fd);
    };
    // Sends what the socket accepts and keeps the rest in c.out. Returns false only when the
    // connection is broken; true means all sent or waiting for room.
    auto flush = [&](int fd, Conn& c) {
        while (!c.out.empty()) {
            const ssize_t n = ::send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n < 0) {
                // The socket's send buffer is full: ask for EPOLLOUT too, so the loop returns here
                // once there is room.
                if (errno == EAGAIN) {
                    epoll_event ev{};
                    ev.events = EPOLLIN | EPOLLOUT;
                    ev.data.fd = fd;
                    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev);
                    return true;
                }
                return false;
            }
            c.out.erase(0, static_cast<std::size_t>(n));
        }
        // Nothing is left to send, so EPOLLOUT is dropped; epoll is level-triggered here, and a
        // writable socket would otherwise wake the loop without pause.
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev);
        return true;
    };
    epoll_event events[64];
    char buf[16384];
    while (true) {
        // When interrupted, this returns -1, the for loop runs zero times and the wait starts
        // again.
        const int n = ::epoll_wait(m_epoll, events, 64, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_stop) {
                for (auto& [cfd, c] : conns) ::close(cfd);
                return;
            }
            if (fd == m_fd) {
                // Accepts until the non-blocking listener has none left, so a burst of connections
                // costs one wakeup.
                while (true) {
                    const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (c < 0) break;
                    m_connections.fetch_add(1, std::memory_order_relaxed);
                    const int one = 1;
                    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    epoll_event ev{};
                    ev.events = EPOLLIN;
                    ev.data.fd = c;
                    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, c, &ev);
                    conns[c];
                }
                continue;
            }
            auto it = conns.find(fd);
            if (it == conns.end()) continue;
            Conn& c = it->second;
            bool alive = true;
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                while (true) {
                    const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
                    if (r > 0) {
                        c.in.append(buf, static_cast<std::size_t>(r));
                        continue;
                    }
                    // Zero means the client closed its side; errno counts only for a negative
                    // result, where EAGAIN just says that everything has been read.
                    if (r == 0 || errno != EAGAIN) alive = false;
                    break;
                }
                std::size_t end;
                // One read may hold several heads or part of one. With two and a half heads
                // buffered, two responses are queued and the half stays in c.in for the next read.
                while ((end = c.in.find("\r\n\r\n")) != std::string::npos) {
                    c.in.erase(0, end + 4);
                    c.out += m_response;
                    m_requests.fetch_add(1, std::memory_order_relaxed);
                }
            }
            if (alive) alive = flush(fd, c);
            if (!alive) close(fd);
        }
    }
}

LoopbackTrickleServer::LoopbackTrickleServer(int chunks, int chunkBytes, int cpu)
    : LoopbackServer(SOCK_STREAM, cpu), m_chunks(chunks), m_chunkBytes(chunkBytes) {
    ::listen(m_fd, 8);
    Start([this] { Run(); });
}

LoopbackTrickleServer::~LoopbackTrickleServer() { Stop(); }

void LoopbackTrickleServer::Run() {
    const std::string chunk(static_cast<std::size_t>(m_chunkBytes), 'x');
    // The cast widens the product before multiplying: 200 chunks of 1024 bytes announce 204800.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " +
                             std::to_string(static_cast<long>(m_chunks) * m_chunkBytes) + "\r\n\r\n";
    pollfd waitFds[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
    while (true) {
        if (::poll(waitFds, 2, -1) < 0) continue;
        if (waitFds[1].revents) return;
        const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        const int one = 1;  // each chunk leaves when written, not gathered until an ACK
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Serves requests on this connection until the client closes it, opens another one (it
        // moved on: this one is given up) or the server stops.
        std::string in;
        char buf[4096];
        bool open = true;
        while (open) {
            while (in.find("\r\n\r\n") == std::string::npos) {
                pollfd fds[3] = {{c, POLLIN, 0}, {m_stop, POLLIN, 0}, {m_fd, POLLIN, 0}};
                if (::poll(fds, 3, -1) < 0) continue;
                if (fds[1].revents) {
                    ::close(c);
                    return;
                }
                // Data on the current connection goes first; it is given up only when silent while
                // another waits. The newcomer stays in the listen queue for the outer loop to
                // accept.
                if (!fds[0].revents && fds[2].revents) {
                    open = false;
                    break;
                }
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                in.append(buf, static_cast<std::size_t>(n));
            }
            if (!open) break;
            // Bytes after the head are kept, so a request already received is answered without
            // another recv.
            in.erase(0, in.find("\r\n\r\n") + 4);
            open = ::send(c, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            for (int i = 0; open && i < m_chunks; ++i) {
                pollfd stop{m_stop, POLLIN, 0};
                // A timeout returns 0 and paces the chunks, so 200 of them take about 200 ms or
                // more; a stop ends the wait early.
                if (::poll(&stop, 1, 1) > 0) {  // the millisecond between chunks
                    ::close(c);
                    return;
                }
                open = ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0;
            }
        }
        ::close(c);
    }
}

LoopbackUdpEcho::LoopbackUdpEcho(int cpu) : LoopbackServer(SOCK_DGRAM, cpu) { Start([this] { Run(); }); }

LoopbackUdpEcho::~LoopbackUdpEcho() { Stop(); }

void LoopbackUdpEcho::Run() {
    // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut.
    char buf[65536];
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Zero is a valid length: an empty datagram is echoed too, and only a failed receive is
        // skipped.
        if (n >= 0) ::sendto(m_fd, buf, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

}  // namespace netlibbench
