#include "platform/engine/web_io_thread.h"

#include "platform/engine/worker_pool.h"

#include <algorithm>
#include <chrono>

namespace engine::webdetail {
namespace {
std::unique_ptr<IoThread>& Instance() {
    static std::unique_ptr<IoThread> instance;
    return instance;
}
}  // namespace

IoThread::IoThread() : m_multi(curl_multi_init()) {
    m_thread = std::thread([this] { Run(); });
}

IoThread::~IoThread() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_checkAnswered.notify_all();
    if (m_multi) curl_multi_wakeup(m_multi);
    if (m_thread.joinable()) m_thread.join();
    {
        // Body steps still on workers hand their transfer to this object when they end.
        std::unique_lock lock(m_lock);
        m_resultsReady.wait(lock, [this] { return m_bodySteps == 0; });
    }
    for (auto& t : m_running)
        if (t->inMulti) curl_multi_remove_handle(m_multi, t->easy), t->inMulti = false;
    m_running.clear();
    m_queues.clear();
    m_incoming.clear();
    if (m_multi) curl_multi_cleanup(m_multi);
}

IoThread* IoThread::Current() { return Instance().get(); }

IoThread& IoThread::Started() {
    if (!Instance()) Instance() = std::make_unique<IoThread>();
    return *Instance();
}

void IoThread::Shutdown() { Instance().reset(); }

void IoThread::Start(std::shared_ptr<Transfer> transfer) {
    transfer->io = this;
    {
        std::lock_guard lock(m_lock);
        m_incoming.push_back(std::move(transfer));
    }
    if (m_multi) curl_multi_wakeup(m_multi);
}

void IoThread::NoteAbort() {
    m_abortsNoted.store(true);
    if (m_multi) curl_multi_wakeup(m_multi);
}

void IoThread::TakeFinished(std::vector<std::shared_ptr<Transfer>>& out) {
    std::lock_guard lock(m_lock);
    out.swap(m_finished);
    m_finished.clear();
}

void IoThread::AnswerChecks(const std::function<bool(Transfer&, const CertificateChain&)>& judge) {
    std::vector<PendingCheck*> checks;
    {
        std::lock_guard lock(m_lock);
        if (m_checks.empty()) return;
        checks.swap(m_checks);
    }
    // Judged without the lock: a check may take its time, and the I/O thread only waits for it.
    std::vector<bool> verdicts;
    for (PendingCheck* c : checks) verdicts.push_back(judge(*c->transfer, c->chain));
    {
        std::lock_guard lock(m_lock);
        for (std::size_t i = 0; i < checks.size(); ++i) {
            checks[i]->accepted = verdicts[i];
            checks[i]->answered = true;
        }
    }
    m_checkAnswered.notify_all();
}

bool IoThread::WaitForResults(int timeoutMs) {
    std::unique_lock lock(m_lock);
    return m_resultsReady.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                   [this] { return !m_finished.empty() || !m_checks.empty(); });
}

bool IoThread::Check(Transfer& transfer, CertificateChain chain) {
    PendingCheck check{&transfer, std::move(chain)};
    std::unique_lock lock(m_lock);
    if (m_stopping) return false;
    m_checks.push_back(&check);
    m_resultsReady.notify_all();
    // The main thread answers in its next Pump; an abort or a stop releases the handshake sooner
    // (Abort wakes the multi, not this wait, so look again every few milliseconds).
    while (!check.answered && !m_stopping && !transfer.aborted.load())
        m_checkAnswered.wait_for(lock, std::chrono::milliseconds(5));
    if (!check.answered) std::erase(m_checks, &check);
    return check.answered && check.accepted;
}

void IoThread::Run() {
    std::vector<std::shared_ptr<Transfer>> incoming;
    std::vector<std::shared_ptr<Transfer>> ended;
    for (;;) {
        {
            std::lock_guard lock(m_lock);
            if (m_stopping) return;
            incoming.swap(m_incoming);
        }
        for (auto& t : incoming) Admit(std::move(t));
        incoming.clear();
        if (m_abortsNoted.exchange(false)) DropAborted(ended);

        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            void* data = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &data);
            auto* t = static_cast<Transfer*>(data);
            t->code = message->data.result;
            long status = 0;
            if (curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) t->status = status;
            End(*t, ended);
        }
        if (!ended.empty()) {
            {
                std::lock_guard lock(m_lock);
                for (auto& t : ended) {
                    if (WantsBodyStep(*t)) {
                        RunBodyStep(std::move(t));
                        continue;
                    }
                    m_finished.push_back(std::move(t));
                }
            }
            ended.clear();
            m_resultsReady.notify_all();
        }
        // Sleeps until a socket or timer of libcurl is due, or Start/Wake/the destructor wakes it.
        curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    }
}

