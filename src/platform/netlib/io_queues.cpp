#include "platform/netlib/io_queues.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace netlib {

namespace {

template <typename T>
void MoveAppend(std::vector<T>& to, std::vector<T>& from) {
    if (to.empty()) {
        to.swap(from);
    } else {
        for (auto& item : from) to.push_back(std::move(item));
    }
    from.clear();
}

}  // namespace

Waker::Waker() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Waker::~Waker() {
    if (m_fd >= 0) ::close(m_fd);
}

void Waker::Wake() {
    if (m_fd < 0 || m_pending.exchange(true)) return;
    const std::uint64_t one = 1;
    ssize_t n;
    do {
        n = ::write(m_fd, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
}

void Waker::Consume() {
    std::uint64_t value;
    ssize_t n;
    do {
        n = ::read(m_fd, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    // Cleared after the read and before the consumer takes the commands: a command pushed after
    // the take finds the flag clear and writes again.
    m_pending.store(false);
}

CommandQueue::CommandQueue() = default;

// The flag is raised after the unlock, so a spinning I/O thread that sees it does not find the
// lock still held. A take between the unlock and the raise leaves the flag up over an empty
// queue, which costs one empty take.
void CommandQueue::Push(IoCommand&& command, bool wake) {
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(command));
    }
    m_hasItems.store(true);
    if (wake) Wake();
}

void CommandQueue::PushAll(std::vector<IoCommand>& commands) {
    if (commands.empty()) return;
    {
        std::lock_guard lock(m_mutex);
        MoveAppend(m_items, commands);
    }
    m_hasItems.store(true);
}

void CommandQueue::Wake() {
    // Sequentially consistent on both sides: either the I/O thread's GoingToSleep sees our
    // command, or we see that it is about to sleep and write the eventfd.
    if (m_awake.load()) return;
    m_waker.Wake();
}

void CommandQueue::TakeAll(std::vector<IoCommand>& out) {
    out.clear();
    if (!m_hasItems.load()) return;
    std::lock_guard lock(m_mutex);
    out.swap(m_items);
    m_hasItems.store(false);
}

IoResult& ResultQueue::Stage(IoResult::Kind kind, std::uint64_t attempt) {
    if (m_spare.empty()) {
        m_staged.emplace_back();
    } else {
        m_staged.push_back(std::move(m_spare.back()));
        m_spare.pop_back();
    }
    IoResult& r = m_staged.back();
    r.kind = kind;
    r.attempt = attempt;
    r.done = false;
    r.status = 0;
    r.contentLength = -1;
    r.code = 0;
    r.retryStatus = false;
    r.text.clear();
    r.ip.clear();
    r.endpointKey.clear();
    r.headerBlock.clear();
    r.lineLengths.clear();
    r.data.clear();
    r.flow.reset();
    r.spec.reset();
    return r;
}

void ResultQueue::Push(IoResult&& result) { m_staged.push_back(std::move(result)); }

void ResultQueue::PushBody(std::uint64_t attempt, const std::uint8_t* data, std::size_t size,
                           const std::shared_ptr<FlowControl>& flow) {
    const auto n = static_cast<std::int64_t>(size);
    flow->undelivered.fetch_add(n);
    m_undelivered->fetch_add(n);
    if (!m_staged.empty()) {
        IoResult& last = m_staged.back();
        const bool joins = last.kind == IoResult::Kind::HttpBody || (last.kind == IoResult::Kind::HttpStart && !last.done);
        if (joins && last.attempt == attempt && last.data.size() + size <= kJoinLimit) {
            last.data.insert(last.data.end(), data, data + size);
            last.flow = flow;
            return;
        }
    }
    IoResult& r = Stage(IoResult::Kind::HttpBody, attempt);
    r.data.assign(data, data + size);
    r.flow = flow;
}

IoResult& ResultQueue::StageDone(std::uint64_t attempt, bool mergeable) {
    if (mergeable && !m_staged.empty()) {
        IoResult& last = m_staged.back();
        if (last.kind == IoResult::Kind::HttpStart && last.attempt == attempt && !last.done) {
            last.done = true;
            return last;
        }
    }
    return Stage(IoResult::Kind::HttpDone, attempt);
}

bool ResultQueue::Publish() {
    if (m_staged.empty()) return false;
    {
        std::lock_guard lock(m_mutex);
        MoveAppend(m_items, m_staged);
        if (!m_returned.empty() && m_spare.size() < kSpareLimit) MoveAppend(m_spare, m_returned);
    }
    // Raised after the unlock: a main thread polling the flag must not find the lock still held.
    m_published.store(true);
    m_ready.notify_one();
    return true;
}

void ResultQueue::TakeAll(std::vector<IoResult>& out) {
    if (!out.empty()) {
        for (IoResult& r : out) {
            // What the main thread allocated goes back to its allocator here, not on the I/O
            // thread; big buffers (large downloads) are not worth keeping around.
            r.spec.reset();
            if (r.data.capacity() > kSpareBytes) std::vector<std::uint8_t>().swap(r.data);
            if (r.headerBlock.capacity() > kSpareBytes) std::string().swap(r.headerBlock);
        }
        MoveAppend(m_delivered, out);
    }
    if (!m_published.load()) return;
    std::lock_guard lock(m_mutex);
    out.swap(m_items);
    m_published.store(false);
    if (m_returned.size() < kSpareLimit) MoveAppend(m_returned, m_delivered);
    m_delivered.clear();
}

bool ResultQueue::Empty() const {
    if (!m_published.load()) return true;
    // The flag can outlive a take that raced with its raising; the items decide.
    std::lock_guard lock(m_mutex);
    return m_items.empty();
}

bool ResultQueue::Wait(std::chrono::milliseconds timeout) {
    constexpr auto kSpin = std::chrono::milliseconds(1);
    constexpr int kUnansweredSpinsBeforeSleep = 4;
    using SteadyClock = std::chrono::steady_clock;
    const auto start = SteadyClock::now();
    if (m_unansweredSpins < kUnansweredSpinsBeforeSleep) {
        const auto spinUntil = start + std::min<SteadyClock::duration>(kSpin, timeout);
        SpinStep step;
        while (SteadyClock::now() < spinUntil) {
            if (m_published.load() && !Empty()) {
                m_unansweredSpins = 0;
                return true;
            }
            step();
        }
        ++m_unansweredSpins;
    }
    std::unique_lock lock(m_mutex);
    const bool ready = m_ready.wait_for(lock, timeout, [this] { return !m_items.empty(); });
    if (ready && SteadyClock::now() - start < kSpin) m_unansweredSpins = 0;
    return ready;
}

bool ResultQueue::AdmitDatagram(std::size_t bytes) {
    const auto size = static_cast<std::int64_t>(bytes);
    if (m_queuedDatagrams.load() >= kMaxQueuedDatagrams || m_queuedDatagramBytes.load() + size > kMaxQueuedDatagramBytes) {
        m_droppedDatagrams.fetch_add(1);
        return false;
    }
    m_queuedDatagrams.fetch_add(1);
    m_queuedDatagramBytes.fetch_add(size);
    return true;
}

void ResultQueue::DatagramConsumed(std::size_t bytes) {
    m_queuedDatagrams.fetch_sub(1);
    m_queuedDatagramBytes.fetch_sub(static_cast<std::int64_t>(bytes));
}

void ResultQueue::Consumed(const IoResult& body) {
    if (!body.flow) return;
    const auto n = static_cast<std::int64_t>(body.data.size());
    body.flow->undelivered.fetch_sub(n);
    if (body.flow->total) body.flow->total->fetch_sub(n);
}

}  // namespace netlib
