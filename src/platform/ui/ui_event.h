// The event of a UI control (a button's click, a toggle's or a slider's value change): a list of
// listeners called in the order added.
//
// A listener has a key; a listener added again under the same key (scripts use the Lua function
// itself) can be removed by that key. Adding or removing replaces the list (copy on write), so a
// listener may add or remove listeners while the event is raised: the raise under way goes on over
// the list it started with. Raising allocates nothing. A listener that throws ends the raise (the
// caller's fault handling applies). Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ui {

struct ListenerKey {
    const void* target = nullptr;
    std::uint64_t serial = 0;
    friend bool operator==(const ListenerKey&, const ListenerKey&) = default;
    // A key no other listener has.
    static ListenerKey Fresh();
};

template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    ListenerKey AddListener(Listener listener, ListenerKey key = ListenerKey::Fresh()) {
        if (!listener) return key;
        auto next = std::make_shared<std::vector<Entry>>(m_entries ? *m_entries : std::vector<Entry>{});
        next->push_back({key, std::move(listener)});
        m_entries = std::move(next);
        return key;
    }
    // Removes the most recently added listener of `key`; false when there is none.
    bool RemoveListener(const ListenerKey& key) {
        if (!m_entries) return false;
        for (std::size_t i = m_entries->size(); i-- > 0;) {
            if ((*m_entries)[i].key == key) {
                auto next = std::make_shared<std::vector<Entry>>(*m_entries);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
                m_entries = std::move(next);
                return true;
            }
        }
        return false;
    }
    void RemoveAllListeners() { m_entries.reset(); }
    int listenerCount() const { return m_entries ? static_cast<int>(m_entries->size()) : 0; }

    void Invoke(Args... args) const {
        const std::shared_ptr<const std::vector<Entry>> snapshot = m_entries;
        if (!snapshot) return;
        for (const Entry& e : *snapshot) e.listener(args...);
    }

private:
    struct Entry {
        ListenerKey key;
        Listener listener;
    };
    std::shared_ptr<const std::vector<Entry>> m_entries;
};

}  // namespace ui
