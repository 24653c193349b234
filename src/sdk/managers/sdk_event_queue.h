// One unbounded first-in first-out queue of event records, filled from any thread (service
// callbacks) and emptied on the main thread.
//
// TakeAll hands over what was queued at that moment and leaves an empty queue, so a listener that
// raises its own kind again while the batch is delivered adds to the next frame's batch instead of
// keeping the current drain going for ever.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace Vantio {

template <class T>
class SdkEventQueue {
public:
    void Enqueue(std::shared_ptr<T> e) {
        if (!e) return;
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(e));
    }
    std::deque<std::shared_ptr<T>> TakeAll() {
        std::deque<std::shared_ptr<T>> batch;
        std::lock_guard lock(m_mutex);
        batch.swap(m_items);
        return batch;
    }
    // The oldest record, or null when there is none.
    std::shared_ptr<T> TryDequeue() {
        std::lock_guard lock(m_mutex);
        if (m_items.empty()) return nullptr;
        std::shared_ptr<T> e = std::move(m_items.front());
        m_items.pop_front();
        return e;
    }
    std::size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_items.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::shared_ptr<T>> m_items;
};

}  // namespace Vantio
