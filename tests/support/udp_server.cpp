/*
 * Runs one receive thread on a loopback socket that records incoming datagrams and answers them by
 * echo or through a callback. The thread waits on the socket and the stop signal together, so Stop
 * can wake it, join it and only then close the socket. Test threads share the log, the counters,
 * the responder and the last peer with it under one mutex, which is not held while a responder
 * runs or a reply is sent.
 */
#include "support/udp_server.h"

#include "support/socket_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

struct UdpServer::Impl {
    int fd = -1;
    detail::StopSignal stop;
    std::thread thread;
    // Guarded by mutex like the fields below it, although it is declared above.
    bool stopped = false;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<ReceivedDatagram> datagrams;
    int dropRemaining = 0;
    int answered = 0;
    Responder responder;
    bool hasPeer = false;
    sockaddr_in peer{};

    void Run() {
        // Larger than the biggest IPv4 UDP payload, 65507 bytes, so no datagram is cut short.
        std::string buffer(65536, '\0');
        for (;;) {
            if (detail::WaitFor(fd, POLLIN, stop, -1) != detail::WaitResult::Ready) return;
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) continue;
            ReceivedDatagram datagram{buffer.substr(0, static_cast<size_t>(n)), ntohs(from.sin_port), false};

            Responder answer;
            {
                std::lock_guard lock(mutex);
                // Set for dropped datagrams too, so Push can reach a sender that got no answer.
                peer = from;
                hasPeer = true;
                // After DropNext(2), three datagrams find the counter at 2, 1 and 0: two are
                // marked dropped and the third is answered.
                if (dropRemaining > 0) {
                    --dropRemaining;
                    datagram.dropped = true;
                }
                // Copied so that the call below runs unlocked. A responder may then use the
                // server's other members, but not Stop, which would join the thread it runs on.
                answer = responder;
            }
            std::optional<std::string> reply;
            if (!datagram.dropped) reply = answer ? answer(datagram.bytes) : std::optional<std::string>(datagram.bytes);
            {
                // Recorded before answering, so a client holding the answer also sees the record.
                std::lock_guard lock(mutex);
                if (reply) ++answered;
                datagrams.push_back(std::move(datagram));
                changed.notify_all();
            }
            if (reply) sendto(fd, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
        }
    }
};

UdpServer::UdpServer() : m_impl(std::make_unique<Impl>()) {
    m_impl->fd = detail::BindLoopback(SOCK_DGRAM, &m_port);
    // Started last, once the socket exists. The raw pointer stays valid because the destructor
    // joins the thread before m_impl is freed.
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
}

UdpServer::~UdpServer() {
    Stop();
}

void UdpServer::Stop() {
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->stopped) return;
        m_impl->stopped = true;
    }
    m_impl->stop.Raise();
    // Joined without the mutex, which the receive thread may need to finish its current datagram.
    m_impl->thread.join();
    std::lock_guard lock(m_impl->mutex);
    detail::CloseFd(m_impl->fd);
}

void UdpServer::DropNext(int count) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->dropRemaining += count;
}

void UdpServer::SetResponder(Responder responder) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->responder = std::move(responder);
}

bool UdpServer::Push(const std::string& bytes) {
    std::lock_guard lock(m_impl->mutex);  // held while sending, so Stop cannot close the socket meanwhile
    if (!m_impl->hasPeer || m_impl->stopped) return false;
    return sendto(m_impl->fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&m_impl->peer),
        sizeof m_impl->peer) == static_cast<ssize_t>(bytes.size());
}

std::vector<ReceivedDatagram> UdpServer::Datagrams() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->datagrams;
}

size_t UdpServer::DatagramCount() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->datagrams.size();
}

bool UdpServer::WaitForDatagrams(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    // The predicate is also tested before waiting, so a count already reached returns at once.
    return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->datagrams.size() >= count; });
}

int UdpServer::AnsweredCount() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->answered;
}

}  // namespace testsupport
