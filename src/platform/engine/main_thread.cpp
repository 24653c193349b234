/*
 * Hands work to the main thread through a mutex-guarded queue, beside an atomic holding the
 * adopted thread's id. Post appends to pending under the lock. RunPosted swaps that batch into
 * running and calls it unlocked, so a callback can Post again without deadlocking.
 */
#include "platform/engine/main_thread.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/log.h"

namespace engine {
namespace {

struct PostQueue {
    std::mutex mutex;
    std::vector<std::function<void()>> pending;
    std::vector<std::function<void()>> running;  // kept to reuse its capacity frame after frame
};

PostQueue& Queue() {
    static PostQueue queue;
    return queue;
}

std::atomic<std::thread::id> g_mainThread{};

}  // namespace

void MainThread::Adopt() { g_mainThread.store(std::this_thread::get_id()); }

bool MainThread::IsCurrent() { return g_mainThread.load() == std::this_thread::get_id(); }

void MainThread::Post(std::function<void()> work) {
    if (!work) return;
    PostQueue& q = Queue();
    std::lock_guard lock(q.mutex);
    q.pending.push_back(std::move(work));
}

int MainThread::RunPosted() {
    PostQueue& q = Queue();
    {
        std::lock_guard lock(q.mutex);
        if (q.pending.empty()) return 0;
        // The last call left running empty, so pending comes out empty. From here running is used
        // unlocked, which needs a single draining thread.
        q.running.swap(q.pending);
    }
    int ran = 0;
    for (auto& work : q.running) {
        try {
            work();
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        ++ran;
    }
    q.running.clear();
    return ran;
}

void MainThread::ResetForTests() {
    PostQueue& q = Queue();
    // Destroyed after the lock is released, so destructors of captured objects may call Post.
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(q.mutex);
        dropped.swap(q.pending);
    }
    g_mainThread.store(std::thread::id{});
}

}  // namespace engine
