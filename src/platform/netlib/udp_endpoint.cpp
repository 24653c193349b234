/*
 * Carries datagrams between the library's command and result queues and one connected UDP socket
 * per endpoint key. Send creates or reopens an endpoint and either sends at once or parks the
 * datagram while a host-name lookup runs; OnResolved opens the socket and flushes what was parked.
 * AppendPollFds and HandlePoll bracket the caller's poll, and Receive turns what arrived into
 * results. m_endpoints owns the endpoints, while m_byFd holds plain pointers to those with a
 * socket, so both maps must change together. The methods take no lock on this shared state.
 */
#include "platform/netlib/udp_endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/netlib/io_queues.h"
#include "platform/netlib/log_output.h"
#include "platform/netlib/name_resolver.h"

namespace netlib {

namespace {

constexpr auto kIdleClose = std::chrono::seconds(60);
// Datagrams stay parked only while a lookup runs, so the 257th sent to an unresolved host fails at
// once instead of growing memory.
constexpr std::size_t kMaxWaitingPerEndpoint = 256;
// Bounds one Receive call so a busy peer cannot starve the other sockets; whatever is left makes
// the next poll report the socket again.
constexpr int kMaxReadsPerPoll = 64;

}  // namespace

UdpEndpointSet::UdpEndpointSet(ResultQueue& results, const LogOutput& log, TaskRunner& tasks,
                               std::shared_ptr<CommandQueue> commands, std::set<std::string> channelKeys)
    : m_results(results), m_log(log), m_tasks(tasks), m_commands(std::move(commands)),
      m_channelKeys(std::move(channelKeys)), m_buffer(kMaxDatagram + 1) {}

UdpEndpointSet::~UdpEndpointSet() { CloseAll(); }

void UdpEndpointSet::Fail(std::uint64_t attempt, const std::string& text) {
    IoResult r;
    r.kind = IoResult::Kind::UdpSendFailed;
    r.attempt = attempt;
    r.text = text;
    m_results.Push(std::move(r));
}

void UdpEndpointSet::Send(IoCommand&& command) {
    auto& slot = m_endpoints[command.endpointKey];
    if (!slot) {
        slot = std::make_unique<Endpoint>();
        slot->key = command.endpointKey;
        slot->host = command.host;
        slot->port = command.port;
        slot->numericHost = IsNumericHost(command.host);
        slot->state = State::Failed;  // opened below
    }
    Endpoint& ep = *slot;
    ep.lastUse = Clock::now();
    if (ep.state == State::Ready) {
        SendNow(ep, command.attempt, command.data);
        return;
    }
    if (ep.waiting.size() >= kMaxWaitingPerEndpoint) {
        Fail(command.attempt, "too many datagrams waiting for " + ep.host);
        return;
    }
    ep.waiting.push_back(Waiting{command.attempt, std::move(command.data)});
    // A lookup is already under way and OnResolved will flush this datagram with the rest, so a
    // second lookup is not queued.
    if (ep.state == State::Resolving) return;
    // Failed or new: (re)open. Numeric hosts open at once, names go through a lookup task.
    if (ep.numericHost) {
        if (Open(ep, ep.host)) {
            // The list is taken out before the loop, in arrival order, and cleared because a
            // moved-from vector has no guaranteed content.
            auto waiting = std::move(ep.waiting);
            ep.waiting.clear();
            for (auto& w : waiting) SendNow(ep, w.attempt, w.data);
        } else {
            auto waiting = std::move(ep.waiting);
            ep.waiting.clear();
            for (auto& w : waiting) Fail(w.attempt, "cannot open a socket to " + ep.host);
        }
        return;
    }
    ep.state = State::Resolving;
    QueueResolve(m_tasks, m_commands, ep.host, ep.key);
}

void UdpEndpointSet::OnResolved(const IoCommand& command) {
    auto it = m_endpoints.find(command.endpointKey);
    // The endpoint may have been closed since the lookup was queued, and an answer counts only in
    // Resolving; a second one would otherwise reopen a working socket.
    if (it == m_endpoints.end() || it->second->state != State::Resolving) return;
    Endpoint& ep = *it->second;
    bool opened = false;
    // The first address that opens wins. An empty list opens nothing and fails the waiting
    // datagrams; the next Send then starts a new lookup.
    for (const auto& address : command.addresses) {
        if (Open(ep, address)) {
            opened = true;
            break;
        }
    }
    auto waiting = std::move(ep.waiting);
    ep.waiting.clear();
    if (!opened) {
        ep.state = State::Failed;
        for (auto& w : waiting) Fail(w.attempt, "cannot resolve host " + ep.host);
        return;
    }
    for (auto& w : waiting) SendNow(ep, w.attempt, w.data);
}

bool UdpEndpointSet::Open(Endpoint& ep, const std::string& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(ep.port);
        length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(ep.port);
        length = sizeof(sockaddr_in6);
    } else {
        return false;
    }
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connecting a UDP socket sends nothing: it fixes the peer, so success does not mean that
    // anyone listens there.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        ::close(fd);
        return false;
    }
    if (ep.fd >= 0) {
        m_byFd.erase(ep.fd);
        ::close(ep.fd);
    }
    ep.fd = fd;
    ep.ip = address;
    ep.state = State::Ready;
    m_byFd[fd] = &ep;
    return true;
}

