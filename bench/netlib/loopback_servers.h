// Minimal loopback servers for the netlib benchmarks: fast enough that the client side dominates
// the measurement. Each listens on 127.0.0.1 (an ephemeral port), runs on one thread pinned to
// `cpu` when that is not -1, and stops in its destructor.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace netlibbench {

// What every server here has: its socket, the eventfd that tells its thread to stop, the thread.
class LoopbackServer {
public:
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_port; }

protected:
    LoopbackServer(int socketType, int cpu);  // binds m_fd
    ~LoopbackServer();
    void Start(std::function<void()> run);
    // Signals the thread and waits for it: a derived destructor calls it before its members go.
    void Stop();

    int m_fd = -1;
    int m_stop = -1;

private:
    int m_port = 0;
    int m_cpu;
    std::thread m_thread;
};

// A keep-alive HTTP/1.1 responder on one epoll thread: every request head (bodies are not
// expected) is answered with the same 200 response.
class LoopbackHttpServer : public LoopbackServer {
public:
    LoopbackHttpServer(const std::string& body, int cpu);
    ~LoopbackHttpServer();

    long Requests() const { return m_requests.load(); }
    long Connections() const { return m_connections.load(); }

private:
    void Run();

    std::string m_response;
    int m_epoll = -1;
    std::atomic<long> m_requests{0};
    std::atomic<long> m_connections{0};
};

// Answers each request (one connection at a time) with `chunks` chunks of `chunkBytes`, one per
// millisecond: a download that trickles, as from a slow or far server.
class LoopbackTrickleServer : public LoopbackServer {
public:
    LoopbackTrickleServer(int chunks, int chunkBytes, int cpu);
    ~LoopbackTrickleServer();

private:
    void Run();

    int m_chunks;
    int m_chunkBytes;
};

// Echoes every datagram back to its sender.
class LoopbackUdpEcho : public LoopbackServer {
public:
    explicit LoopbackUdpEcho(int cpu);
    ~LoopbackUdpEcho();

private:
    void Run();
};

}  // namespace netlibbench
