// The UDP request flow on the main thread: perform, begin steps, answers by message id, time-outs
// and resends, unclaimed datagrams.
#include <algorithm>
#include <chrono>

#include "platform/netlib/io_loop.h"
#include "platform/netlib/library.h"
#include "platform/netlib/name_resolver.h"
#include "platform/netlib/url.h"

namespace netlib {

namespace {

constexpr auto kRecentWindow = std::chrono::seconds(30);
constexpr std::size_t kRecentMax = 256;

}  // namespace

bool Library::PerformUdp(UdpRequest* r) {
    if (r->state != RequestState::Idle) {
        Diagnostic(NETLIB_LOG_WARN, "perform_udp_request of a request already in flight is refused");
        return false;
    }
    // performSeq is new for each perform but kept across resends, so a resent request keeps its
    // place in the oldest-first order used below.
    r->performSeq = ++m_nextPerform;
    r->outcome = UdpOutcome{};
    r->attempt = 0;
    r->performedAt = Clock::now();
    r->channel = m_channels.Match(r->options.url);
    // Starts with the channel host that last gave an accepted answer; the modulo keeps the index
    // within the current host list.
    r->startHost = r->channel ? r->channel->lastGood % r->channel->hosts.size() : 0;
    r->acceptFrom.clear();
    if (r->channel) r->acceptFrom = r->channel->udpKeys;
    if (!m_loop) {
        ScheduleUdpFinish(r, NETLIB_RESULT_ERROR, "netlib is not running");
        return true;
    }
    r->state = RequestState::Queued;
    m_pending.push_back({Pending::Kind::UdpBegin, r, r->performSeq});
    return true;
}

// Ends a request without running callbacks: it leaves the waiting indexes, turns Finishing and
// keeps its code and text for the queued finish step. Code that has just run a callback sees the
// changed state and stops.
void Library::ScheduleUdpFinish(UdpRequest* r, int code, const std::string& text) {
    StopWaiting(r);
    r->state = RequestState::Finishing;
    r->finishCode = code;
    r->finishText = text;
    m_pending.push_back({Pending::Kind::UdpFinish, r, r->performSeq});
}

void Library::AbortUdp(UdpRequest* r, const char* message) {
    if (r->state == RequestState::Idle) {
        Diagnostic(NETLIB_LOG_INFO, "abort_udp_request of an idle request is ignored");
        return;
    }
    if (r->state == RequestState::Finishing) return;
    const std::string text = TextOrEmpty(message);
    ScheduleUdpFinish(r, NETLIB_RESULT_ABORT, text.empty() ? "aborted" : text);
}

// Takes the request out of both indexes, by message id and by attempt, and leaves its state alone.
// Repeated calls do nothing more, since the waiting flag and a zero attempt mark what is already
// done.
void Library::StopWaiting(UdpRequest* r) {
    if (r->waiting) {
        // Several requests can share a message id, so the entry is found by pointer; erasing by
        // key would drop the others too.
        auto range = m_udpWaiting.equal_range(r->waitingId);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == r) {
                m_udpWaiting.erase(it);
                break;
            }
        }
        r->waiting = false;
    }
    if (r->attempt) {
        m_udpAttempts.erase(r->attempt);
        r->attempt = 0;
    }
}

void Library::BeginUdp(UdpRequest* r) {
    Call(r->callbacks.begin);
    // The begin callback may abort the request, which turns it Finishing; the queued finish step
    // then takes over.
    if (r->state != RequestState::Queued) return;
    if (!m_loop) {
        FinishUdp(r, NETLIB_RESULT_ERROR, "netlib is not running");
        return;
    }
    if (!r->options.refused.empty()) {
        FinishUdp(r, NETLIB_RESULT_EXCEPT, r->options.refused);
        return;
    }
    std::string url = r->options.url;
    // The URL is read after the begin callback, but the channel was matched at perform time, so
    // the prefix is checked again before the channel picks this attempt's URL from startHost and
    // retryCount.
    if (r->channel && UrlHasPrefixKey(url, r->channel->key)) {
        url = ChannelTable::AttemptUrl(*r->channel, url, r->startHost, r->outcome.retryCount);
    }
    const auto endpoint = ParseUdpUrl(url);
    r->outcome.realUrl = url;
    if (!endpoint) {
        FinishUdp(r, NETLIB_RESULT_EXCEPT, "not a udp://host:port URL");
        return;
    }
    std::vector<std::uint8_t> datagram;
    if (r->callbacks.generateDatagram) {
        datagram.resize(UdpRequest::kMaxDatagram);
        const std::uint32_t n = CallFor<std::uint32_t>(0u, r->callbacks.generateDatagram, datagram.data(),
                                                       UdpRequest::kMaxDatagram);
        if (r->state != RequestState::Queued) return;
        if (n > UdpRequest::kMaxDatagram) {
            FinishUdp(r, NETLIB_RESULT_EXCEPT, "generate callback returned more bytes than its buffer holds");
            return;
        }
        datagram.resize(n);
    } else {
        datagram = r->options.datagram;
    }
    r->outcome.channelIp = IsNumericHost(endpoint->host) ? endpoint->host : std::string();
    // The list grows over the attempts, so an answer from the endpoint of an earlier attempt is
    // still accepted after a resend elsewhere.
    if (std::find(r->acceptFrom.begin(), r->acceptFrom.end(), endpoint->key) == r->acceptFrom.end()) {
        r->acceptFrom.push_back(endpoint->key);
    }
    r->currentEndpoint = endpoint->key;
    // A fresh id per attempt: StopWaiting drops the old one, so a late send failure of an earlier
    // attempt finds no request in m_udpAttempts.
    r->attempt = ++m_nextAttempt;
    m_udpAttempts[r->attempt] = r;
    r->state = RequestState::Running;
    const std::uint32_t timeout = r->options.timeoutMs ? r->options.timeoutMs : UdpRequest::kDefaultTimeoutMs;
    r->deadline = Clock::now() + std::chrono::milliseconds(timeout);
    // Copied, so StopWaiting erases under the same key even if options.messageId changes
    // meanwhile.
    r->waitingId = r->options.messageId;
    m_udpWaiting.emplace(r->waitingId, r);
    r->waiting = true;

    IoCommand send;
    send.kind = IoCommand::Kind::SendUdp;
    send.attempt = r->attempt;
    send.endpointKey = endpoint->key;
    send.host = endpoint->host;
    send.port = endpoint->port;
    send.data = std::move(datagram);
    SendCommand(std::move(send));
}

