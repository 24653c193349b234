// Minimal loopback servers for the netlib benchmarks: fast enough that the client side dominates
// the measurement. Both listen on 127.0.0.1 (ephemeral ports) and stop in their destructors; each
// runs on one thread, pinned to `cpu` when that is not -1.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace netlibbench {

// A keep-alive HTTP/1.1 responder on one epoll thread: every request head (bodies are not
// expected) is answered with the same 200 response.
class LoopbackHttpServer {
public:
    LoopbackHttpServer(const std::string& body, int cpu);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_port; }
    long Requests() const { return m_requests.load(); }
    long Connections() const { return m_connections.load(); }

private:
    void Run();

    int m_cpu;
    std::string m_response;
    int m_listen = -1;
    int m_epoll = -1;
    int m_stop = -1;
    int m_port = 0;
    std::atomic<long> m_requests{0};
    std::atomic<long> m_connections{0};
    std::thread m_thread;
};

// Answers each request (one connection at a time) with `chunks` chunks of `chunkBytes`, one per
// millisecond: a download that trickles, as from a slow or far server.
class LoopbackTrickleServer {
public:
    LoopbackTrickleServer(int chunks, int chunkBytes, int cpu);
    ~LoopbackTrickleServer();
    LoopbackTrickleServer(const LoopbackTrickleServer&) = delete;
    LoopbackTrickleServer& operator=(const LoopbackTrickleServer&) = delete;

    int Port() const { return m_port; }

private:
    void Run();

    int m_chunks;
    int m_chunkBytes;
    int m_cpu;
    int m_listen = -1;
    int m_stop = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Echoes every datagram back to its sender.
class LoopbackUdpEcho {
public:
    explicit LoopbackUdpEcho(int cpu);
    ~LoopbackUdpEcho();
    LoopbackUdpEcho(const LoopbackUdpEcho&) = delete;
    LoopbackUdpEcho& operator=(const LoopbackUdpEcho&) = delete;

    int Port() const { return m_port; }

private:
    void Run();

    int m_cpu;
    int m_fd = -1;
    int m_stop = -1;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace netlibbench
