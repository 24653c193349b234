// The two queues between the main thread and the I/O thread, and the wake-up of the I/O thread.
//
// Both queues are a mutex around a vector that the consumer swaps out whole, so each side takes
// the lock once per batch. The consumer hands back its emptied vector in the swap, so the two
// vectors keep their storage and a steady exchange allocates no queue memory. The I/O thread
// sleeps in poll(); Waker is an eventfd in that poll set.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/netlib/io_messages.h"

namespace netlib {

// One step of a short spin on an atomic flag: a few CPU pauses, so the other thread's store is seen
// within a fraction of a microsecond (a yield alone costs a system call per look), and every so
// often a yield, so that a thread sharing this CPU still gets to run. Returns true on the steps
// that yielded: a spinner's cue for its less frequent, costlier checks.
class SpinStep {
public:
    bool operator()() {
        if (++m_count % 16 == 0) {
            std::this_thread::yield();
            return true;
        }
        for (int i = 0; i < 8; ++i) Relax();
        return false;
    }

private:
    static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
        asm volatile("yield");
#else
        std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
    }
    unsigned m_count = 0;
};

class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // Any thread. Several wakes before the I/O thread runs cost one write.
    void Wake();
    // I/O thread, when poll reported the fd readable.
    void Consume();

private:
    int m_fd = -1;
    std::atomic<bool> m_pending{false};
};

class CommandQueue {
public:
    CommandQueue();
    bool Valid() const { return m_waker.Valid(); }
    int WakeFd() const { return m_waker.Fd(); }

    // Any thread. With wake false the command waits for the next Wake.
    void Push(IoCommand&& command, bool wake);
    // Main thread: hands over a whole batch under one lock and empties `commands` (its storage
    // stays with the caller). The I/O thread then sees the batch at once, not its first command
    // while the rest are still being made.
    void PushAll(std::vector<IoCommand>& commands);
    // Wakes the I/O thread, or spares the eventfd write while it is awake (it looks at the queue
    // before it sleeps, so it sees the commands without one).
    void Wake();
    // Always writes the eventfd: for news the I/O thread does not look for before it sleeps
    // (paused transfers that may resume).
    void WakeAlways() { m_waker.Wake(); }
    // I/O thread: Awake while it runs, GoingToSleep just before it sleeps in poll; the latter
    // returns whether commands are waiting (then it must not sleep). Together with Wake this never
    // leaves a command unseen and unwoken.
    void Awake() { m_awake.store(true); }
    bool GoingToSleep() {
        m_awake.store(false);
        return m_hasItems.load();
    }
    // I/O thread: replaces `out` (cleared first) with the queued commands.
    void TakeAll(std::vector<IoCommand>& out);
    bool HasCommands() const { return m_hasItems.load(); }
    void ConsumeWake() { m_waker.Consume(); }

private:
    Waker m_waker;
    alignas(64) std::mutex m_mutex;
    std::vector<IoCommand> m_items;
    alignas(64) std::atomic<bool> m_hasItems{false};
    alignas(64) std::atomic<bool> m_awake{false};
};

// Results are staged by the I/O thread without a lock and published once per loop turn, so the
// main thread wakes once for everything a turn produced (status, headers, body and end of a small
// response arrive together).
//
// Result objects circulate: the main thread hands the ones it has delivered back with its next
// take, and the I/O thread fills them again, keeping their buffers. So the bytes of a response
// are allocated and freed on the I/O thread, the main thread frees only what it allocated (the
// attempt's options come back with HttpDone), and neither thread waits on the other's
// allocator lock.
class ResultQueue {
public:
    // I/O thread: a cleared result of this kind, staged for the next Publish. Valid until the
    // next Stage, PushBody or Publish.
    IoResult& Stage(IoResult::Kind kind, std::uint64_t attempt);
    // I/O thread: stages a result built elsewhere (rare results: errors).
    void Push(IoResult&& result);
    // Appends body bytes for an attempt, joining them to the attempt's last staged result when
    // that is its start or a body chunk still waiting (fewer, larger deliveries for big downloads).
    // Counts them as undelivered.
    void PushBody(std::uint64_t attempt, const std::uint8_t* data, std::size_t size,
                  const std::shared_ptr<FlowControl>& flow);
    // I/O thread: the result for an attempt's end. A successful end (`mergeable`) joins the
    // attempt's start when that is the last staged result; otherwise a new HttpDone.
    IoResult& StageDone(std::uint64_t attempt, bool mergeable);
    // Hands the staged results to the main thread. Returns true when there were any.
    bool Publish();