void Library::OnUdpResult(IoResult& result) {
    switch (result.kind) {
        case IoResult::Kind::UdpDatagram:
            OnDatagram(result);
            break;
        case IoResult::Kind::UdpEndpointError: {
            // Collected first, because UdpAttemptFailed runs callbacks that can change
            // m_udpWaiting; for the same reason each request is checked again before it is failed.
            std::vector<UdpRequest*> hit;
            for (const auto& [id, r] : m_udpWaiting) {
                (void)id;
                if (r->currentEndpoint == result.endpointKey) hit.push_back(r);
            }
            std::sort(hit.begin(), hit.end(), [](auto* a, auto* b) { return a->performSeq < b->performSeq; });
            for (UdpRequest* r : hit) {
                if (!r->waiting || r->state != RequestState::Running) continue;
                StopWaiting(r);
                UdpAttemptFailed(r, NETLIB_RESULT_ERROR, result.text);
            }
            break;
        }
        case IoResult::Kind::UdpSendFailed: {
            auto it = m_udpAttempts.find(result.attempt);
            if (it == m_udpAttempts.end()) break;
            UdpRequest* r = it->second;
            if (r->state != RequestState::Running) break;
            StopWaiting(r);
            UdpAttemptFailed(r, NETLIB_RESULT_ERROR, result.text);
            break;
        }
        case IoResult::Kind::UdpSent: {
            auto it = m_udpAttempts.find(result.attempt);
            if (it != m_udpAttempts.end()) it->second->outcome.channelIp = result.ip;
            break;
        }
        default:
            break;
    }
}

void Library::OnDatagram(const IoResult& result) {
    const auto* data = result.data.data();
    const auto size = static_cast<std::uint32_t>(result.data.size());
    // Without a parser, or when it throws, the id stays 0 and matches requests whose message id is
    // 0.
    std::uint64_t messageId = 0;
    if (m_parseMessageId) {
        try {
            messageId = m_parseMessageId(data, size);
        } catch (...) {
            Diagnostic(NETLIB_LOG_ERROR, "the parse-message-id callback threw; the datagram counts as id 0");
        }
    }
    UdpRequest* match = nullptr;
    auto range = m_udpWaiting.equal_range(messageId);
    for (auto it = range.first; it != range.second; ++it) {
        UdpRequest* r = it->second;
        if (std::find(r->acceptFrom.begin(), r->acceptFrom.end(), result.endpointKey) == r->acceptFrom.end()) continue;
        // With a shared id the oldest perform is served first: of performSeq 3 and 5, both with id
        // 7, the answer goes to 3.
        if (!match || r->performSeq < match->performSeq) match = r;
    }
    if (!match) {
        if (RecentlyFinished(messageId, Clock::now())) return;  // a late duplicate answer
        DeliverUnclaimed(result, messageId);
        return;
    }
    UdpRequest* r = match;
    // Leaving the indexes before the callbacks keeps a time-out or a second answer from touching
    // the request while it is still Running.
    StopWaiting(r);
    if (!result.ip.empty()) r->outcome.channelIp = result.ip;
    Call(r->callbacks.captureDatagram, data, size);
    if (r->state != RequestState::Running) return;
    if (r->callbacks.checkResponse) {
        const char* verdict = CallFor<const char*>(nullptr, r->callbacks.checkResponse);
        // The text is copied at once, before anything else can invalidate the callback's pointer.
        // Null and empty both accept the answer.
        const std::string refusal = verdict ? verdict : "";
        if (r->state != RequestState::Running) return;
        if (!refusal.empty()) {
            UdpAttemptFailed(r, NETLIB_RESULT_EXCEPT, "response refused: " + refusal);
            return;
        }
    }
    if (r->channel) {
        // Remembers the host that answered, which is where the next perform on this channel
        // starts. The answer may come from a host other than the last one tried, so endpoint keys
        // are compared.
        for (std::size_t i = 0; i < r->channel->hosts.size(); ++i) {
            const auto endpoint = ParseUdpUrl(r->channel->hosts[i]);
            if (endpoint && endpoint->key == result.endpointKey) r->channel->lastGood = i;
        }
    }
    FinishUdp(r, NETLIB_RESULT_SUCCEEDED, "");
}

