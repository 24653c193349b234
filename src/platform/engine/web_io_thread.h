// The web I/O thread: runs every engine web request's transfer on libcurl's multi interface, so
// that downloads move on between frames and a frame never pays for a transfer's bytes.
//
// Cross-thread traffic goes through three queues under one lock: transfers to start (main → I/O),
// transfers that ended, in the order they ended (I/O → main, drained by WebRequests::Pump), and
// certificate checks waiting for the main thread (a request's own check runs on the main thread;
// the handshake waits for it). Aborts travel as the transfer's atomic flag plus a wake-up.
//
// Request queues: transfers naming a queue run at most its slot count at once, in the order they
// were sent; the next starts on this thread the moment one ends.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/engine/web_transfer.h"

namespace engine::webdetail {

class IoThread {
public:
    IoThread();
    // Stops the thread; every transfer still running leaves the multi handle (none completes).
    ~IoThread();
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    // The running instance (null when none); started by Start().
    static IoThread* Current();
    static IoThread& Started();
    // Stops and forgets the running instance, which releases libcurl's connections and sessions.
    static void Shutdown();

    // Main thread.
    void Start(std::shared_ptr<Transfer> transfer);
    // After setting a transfer's aborted flag: the I/O thread looks for aborted transfers.
    void NoteAbort();
    void TakeFinished(std::vector<std::shared_ptr<Transfer>>& out);
    // Runs `judge` for every certificate check waiting for the main thread.
    void AnswerChecks(const std::function<bool(Transfer&, const CertificateChain&)>& judge);
    // Waits up to timeoutMs for a finished transfer or a waiting check; true when there is one.
    bool WaitForResults(int timeoutMs);

    // I/O thread (inside libcurl's TLS handshake): blocks until the main thread has judged the
    // chain; false when the thread stops or the transfer is aborted meanwhile.
    bool Check(Transfer& transfer, CertificateChain chain);

private:
    struct PendingCheck {
        Transfer* transfer;
        CertificateChain chain;
        bool answered = false;
        bool accepted = false;
    };
    struct Queue {
        int active = 0;
        std::deque<std::shared_ptr<Transfer>> waiting;
    };

    void Run();
    void Admit(std::shared_ptr<Transfer> transfer);
    void Launch(std::shared_ptr<Transfer> transfer);
    void End(Transfer& transfer, std::vector<std::shared_ptr<Transfer>>& ended);
    void DropAborted(std::vector<std::shared_ptr<Transfer>>& ended);
    // A transfer whose request has a body step (WebRequestOptions::onBodyOffMainThread) and ended
    // in a success: it reaches the finished queue once the step has run on a worker.
    static bool WantsBodyStep(const Transfer& t);
    void RunBodyStep(std::shared_ptr<Transfer> transfer);  // with m_lock held

    CURLM* m_multi = nullptr;
    std::mutex m_lock;
    std::condition_variable m_resultsReady;
    std::condition_variable m_checkAnswered;
    std::vector<std::shared_ptr<Transfer>> m_incoming;
    std::vector<std::shared_ptr<Transfer>> m_finished;
    std::vector<PendingCheck*> m_checks;
    bool m_stopping = false;
    int m_bodySteps = 0;  // body steps running on workers (guarded by m_lock)
    std::atomic<bool> m_abortsNoted{false};
    // I/O thread only.
    std::vector<std::shared_ptr<Transfer>> m_running;
    std::unordered_map<std::string, Queue> m_queues;
    std::thread m_thread;
};

}  // namespace engine::webdetail
