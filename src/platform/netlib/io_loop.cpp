#include "platform/netlib/io_loop.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "platform/netlib/http_transfer.h"
#include "platform/netlib/log_output.h"
#include "platform/netlib/name_resolver.h"
#include "platform/netlib/task_runner.h"
#include "platform/netlib/udp_endpoint.h"
#include "platform/netlib/url.h"

namespace netlib {

namespace {

constexpr std::size_t kIdleEasyHandles = 32;
constexpr std::size_t kKeptConnections = 32;
constexpr auto kPreResolveRefresh = std::chrono::minutes(5);
constexpr auto kQuickAnswerSpin = std::chrono::microseconds(100);
constexpr int kUnansweredWaitsBeforeSleep = 4;

}  // namespace

IoLoop::IoLoop(IoLoopConfig config, const LogOutput& log, TaskRunner& tasks,
               const std::atomic<std::uint32_t>& pollingMs)
    : m_config(std::move(config)), m_log(log), m_tasks(tasks), m_pollingMs(pollingMs),
      m_commands(std::make_shared<CommandQueue>()) {}

IoLoop::~IoLoop() { Stop(); }

bool IoLoop::Start() {
    if (!m_commands->Valid()) return false;
    m_multi = curl_multi_init();
    if (!m_multi) return false;
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    // curl's default pool size is 4 x the handles currently added; ours come and go between
    // attempts, so that default would close idle keep-alive connections just before their reuse.
    m_keep = std::max(kIdleEasyHandles, kKeptConnections);
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, static_cast<long>(m_keep));
    m_udp = std::make_unique<UdpEndpointSet>(m_results, m_log, m_tasks, m_commands, m_config.channelEndpoints);
    for (const auto& host : m_config.parseDomains) {
        if (IsNumericHost(host)) continue;
        m_preResolved[host].refreshing = true;
        QueueResolve(m_tasks, m_commands, host, std::string());
    }
    m_lastHousekeeping = Clock::now();
    m_thread = std::thread([this] { Run(); });
    return true;
}

void IoLoop::Stop() {
    if (m_thread.joinable()) {
        m_stop.store(true);
        m_commands->Wake();
        m_thread.join();
    }
    // Teardown after the thread ended (or when it never started).
    for (auto& transfer : m_transfers) curl_multi_remove_handle(m_multi, transfer->Easy());
    m_transfers.clear();
    m_spareTransfers.clear();
    m_idleEasy.clear();
    // Commands never taken are dropped here, on the thread that made most of them, not by
    // whichever thread holds the queue last.
    m_commands->TakeAll(m_commandBatch);
    m_commandBatch.clear();
    if (m_udp) m_udp->CloseAll();
    m_udp.reset();
    if (m_multi) {
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
    }
}

void IoLoop::Run() {
    pthread_setname_np(pthread_self(), "netlib-io");
    std::vector<curl_waitfd> fds;
    m_commands->Awake();
    while (!m_stop.load()) {
        const bool hadCommands = ProcessCommands();
        if (m_results.AnyPaused()) {
            const std::int64_t total = m_results.UndeliveredBytes();
            for (auto& transfer : m_transfers) transfer->TryResume(total);
        }
        int running = 0;
        curl_multi_perform(m_multi, &running);
        FinishTransfers();
        Housekeeping(Clock::now());
        // Results first, clean-up after: the main thread starts on the answers while this thread
        // takes the finished easy handles apart.
        const bool published = m_results.Publish();
        RetireFinished();

        fds.clear();
        curl_waitfd wake{};
        wake.fd = m_commands->WakeFd();
        wake.events = CURL_WAIT_POLLIN;
        fds.push_back(wake);
        m_udp->AppendPollFds(fds);
        const bool busy = published || hadCommands || !m_transfers.empty();
        // The quick wait pays while answers come within it. Traffic that trickles (a slow
        // download, a far server) would only burn CPU in it: after a few waits in a row that saw
        // nothing, the loop sleeps at once, until a sleep ends as quickly as a wait would have.
        const bool spin = busy && m_unansweredWaits < kUnansweredWaitsBeforeSleep;
        const QuickAnswer quick = spin ? AwaitQuickAnswer(fds) : QuickAnswer::Nothing;
        if (spin) m_unansweredWaits = quick == QuickAnswer::Nothing ? m_unansweredWaits + 1 : 0;
        if (quick != QuickAnswer::SocketsReady) {
            int timeout = static_cast<int>(std::max<std::uint32_t>(1, m_pollingMs.load()));
            if (m_commands->GoingToSleep() || m_stop.load()) {
                // Commands are waiting: no sleep. UDP sockets still get a look so that a steady
                // stream of commands cannot starve them; curl looks at its own sockets in perform.
                m_commands->Awake();
                if (fds.size() == 1) continue;
                timeout = 0;
            }
            const auto sleptAt = Clock::now();
            curl_multi_wait(m_multi, fds.data(), static_cast<unsigned>(fds.size()), timeout, nullptr);
            m_commands->Awake();
            if (!spin && busy && Clock::now() - sleptAt < kQuickAnswerSpin) m_unansweredWaits = 0;
        }
        // The poll's revents, from the sleep or from the quick wait's last look.
        if (fds[0].revents != 0) m_commands->ConsumeWake();
        m_udp->HandlePoll(fds.data() + 1, fds.size() - 1);
    }
}