// Offers an unmatched datagram to the first channel of this endpoint that has a handler, and
// failing that to the global handler; at most one of them gets it.
void Library::DeliverUnclaimed(const IoResult& result, std::uint64_t messageId) {
    const auto* data = result.data.data();
    const auto size = static_cast<std::uint32_t>(result.data.size());
    for (const auto& channel : m_channels.ChannelsWithEndpoint(result.endpointKey)) {
        auto it = m_channelHandlers.find(channel->key);
        if (it != m_channelHandlers.end()) {
            const auto handler = it->second;  // the handler may replace itself
            Call(handler, data, size, messageId);
            return;
        }
    }
    if (m_globalHandler) {
        const auto handler = m_globalHandler;
        Call(handler, data, size, messageId);
        return;
    }
    Diagnostic(NETLIB_LOG_INFO, "udp: no handler for a datagram from " + result.endpointKey);
}

// Also trims the list: entries are appended in time order, so the expired ones sit at the front.
// Id 0 does not count as recent, and FinishUdp does not record it.
bool Library::RecentlyFinished(std::uint64_t messageId, Clock::time_point now) {
    while (!m_recentIds.empty() && now - m_recentIds.front().second > kRecentWindow) m_recentIds.pop_front();
    if (messageId == 0) return false;
    for (const auto& entry : m_recentIds) {
        if (entry.first == messageId) return true;
    }
    return false;
}

// A result of time_point::max() means nothing is waiting; adding to it would overflow.
Library::Clock::time_point Library::NextUdpDeadline() const {
    auto next = Clock::time_point::max();
    for (const auto& [id, r] : m_udpWaiting) {
        (void)id;
        next = std::min(next, r->deadline);
    }
    return next;
}

void Library::CheckUdpTimeouts() {
    if (m_udpWaiting.empty()) return;
    const auto now = Clock::now();
    std::vector<UdpRequest*> expired;
    for (const auto& [id, r] : m_udpWaiting) {
        (void)id;
        if (r->deadline <= now) expired.push_back(r);
    }
    std::sort(expired.begin(), expired.end(), [](auto* a, auto* b) { return a->performSeq < b->performSeq; });
    for (UdpRequest* r : expired) {
        if (!r->waiting || r->state != RequestState::Running) continue;
        StopWaiting(r);
        const std::uint32_t timeout = r->options.timeoutMs ? r->options.timeoutMs : UdpRequest::kDefaultTimeoutMs;
        UdpAttemptFailed(r, NETLIB_RESULT_TIMEOUT, "no answer within " + std::to_string(timeout) + " ms");
    }
}

// Queues another attempt or finishes for good; callers take the request out of the indexes first.
// With maxRetry 2, retryCount goes 0, 1, 2 and the third failure finishes, so silence at the
// default 5000 ms takes about 15 seconds.
void Library::UdpAttemptFailed(UdpRequest* r, int code, const std::string& text) {
    if (r->outcome.retryCount < r->options.maxRetry && m_loop) {
        ++r->outcome.retryCount;
        r->outcome.errorMessage = text;
        r->state = RequestState::Queued;
        Call(r->callbacks.reset);
        // The reset callback may abort, which has already queued a finish; a begin step must not
        // be queued on top of it.
        if (r->state != RequestState::Queued) return;
        m_pending.push_back({Pending::Kind::UdpBegin, r, r->performSeq});
        return;
    }
    FinishUdp(r, code, text);
}

void Library::FinishUdp(UdpRequest* r, int code, const std::string& text) {
    StopWaiting(r);
    // Recorded whatever the result, so an answer that comes soon after a time-out is dropped
    // quietly too.
    if (r->options.messageId != 0) {
        m_recentIds.emplace_back(r->options.messageId, Clock::now());
        if (m_recentIds.size() > kRecentMax) m_recentIds.pop_front();
    }
    // Idle before the callback, so the finish callback can perform the same request again.
    r->state = RequestState::Idle;
    r->outcome.errorMessage = text;
    // Released while in flight: freed after this finish. (Released inside the callback: the
    // release itself frees it.)
    const bool releasedBefore = r->released;
    Call(r->callbacks.finish, static_cast<std::int32_t>(code));
    if (releasedBefore) FreeLater(r);
}

}  // namespace netlib
