// The two queues between the main thread and the I/O thread, and the wake-up of the I/O thread.
//
// Both queues are a mutex around a vector that the consumer swaps out whole, so each side takes
// the lock once per batch. The I/O thread sleeps in poll(); Waker is an eventfd in that poll set.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/netlib/io_messages.h"

namespace netlib {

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

    // Any thread. With wake false the command waits for the next Wake (commands given inside
    // netlib_handle_response are handed over together when it returns).
    void Push(IoCommand&& command, bool wake);
    // Wakes the I/O thread, or spares the eventfd write while it is spinning for commands (it
    // then sees them without one).
    void Wake();
    // Always writes the eventfd: for news the spinner does not look for (paused transfers that
    // may resume).
    void WakeAlways() { m_waker.Wake(); }
    // I/O thread: brackets a short spin for commands. EndSpin returns whether commands arrived;
    // together with Wake it never leaves a command unseen and unwoken.
    void BeginSpin() { m_spinning.store(true); }
    bool EndSpin() {
        m_spinning.store(false);
        return m_hasItems.load();
    }
    // I/O thread.
    std::vector<IoCommand> TakeAll();
    bool HasCommands() const { return m_hasItems.load(); }
    void ConsumeWake() { m_waker.Consume(); }

private:
    Waker m_waker;
    alignas(64) std::mutex m_mutex;
    std::vector<IoCommand> m_items;
    alignas(64) std::atomic<bool> m_hasItems{false};
    alignas(64) std::atomic<bool> m_spinning{false};
};

// Results are staged by the I/O thread without a lock and published once per loop turn, so the
// main thread wakes once for everything a turn produced (status, headers, body and end of a small
// response arrive together).
class ResultQueue {
public:
    // I/O thread.
    void Push(IoResult&& result);
    // Appends body bytes for an attempt, joining them to the attempt's last staged chunk when that
    // is still waiting (fewer, larger deliveries for big downloads). Counts them as undelivered.
    void PushBody(std::uint64_t attempt, const std::uint8_t* data, std::size_t size,
                  const std::shared_ptr<FlowControl>& flow);
    // Hands the staged results to the main thread. Returns true when there were any.
    bool Publish();

    // Main thread.
    std::vector<IoResult> TakeAll();
    bool Empty() const;
    // Returns true when a result is queued, waiting at most `timeout`. Spins for a few tens of
    // microseconds before sleeping: results often follow each other that closely, and a sleeping
    // main thread costs the I/O thread a futex wake per batch.
    bool Wait(std::chrono::milliseconds timeout);
    // Called for every body result the main thread consumed (delivered or dropped); needs no queue.
    static void Consumed(const IoResult& body);

    const std::shared_ptr<std::atomic<std::int64_t>>& Total() const { return m_undelivered; }
    std::int64_t UndeliveredBytes() const { return m_undelivered->load(); }
    bool AnyPaused() const { return m_paused.load() > 0; }
    std::atomic<int>& PausedCount() { return m_paused; }

private:
    static constexpr std::size_t kJoinLimit = 256 * 1024;

    // The staging area is written on every result; the flag is polled by a pumping main thread.
    // Separate cache lines keep the two from slowing each other down.
    alignas(64) std::vector<IoResult> m_staged;  // I/O thread only
    alignas(64) std::atomic<bool> m_published{false};
    alignas(64) mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<IoResult> m_items;
    std::shared_ptr<std::atomic<std::int64_t>> m_undelivered = std::make_shared<std::atomic<std::int64_t>>(0);
    std::atomic<int> m_paused{0};
};

}  // namespace netlib