IoLoop::QuickAnswer IoLoop::AwaitQuickAnswer(std::vector<curl_waitfd>& fds) {
    // While work is under way the next event is usually microseconds off: a pumping main thread
    // answers a published batch (resends, the next request of a burst), a loopback or LAN peer
    // answers what was just sent. Waiting that long here is cheaper than a sleep in poll: the
    // wake-up costs a context switch, and the scheduler may resume the thread on another CPU whose
    // caches hold none of curl's or the kernel's state for these connections. Bounded, and only
    // after a turn that did work or with transfers running; an idle loop sleeps at once.
    // A non-blocking look at the sockets comes first (answers for the other transfers are often
    // there already, and a pumping main thread answers meanwhile), then one every few steps, so an
    // answer for another transfer or a datagram is not held up by the wait.
    const auto until = Clock::now() + kQuickAnswerSpin;
    SpinStep step;
    bool look = true;
    while (true) {
        if (m_commands->HasCommands() || m_stop.load()) return QuickAnswer::Commands;
        // The clock and the sockets only on the first step and those that yielded.
        if (!std::exchange(look, false) && !step()) continue;
        if (Clock::now() >= until) return QuickAnswer::Nothing;
        int ready = 0;
        curl_multi_wait(m_multi, fds.data(), static_cast<unsigned>(fds.size()), 0, &ready);
        if (ready > 0) return QuickAnswer::SocketsReady;
    }
}

bool IoLoop::ProcessCommands() {
    m_commands->TakeAll(m_commandBatch);
    const bool any = !m_commandBatch.empty();
    for (auto& command : m_commandBatch) {
        switch (command.kind) {
            case IoCommand::Kind::StartHttp:
                StartHttp(command);
                break;
            case IoCommand::Kind::CancelHttp:
                if (HttpTransfer* transfer = FindTransfer(command.attempt)) RemoveTransfer(*transfer);
                break;
            case IoCommand::Kind::UploadData: {
                if (HttpTransfer* transfer = FindTransfer(command.attempt)) {
                    transfer->AddUpload(std::move(command.data), command.eof);
                }
                break;
            }
            case IoCommand::Kind::SendUdp:
                m_udp->Send(std::move(command));
                break;
            case IoCommand::Kind::Resolved:
                if (command.endpointKey.empty()) {
                    auto& entry = m_preResolved[command.host];
                    entry.refreshing = false;
                    entry.at = Clock::now();
                    if (command.ok) {
                        entry.addresses = command.addresses;
                    } else {
                        m_log.Diagnostic(NETLIB_LOG_WARN, "cannot pre-resolve " + command.host);
                    }
                } else {
                    m_udp->OnResolved(command);
                }
                break;
        }
    }
    m_commandBatch.clear();
    return any;
}

std::string IoLoop::ResolveEntryFor(const std::string& url) {
    if (m_preResolved.empty()) return {};
    const auto authority = ParseAuthority(url);
    if (!authority || authority->port == 0) return {};
    auto it = m_preResolved.find(authority->host);
    if (it == m_preResolved.end() || it->second.addresses.empty()) return {};
    std::string entry = "+" + authority->host + ":" + std::to_string(authority->port) + ":";
    for (std::size_t i = 0; i < it->second.addresses.size(); ++i) {
        if (i) entry.push_back(',');
        const std::string& a = it->second.addresses[i];
        entry += a.find(':') != std::string::npos ? "[" + a + "]" : a;
    }
    return entry;
}

