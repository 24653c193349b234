// The engine's shared pool of worker threads (its "job system").
//
// Work items run on worker threads; they must not touch engine objects. A continuation that needs
// the main thread goes through MainThread::Post. ParallelFor splits an index range into chunks and
// blocks the caller until every chunk has run (the caller runs chunks too, so it also works with a
// pool of zero workers and from inside a work item).
#pragma once

#include <cstddef>
#include <functional>

namespace engine {

class WorkerPool {
public:
    // The process-wide pool, started on first use with hardware_concurrency()-1 workers (at least 1).
    static WorkerPool& Shared();

    explicit WorkerPool(unsigned workers);
    ~WorkerPool();  // finishes queued work, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned WorkerCount() const;

    // Thread-safe. An item that throws is logged; the pool goes on.
    void Queue(std::function<void()> work);

    // Calls body(begin, end) over [0, count) in chunks of at least minChunk indices, in parallel.
    // Returns when all chunks are done. If a chunk throws, the first exception is rethrown here
    // after the others finished.
    void ParallelFor(std::size_t count, std::size_t minChunk,
                     const std::function<void(std::size_t begin, std::size_t end)>& body);

private:
    struct Impl;
    Impl* m_impl;
};

}  // namespace engine
