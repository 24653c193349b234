/*
 * Stresses a worker pool through ParallelFor and Queue, with and without worker threads, and
 * checks that work is neither lost nor repeated. Chunk bodies run concurrently, so they record
 * what they did in atomics, and the test thread reads those after ParallelFor has returned. Calls
 * that could hang go through WithinDeadline, which turns a deadlock into an aborted run. Queued
 * items have no such blocking call, so their tests wait on a condition variable or let the pool's
 * destructor drain the queue.
 */
#include "platform/engine/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/log.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

// Runs `fn` on its own thread and fails (aborting: a deadlocked pool cannot be cleaned up) if it
// has not finished well within a loaded CI machine's budget.
template <class Fn>
void WithinDeadline(Fn fn) {
    auto done = std::async(std::launch::async, fn);
    if (done.wait_for(120s) != std::future_status::ready) {
        ADD_FAILURE() << "worker pool deadlocked";
        // The future from std::async blocks in its destructor until the thread ends, so returning
        // from here would hang as well.
        std::abort();
    }
    // Rethrows on the test thread whatever fn threw.
    done.get();
}

struct CoverCase {
    unsigned workers;
    std::size_t count;
    std::size_t minChunk;
};

class WorkerPoolCoverTest : public ::testing::TestWithParam<CoverCase> {};

// Counts hits per index, so a gap shows as 0 and overlapping chunks as 2.
TEST_P(WorkerPoolCoverTest, EveryIndexRunsExactlyOnce) {
    const CoverCase c = GetParam();
    WorkerPool pool(c.workers);
    // Sized once at construction, because atomics can be neither copied nor moved and the vector
    // could not grow.
    std::vector<std::atomic<int>> hits(c.count);
    std::atomic<int> calls{0};
    WithinDeadline([&] {
        pool.ParallelFor(c.count, c.minChunk, [&](std::size_t begin, std::size_t end) {
            // A failed ASSERT leaves just this lambda. The chunk's indices then stay at 0 and the
            // loop after the call reports them too.
            ASSERT_LT(begin, end);
            ASSERT_LE(end, c.count);
            // The chunk that reaches the end may be shorter than minChunk. With count 50 and
            // minChunk 1000000, the chunk starting at 0 must therefore end at 50.
            if (c.minChunk > 0 && end != c.count) {
                ASSERT_GE(end - begin, c.minChunk);
            }
            calls.fetch_add(1);
            for (std::size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
        });
    });
    for (std::size_t i = 0; i < c.count; ++i) {
        ASSERT_EQ(hits[i].load(), 1) << "index " << i;
    }
    if (c.count == 0) {
        EXPECT_EQ(calls.load(), 0);
    }
}

// Covers no workers, an empty range, a minChunk of 0, a minChunk above the count, and counts that
// do not divide evenly: 10007 is 625 * 16 + 7.
INSTANTIATE_TEST_SUITE_P(Ranges, WorkerPoolCoverTest,
                         ::testing::Values(CoverCase{0, 0, 1}, CoverCase{3, 0, 1}, CoverCase{0, 1, 1},
                                           CoverCase{0, 1000, 7}, CoverCase{1, 1, 1}, CoverCase{1, 999, 0},
                                           CoverCase{3, 7, 1}, CoverCase{3, 10007, 16},
                                           CoverCase{4, 100003, 1}, CoverCase{4, 50, 1000000},
                                           CoverCase{8, 64, 1}));

TEST(WorkerPoolTest, FirstExceptionIsRethrownAfterTheOtherChunksFinished) {
    WorkerPool pool(3);
    constexpr std::size_t COUNT = 4000;
    std::vector<std::atomic<int>> hits(COUNT);
    std::atomic<int> running{0};
    // A plain bool is enough: it is written on the deadline thread and read after done.get() has
    // synchronised with it.
    bool threw = false;
    WithinDeadline([&] {
        try {
            pool.ParallelFor(COUNT, 10, [&](std::size_t begin, std::size_t end) {
                running.fetch_add(1);
                for (std::size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
                // Decremented before the throw, so the failing chunk does not count itself as
                // still running.
                running.fetch_sub(1);
                // Index 1234 lies in exactly one chunk, so there is one exception. Its hits are
                // already recorded, which lets the final loop expect 1 everywhere.
                if (begin <= 1234 && 1234 < end) throw std::runtime_error("chunk 1234 failed");
            });
        } catch (const std::runtime_error& e) {
            threw = true;
            EXPECT_STREQ(e.what(), "chunk 1234 failed");
        }
    });
    EXPECT_TRUE(threw);
    EXPECT_EQ(running.load(), 0) << "no chunk may still run when the exception arrives";
    for (std::size_t i = 0; i < COUNT; ++i) ASSERT_EQ(hits[i].load(), 1) << "index " << i;
}

TEST(WorkerPoolTest, NestedParallelForInsideChunksAndWorkItemsCompletes) {
    // Two workers, eight outer chunks each running an inner loop: every thread ends up waiting on
    // inner work at some point, which only terminates because waiters run chunks themselves.
    WorkerPool pool(2);
    constexpr std::size_t OUTER = 8, INNER = 500;
    std::vector<std::atomic<int>> hits(OUTER * INNER);
    WithinDeadline([&] {
        pool.ParallelFor(OUTER, 1, [&](std::size_t ob, std::size_t oe) {
            for (std::size_t o = ob; o < oe; ++o) {
                pool.ParallelFor(INNER, 1, [&](std::size_t ib, std::size_t ie) {
                    // Each outer index owns a block of 500 slots: o = 3, i = 20 lands on 1520.
                    for (std::size_t i = ib; i < ie; ++i) hits[o * INNER + i].fetch_add(1);
                });
            }
        });
    });
    for (std::size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << "index " << i;

    // The same from work items that occupy every worker.
    std::mutex m;
    std::condition_variable cv;
    int finished = 0;
    std::atomic<long> sum{0};
    for (int item = 0; item < 4; ++item) {
        pool.Queue([&] {
            pool.ParallelFor(1000, 1, [&](std::size_t b, std::size_t e) {
                for (std::size_t i = b; i < e; ++i) sum.fetch_add(static_cast<long>(i));
            });
            std::lock_guard lock(m);
            ++finished;
            // Notifying with m held means the waiter cannot see finished == 4, return and destroy
            // cv before this call is done.
            cv.notify_all();
        });
    }
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 120s, [&] { return finished == 4; }));
    // Each item adds 0 + 1 + ... + 999 = 499500, so four give 1998000.
    EXPECT_EQ(sum.load(), 4L * (999L * 1000L / 2));
}

TEST(WorkerPoolTest, QueuedItemsRunAndAFaultyItemIsLoggedWithoutStoppingThePool) {
    Log::ResetForTests();
    std::mutex logMutex;
    std::vector<std::string> logged;
    Log::SetSink([&](LogType type, std::string_view line) {
        std::lock_guard lock(logMutex);
        // Keeps just exception entries, so other log lines cannot upset the count of one below.
        if (type == LogType::Exception) logged.emplace_back(line);
    });
    std::atomic<int> ran{0};
    {
        WorkerPool pool(2);
        pool.Queue([] { throw std::runtime_error("item failed"); });
        for (int i = 0; i < 100; ++i) pool.Queue([&] { ran.fetch_add(1); });
    }  // the destructor finishes queued work before joining
    EXPECT_EQ(ran.load(), 100);
    {
        std::lock_guard lock(logMutex);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("item failed"), std::string::npos) << logged[0];
    }
    Log::ResetForTests();
}