void IoLoop::StartHttp(const IoCommand& command) {
    if (!command.http) return;
    // The most recently used handle set up for this kind of attempt keeps most of its options;
    // failing that the most recent one, which then starts over.
    std::unique_ptr<EasyHandle> easy;
    if (!m_idleEasy.empty()) {
        auto pick = m_idleEasy.end() - 1;
        for (auto it = m_idleEasy.rbegin(); it != m_idleEasy.rend(); ++it) {
            if ((*it)->Fits(*command.http)) {
                pick = std::next(it).base();
                break;
            }
        }
        easy = std::move(*pick);
        m_idleEasy.erase(pick);
    } else {
        easy = EasyHandle::Create();
    }
    std::unique_ptr<HttpTransfer> transfer;
    if (m_spareTransfers.empty()) {
        transfer = std::make_unique<HttpTransfer>(m_results);
    } else {
        transfer = std::move(m_spareTransfers.back());
        m_spareTransfers.pop_back();
    }
    transfer->Begin(command.attempt, command.http);
    std::string error = easy ? transfer->Setup(std::move(easy), ResolveEntryFor(command.http->url)) : "out of memory";
    if (error.empty() && curl_multi_add_handle(m_multi, transfer->Easy()) != CURLM_OK) error = "cannot add the transfer";
    if (!error.empty()) {
        transfer.reset();  // the handle goes with it
        IoResult& r = m_results.Stage(IoResult::Kind::HttpDone, command.attempt);
        r.code = CURLE_BAD_FUNCTION_ARGUMENT;
        r.text = error;
        return;
    }
    transfer->loopIndex = m_transfers.size();
    m_transfers.push_back(std::move(transfer));
    if (m_transfers.size() > m_keep) FollowInFlight();
}

void IoLoop::FollowInFlight() {
    // In steps of a quarter, so a rising burst changes the setting a few times, not per request.
    m_keep = std::max(m_transfers.size(), m_keep + m_keep / 4);
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, static_cast<long>(m_keep));
    m_idleEasy.reserve(m_keep);
    m_spareTransfers.reserve(m_keep);
}

HttpTransfer* IoLoop::FindTransfer(std::uint64_t attempt) {
    for (auto& transfer : m_transfers) {
        if (transfer->Attempt() == attempt) return transfer.get();
    }
    return nullptr;
}

void IoLoop::FinishTransfers() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        HttpTransfer* transfer = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
        const CURLcode code = msg->data.result;
        if (!transfer) continue;
        transfer->Complete(code);
        m_finished.push_back(transfer);
    }
}

void IoLoop::RetireFinished() {
    for (HttpTransfer* transfer : m_finished) RemoveTransfer(*transfer);
    m_finished.clear();
}

void IoLoop::RemoveTransfer(HttpTransfer& transfer) {
    const std::size_t index = transfer.loopIndex;
    if (index >= m_transfers.size() || m_transfers[index].get() != &transfer) return;
    curl_multi_remove_handle(m_multi, transfer.Easy());
    // Kept handles still point at the ended transfer (callback data, body); the next attempt
    // sets those again before curl runs it, unless they already point where they should.
    std::unique_ptr<EasyHandle> easy = transfer.ReleaseHandle();
    if (easy && m_idleEasy.size() < m_keep) m_idleEasy.push_back(std::move(easy));
    transfer.End();
    std::unique_ptr<HttpTransfer> owned = std::move(m_transfers[index]);
    if (index + 1 != m_transfers.size()) {
        m_transfers[index] = std::move(m_transfers.back());
        m_transfers[index]->loopIndex = index;
    }
    m_transfers.pop_back();
    if (m_spareTransfers.size() < m_keep) m_spareTransfers.push_back(std::move(owned));
}

void IoLoop::Housekeeping(Clock::time_point now) {
    const auto interval = std::chrono::milliseconds(std::max<std::uint32_t>(1, m_pollingMs.load()));
    if (now - m_lastHousekeeping < interval) return;
    m_lastHousekeeping = now;
    m_udp->CloseIdle(now);
    for (auto& [host, entry] : m_preResolved) {
        if (!entry.refreshing && now - entry.at > kPreResolveRefresh) {
            entry.refreshing = true;
            QueueResolve(m_tasks, m_commands, host, std::string());
        }
    }
}

}  // namespace netlib
