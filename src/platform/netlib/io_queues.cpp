#include "platform/netlib/io_queues.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace netlib {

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

void CommandQueue::Push(IoCommand&& command, bool wake) {
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(command));
        m_hasItems.store(true);
    }
    if (wake) Wake();
}

void CommandQueue::Wake() {
    // Sequentially consistent on both sides: either the spinner's EndSpin sees our command, or we
    // see that it stopped spinning and write the eventfd.
    if (m_spinning.load()) return;
    m_waker.Wake();
}

std::vector<IoCommand> CommandQueue::TakeAll() {
    std::vector<IoCommand> out;
    if (!m_hasItems.load()) return out;
    std::lock_guard lock(m_mutex);
    out.swap(m_items);
    m_hasItems.store(false);
    return out;
}

void ResultQueue::Push(IoResult&& result) { m_staged.push_back(std::move(result)); }

void ResultQueue::PushBody(std::uint64_t attempt, const std::uint8_t* data, std::size_t size,
                           const std::shared_ptr<FlowControl>& flow) {
    const auto n = static_cast<std::int64_t>(size);
    flow->undelivered.fetch_add(n);
    m_undelivered->fetch_add(n);
    if (!m_staged.empty()) {
        IoResult& last = m_staged.back();
        if (last.kind == IoResult::Kind::HttpBody && last.attempt == attempt && last.data.size() + size <= kJoinLimit) {
            last.data.insert(last.data.end(), data, data + size);
            return;
        }
    }
    IoResult r;
    r.kind = IoResult::Kind::HttpBody;
    r.attempt = attempt;
    r.data.assign(data, data + size);
    r.flow = flow;
    m_staged.push_back(std::move(r));
}

bool ResultQueue::Publish() {
    if (m_staged.empty()) return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_items.empty()) {
            m_items.swap(m_staged);
        } else {
            for (auto& r : m_staged) m_items.push_back(std::move(r));
            m_staged.clear();
        }
        m_published.store(true);
    }
    m_ready.notify_one();
    return true;
}

std::vector<IoResult> ResultQueue::TakeAll() {
    std::vector<IoResult> out;
    if (!m_published.load()) return out;
    std::lock_guard lock(m_mutex);
    out.swap(m_items);
    m_published.store(false);
    return out;
}

bool ResultQueue::Empty() const { return !m_published.load(); }

bool ResultQueue::Wait(std::chrono::milliseconds timeout) {
    constexpr auto kSpin = std::chrono::microseconds(50);
    const auto spinUntil = std::chrono::steady_clock::now() + std::min<std::chrono::steady_clock::duration>(kSpin, timeout);
    while (std::chrono::steady_clock::now() < spinUntil) {
        if (m_published.load()) return true;
        std::this_thread::yield();
    }
    std::unique_lock lock(m_mutex);
    return m_ready.wait_for(lock, timeout, [this] { return !m_items.empty(); });
}

void ResultQueue::Consumed(const IoResult& body) {
    if (body.kind != IoResult::Kind::HttpBody || !body.flow) return;
    const auto n = static_cast<std::int64_t>(body.data.size());
    body.flow->undelivered.fetch_sub(n);
    if (body.flow->total) body.flow->total->fetch_sub(n);
}

}  // namespace netlib
