#include "platform/engine/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/log.h"

namespace engine {

struct WorkerPool::Impl {
    std::mutex mutex;  // guards queue and stopping
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::vector<std::thread> threads;

    void RunWorker() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty()) return;  // stopping and drained
                work = std::move(queue.front());
                queue.pop_front();
            }
            RunGuarded(work);
        }
    }

    static void RunGuarded(const std::function<void()>& work) {
        try {
            work();
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
};

namespace {

// One ParallelFor call. Shared with the helper items it queued, which may start after the call
// returned (they then find no chunk left and do nothing), hence the shared ownership.
struct ParallelState {
    std::size_t count = 0;
    std::size_t chunkSize = 1;
    std::size_t chunks = 0;
    const std::function<void(std::size_t, std::size_t)>* body = nullptr;
    std::atomic<std::size_t> nextChunk{0};

    std::mutex mutex;  // guards finished and error
    std::condition_variable allDone;
    std::size_t finished = 0;
    std::exception_ptr error;

    // Runs chunks until none is left to take. The body pointer is only read for a chunk taken
    // before the last one finished, so it never outlives the caller's frame.
    void RunChunks() {
        for (;;) {
            const std::size_t chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunks) return;
            const std::size_t begin = chunk * chunkSize;
            const std::size_t end = std::min(count, begin + chunkSize);
            std::exception_ptr failure;
            try {
                (*body)(begin, end);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (failure && !error) error = failure;
            if (++finished == chunks) allDone.notify_all();
        }
    }
};

}  // namespace

WorkerPool& WorkerPool::Shared() {
    static WorkerPool pool([] {
        const unsigned hardware = std::thread::hardware_concurrency();
        return hardware > 1 ? hardware - 1 : 1u;
    }());
    return pool;
}

WorkerPool::WorkerPool(unsigned workers) : m_impl(new Impl()) {
    m_impl->threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        m_impl->threads.emplace_back([impl = m_impl] { impl->RunWorker(); });
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    for (auto& t : m_impl->threads) t.join();
    delete m_impl;
}

unsigned WorkerPool::WorkerCount() const { return static_cast<unsigned>(m_impl->threads.size()); }

void WorkerPool::Queue(std::function<void()> work) {
    if (!work) return;
    if (m_impl->threads.empty()) {
        // Nothing would ever run it: a pool without workers runs items on the caller's thread.
        Impl::RunGuarded(work);
        return;
    }
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->queue.push_back(std::move(work));
    }
    m_impl->wake.notify_one();
}

void WorkerPool::ParallelFor(std::size_t count, std::size_t minChunk,
                             const std::function<void(std::size_t begin, std::size_t end)>& body) {
    if (count == 0 || !body) return;
    const std::size_t workers = m_impl->threads.size();
    // A few chunks per thread evens out uneven chunk costs without much queueing overhead.
    const std::size_t targetChunks = (workers + 1) * 4;
    const std::size_t chunkSize = std::max<std::size_t>({minChunk, 1, (count + targetChunks - 1) / targetChunks});

    auto state = std::make_shared<ParallelState>();
    state->count = count;
    state->chunkSize = chunkSize;
    state->chunks = (count + chunkSize - 1) / chunkSize;
    state->body = &body;

    const std::size_t helpers = std::min(workers, state->chunks - 1);
    for (std::size_t i = 0; i < helpers; ++i) {
        Queue([state] { state->RunChunks(); });
    }
    // The caller works too, so a nested call from inside a work item always makes progress: it only
    // ever waits for chunks that other threads are already running.
    state->RunChunks();
    std::exception_ptr error;
    {
        std::unique_lock lock(state->mutex);
        state->allDone.wait(lock, [&] { return state->finished == state->chunks; });
        // Taken out of the shared state, so the exception is released on this thread: a helper item
        // may drop the last reference to the state after this call returned.
        error = std::move(state->error);
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace engine
