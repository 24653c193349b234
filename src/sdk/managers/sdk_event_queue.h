// One unbounded first-in first-out queue of event records, filled from any thread (service
// callbacks) and emptied on the main thread.
//
// TakeAll hands over what was queued at that moment and leaves an empty queue, so a listener that
// raises its own kind again while the batch is delivered adds to the next frame's batch instead of
// keeping the current drain going for ever. The batch and the queue swap their storage, so once
// both have grown to the usual load a frame allocates nothing (an idle frame never does).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Vantio {

template <class T>
class SdkEventQueue {
public:
    void Enqueue(std::shared_ptr<T> e) {
        if (!e) return;
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(e));
    }
    // Replaces `batch` (emptied first) with the queued records.
    void TakeAll(std::vector<std::shared_ptr<T>>& batch) {
        batch.clear();
        std::lock_guard lock(m_mutex);
        batch.swap(m_items);
    }
    // The oldest record, or null when there is none.
    std::shared_ptr<T> TryDequeue() {
        std::lock_guard lock(m_mutex);
        if (m_items.empty()) return nullptr;
        std::shared_ptr<T> e = std::move(m_items.front());
        m_items.erase(m_items.begin());  // deep links only: a handful at a time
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
    std::vector<std::shared_ptr<T>> m_items;
};

}  // namespace Vantio