    // Main thread: `out` holds the results of the previous take, all delivered; they go back for
    // reuse and `out` receives the newly published results (or stays empty).
    void TakeAll(std::vector<IoResult>& out);
    bool Empty() const;
    // Returns true when a result is queued, waiting at most `timeout`. Spins for up to a
    // millisecond before sleeping: loopback and LAN answers, and the next batch of a busy
    // exchange, come within that, and a sleeping main thread costs the I/O thread a futex wake
    // per batch and itself a wake-up delay. After a few spins in a row that no answer ended (a
    // far server), it sleeps at once, until an answer comes as quickly again.
    bool Wait(std::chrono::milliseconds timeout);
    // Called for every result the main thread consumed (delivered or dropped); counts the body bytes
    // it carried as delivered. Needs no queue.
    static void Consumed(const IoResult& body);

    // Datagrams waiting for the main thread are bounded, so a flood while the main thread is slow
    // costs at most this much memory; beyond it the I/O thread drops and counts them.
    static constexpr std::int64_t kMaxQueuedDatagrams = 4096;
    static constexpr std::int64_t kMaxQueuedDatagramBytes = 4 * 1024 * 1024;
    // I/O thread: whether a datagram of `bytes` may be queued; a refused one is counted as dropped.
    bool AdmitDatagram(std::size_t bytes);
    // Main thread: a datagram of `bytes` was taken off the queue.
    void DatagramConsumed(std::size_t bytes);
    // Any thread: datagrams dropped so far because the queue was full.
    std::uint64_t DroppedDatagrams() const { return m_droppedDatagrams.load(); }

    const std::shared_ptr<std::atomic<std::int64_t>>& Total() const { return m_undelivered; }
    std::int64_t UndeliveredBytes() const { return m_undelivered->load(); }
    bool AnyPaused() const { return m_paused.load() > 0; }
    std::atomic<int>& PausedCount() { return m_paused; }

private:
    static constexpr std::size_t kJoinLimit = 256 * 1024;
    // Bounds of what idle result objects keep: their count, and the buffers each may keep.
    static constexpr std::size_t kSpareLimit = 64;
    static constexpr std::size_t kSpareBytes = 16 * 1024;

    // The staging area is written on every result; the flag is polled by a pumping main thread.
    // Separate cache lines keep the two from slowing each other down.
    alignas(64) std::vector<IoResult> m_staged;  // I/O thread only
    std::vector<IoResult> m_spare;               // I/O thread only: delivered results to refill
    alignas(64) std::atomic<bool> m_published{false};
    alignas(64) mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<IoResult> m_items;
    std::vector<IoResult> m_returned;  // delivered results on their way back to the I/O thread
    alignas(64) std::vector<IoResult> m_delivered;  // main thread only: waiting to go back
    int m_unansweredSpins = 0;                      // main thread only: see Wait
    std::shared_ptr<std::atomic<std::int64_t>> m_undelivered = std::make_shared<std::atomic<std::int64_t>>(0);
    std::atomic<int> m_paused{0};
    alignas(64) std::atomic<std::int64_t> m_queuedDatagrams{0};
    std::atomic<std::int64_t> m_queuedDatagramBytes{0};
    std::atomic<std::uint64_t> m_droppedDatagrams{0};
};

}  // namespace netlib