TEST(WorkerPoolTest, PoolWithoutWorkersRunsEverythingOnTheCaller) {
    WorkerPool pool(0);
    EXPECT_EQ(pool.WorkerCount(), 0u);
    const auto caller = std::this_thread::get_id();
    // Needs no synchronisation, because without workers Queue runs the item before it returns.
    std::thread::id ranOn;
    pool.Queue([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, caller);
    std::vector<std::thread::id> chunkThreads;
    // Sums chunk lengths, since the number of chunks is left open.
    std::size_t covered = 0;
    pool.ParallelFor(10, 2, [&](std::size_t b, std::size_t e) {
        chunkThreads.push_back(std::this_thread::get_id());
        covered += e - b;
    });
    EXPECT_EQ(covered, 10u);
    ASSERT_FALSE(chunkThreads.empty());
    for (auto id : chunkThreads) EXPECT_EQ(id, caller);
}

TEST(WorkerPoolTest, SharedPoolHasAtLeastOneWorker) {
    WorkerPool& shared = WorkerPool::Shared();
    EXPECT_GE(shared.WorkerCount(), 1u);
    // Repeated calls must return the same instance.
    EXPECT_EQ(&shared, &WorkerPool::Shared());
    std::atomic<std::size_t> total{0};
    shared.ParallelFor(100, 1, [&](std::size_t b, std::size_t e) { total.fetch_add(e - b); });
    EXPECT_EQ(total.load(), 100u);
}

}  // namespace
}  // namespace engine