void UdpEndpointSet::SendNow(Endpoint& ep, std::uint64_t attempt, const std::vector<std::uint8_t>& data) {
    for (int tries = 0; tries < 2; ++tries) {
        const ssize_t n = ::send(ep.fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            // Only a looked-up host gets a UdpSent result, which tells the main thread the address
            // used; for a numeric host success stays silent.
            if (!ep.numericHost) {
                m_results.Stage(IoResult::Kind::UdpSent, attempt).ip.assign(ep.ip);
            }
            return;
        }
        // A refusal noticed for an earlier datagram is reported on this send; try once more.
        if (errno != ECONNREFUSED && errno != EINTR) break;
    }
    Fail(attempt, std::string("send to ") + ep.host + " failed: " + std::strerror(errno));
}

void UdpEndpointSet::AppendPollFds(std::vector<curl_waitfd>& fds) {
    for (const auto& [fd, ep] : m_byFd) {
        (void)ep;
        curl_waitfd w{};
        w.fd = fd;
        w.events = CURL_WAIT_POLLIN;
        fds.push_back(w);
    }
}

void UdpEndpointSet::HandlePoll(const curl_waitfd* fds, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        auto it = m_byFd.find(fds[i].fd);
        if (it != m_byFd.end()) Receive(*it->second);
    }
}

void UdpEndpointSet::Receive(Endpoint& ep) {
    for (int i = 0; i < kMaxReadsPerPoll; ++i) {
        // MSG_TRUNC returns the datagram's full length even when it exceeds the buffer, so the
        // size check below must come before n is used to copy. Zero is a valid, empty datagram and
        // is queued like the others.
        const ssize_t n = ::recv(ep.fd, m_buffer.data(), m_buffer.size(), MSG_TRUNC);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == EINTR) continue;
            IoResult r;
            r.kind = IoResult::Kind::UdpEndpointError;
            r.endpointKey = ep.key;
            r.text = errno == ECONNREFUSED ? "connection refused by " + ep.host + ":" + std::to_string(ep.port)
                                           : std::string("receive failed: ") + std::strerror(errno);
            m_results.Push(std::move(r));
            continue;
        }
        if (static_cast<std::size_t>(n) > kMaxDatagram) {
            m_log.Diagnostic(NETLIB_LOG_WARN, "udp: dropped an oversized datagram from " + ep.key);
            continue;
        }
        // Set before admission, so a peer whose datagrams are being dropped still counts as active
        // for CloseIdle.
        ep.lastUse = Clock::now();
        if (!m_results.AdmitDatagram(static_cast<std::size_t>(n))) {
            // m_dropping covers all endpoints and limits the log to one line when dropping starts
            // and one when it ends.
            if (!m_dropping) m_log.Diagnostic(NETLIB_LOG_WARN, "udp: the main thread is behind; dropping datagrams from " + ep.key);
            m_dropping = true;
            continue;
        }
        if (m_dropping) {
            m_log.Diagnostic(NETLIB_LOG_WARN, "udp: datagrams are queued again; " + std::to_string(m_results.DroppedDatagrams()) +
                                                  " dropped in all");
            m_dropping = false;
        }
        IoResult& r = m_results.Stage(IoResult::Kind::UdpDatagram, 0);
        r.endpointKey.assign(ep.key);
        r.ip.assign(ep.ip);
        r.data.assign(m_buffer.begin(), m_buffer.begin() + n);
    }
}

void UdpEndpointSet::CloseIdle(Clock::time_point now) {
    for (auto it = m_endpoints.begin(); it != m_endpoints.end();) {
        Endpoint& ep = *it->second;
        // Resolving endpoints stay because OnResolved still has to find them and answer their
        // datagrams.
        if (m_channelKeys.count(ep.key) == 0 && ep.waiting.empty() && ep.state != State::Resolving &&
            now - ep.lastUse > kIdleClose) {
            if (ep.fd >= 0) {
                m_byFd.erase(ep.fd);
                ::close(ep.fd);
            }
            it = m_endpoints.erase(it);
        } else {
            ++it;
        }
    }
}

void UdpEndpointSet::CloseAll() {
    // Datagrams still parked are discarded here without a UdpSendFailed result.
    for (auto& [key, ep] : m_endpoints) {
        (void)key;
        if (ep->fd >= 0) ::close(ep->fd);
    }
    m_endpoints.clear();
    m_byFd.clear();
}

}  // namespace netlib