bool IoThread::WantsBodyStep(const Transfer& t) {
    return t.onBody && t.code == CURLE_OK && t.status < 400 && !t.aborted.load();
}

void IoThread::RunBodyStep(std::shared_ptr<Transfer> transfer) {
    // Called with m_lock held. The step runs on the worker pool, then the transfer joins the
    // finished ones; the destructor waits for steps still running.
    ++m_bodySteps;
    WorkerPool::Shared().Queue([this, transfer = std::move(transfer)]() mutable {
        try {
            transfer->onBody(transfer->body);
        } catch (...) {
            // The step reports through the state it shares with the completion; the request
            // completes either way.
        }
        // Notified under the lock: the destructor may end this object the moment it sees the
        // count at 0.
        std::lock_guard lock(m_lock);
        m_finished.push_back(std::move(transfer));
        --m_bodySteps;
        m_resultsReady.notify_all();
    });
}

void IoThread::Admit(std::shared_ptr<Transfer> transfer) {
    if (transfer->aborted.load()) {
        std::lock_guard lock(m_lock);
        m_finished.push_back(std::move(transfer));
        return;
    }
    if (!transfer->queue.empty()) {
        Queue& q = m_queues[transfer->queue];
        if (q.active >= std::max(1, transfer->queueSlots)) {
            q.waiting.push_back(std::move(transfer));
            return;
        }
        ++q.active;
    }
    Launch(std::move(transfer));
}

void IoThread::Launch(std::shared_ptr<Transfer> transfer) {
    if (curl_multi_add_handle(m_multi, transfer->easy) != CURLM_OK) {
        transfer->code = CURLE_FAILED_INIT;
        std::vector<std::shared_ptr<Transfer>> ended;
        transfer->runningIndex = m_running.size();
        m_running.push_back(transfer);
        End(*transfer, ended);
        std::lock_guard lock(m_lock);
        for (auto& t : ended) m_finished.push_back(std::move(t));
        return;
    }
    transfer->inMulti = true;
    transfer->runningIndex = m_running.size();
    m_running.push_back(std::move(transfer));
}

void IoThread::End(Transfer& transfer, std::vector<std::shared_ptr<Transfer>>& ended) {
    if (transfer.inMulti) {
        curl_multi_remove_handle(m_multi, transfer.easy);
        transfer.inMulti = false;
    }
    // Out of the running list in O(1): the last one takes its place.
    const std::size_t index = transfer.runningIndex;
    std::shared_ptr<Transfer> owned = std::move(m_running[index]);
    if (index + 1 != m_running.size()) {
        m_running[index] = std::move(m_running.back());
        m_running[index]->runningIndex = index;
    }
    m_running.pop_back();
    const std::string queueName = owned->queue;
    ended.push_back(std::move(owned));
    if (queueName.empty()) return;
    auto q = m_queues.find(queueName);
    if (q == m_queues.end()) return;
    --q->second.active;
    // The next waiting one starts now, not in a later frame; aborted ones are passed over.
    while (!q->second.waiting.empty()) {
        std::shared_ptr<Transfer> next = std::move(q->second.waiting.front());
        q->second.waiting.pop_front();
        if (next->aborted.load()) {
            ended.push_back(std::move(next));
            continue;
        }
        ++q->second.active;
        Launch(std::move(next));
        break;
    }
}

void IoThread::DropAborted(std::vector<std::shared_ptr<Transfer>>& ended) {
    for (std::size_t i = 0; i < m_running.size();) {
        if (m_running[i]->aborted.load()) {
            m_running[i]->code = CURLE_ABORTED_BY_CALLBACK;
            End(*m_running[i], ended);  // the last one moved to i: look at i again
        } else {
            ++i;
        }
    }
}

}  // namespace engine::webdetail
