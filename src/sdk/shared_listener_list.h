// An event whose listeners may be added and removed from any thread (outside-service callbacks
// arrive on their own threads): the list is immutable and replaced as a whole (compare and swap:
// a change made on a list that another thread replaced meanwhile starts over on the newer one), so
// a raise under way goes on over the list it started with and never sees a half-changed list.
//
// The current list's pointer is read and swapped under a tiny lock rather than through
// std::atomic<std::shared_ptr>: libstdc++ 12's version releases its internal lock after a load
// without ordering, which ThreadSanitizer rightly reports as a race with the next swap. The lock is
// held for a pointer copy or swap only; listeners never run under it.
//
// Like ListenerList it starts with one listener that does nothing, so raising it never fails.
// For listeners returning bool, Invoke answers how many returned true (the built-in one returns
// false): callers learn whether anybody was there to take the event.
#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "util/callback.h"

template <class Signature>
class SharedListenerList;

template <class R, class... Args>
class SharedListenerList<R(Args...)> {
    static_assert(std::is_void_v<R> || std::is_same_v<R, bool>, "listeners return void or bool");

public:
    using Listener = Callback<R(Args...)>;
    using Result = std::conditional_t<std::is_void_v<R>, void, int>;

    SharedListenerList() : m_list(Fresh()) {}
    SharedListenerList(const SharedListenerList&) = delete;
    SharedListenerList& operator=(const SharedListenerList&) = delete;

    void Add(Listener listener) {
        if (!listener) return;
        Replace([&](List& next) {
            next.push_back(listener);
            return true;
        });
    }
    SharedListenerList& operator+=(Listener listener) { Add(std::move(listener)); return *this; }

    // Removes the most recently added listener equal to `listener`; false when there is none.
    bool Remove(const Listener& listener) {
        return Replace([&](List& next) {
            for (std::size_t i = next.size(); i-- > 1;) {
                if (next[i] == listener) {
                    next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
                    return true;
                }
            }
            return false;
        });
    }
    SharedListenerList& operator-=(const Listener& listener) { Remove(listener); return *this; }

    // Calls every listener in the order added, on the calling thread. A listener that throws ends
    // the raise (the caller's fault handling applies).
    Result Invoke(Args... args) const {
        const std::shared_ptr<const List> snapshot = Load();
        if constexpr (std::is_void_v<R>) {
            for (const Listener& l : *snapshot) l(args...);
        } else {
            int taken = 0;
            for (const Listener& l : *snapshot) taken += l(args...) ? 1 : 0;
            return taken;
        }
    }
    Result operator()(Args... args) const { return Invoke(args...); }

    // Listeners added by callers (the built-in one not counted).
    int Count() const { return static_cast<int>(Load()->size()) - 1; }
    void Clear() {
        auto fresh = Fresh();
        std::lock_guard lock(m_mutex);
        m_list = std::move(fresh);
    }

private:
    using List = std::vector<Listener>;

    // A list holding only the listener that does nothing.
    static std::shared_ptr<const List> Fresh() {
        return std::make_shared<const List>(1, Listener([](Args...) -> R { return R(); }));
    }

    // Copies the current list, lets `change` edit the copy and swaps it in unless another thread
    // replaced the list meanwhile (then it starts over on the newer one).
    template <class Change>
    bool Replace(Change&& change) {
        std::shared_ptr<const List> current = Load();
        for (;;) {
            auto next = std::make_shared<List>(*current);
            if (!change(*next)) return false;
            std::shared_ptr<const List> frozen = std::move(next);
            if (CompareAndSwap(current, std::move(frozen))) return true;
        }
    }
    std::shared_ptr<const List> Load() const {
        std::lock_guard lock(m_mutex);
        return m_list;
    }
    // Puts `next` in place when the list is still `expected`; else `expected` becomes the current.
    bool CompareAndSwap(std::shared_ptr<const List>& expected, std::shared_ptr<const List> next) {
        std::lock_guard lock(m_mutex);
        if (m_list != expected) {
            expected = m_list;
            return false;
        }
        m_list = std::move(next);
        return true;
    }

    mutable std::mutex m_mutex;  // held for a pointer copy or swap only
    std::shared_ptr<const List> m_list;
};
