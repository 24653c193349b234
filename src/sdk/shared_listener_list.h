// An event whose listeners may be added and removed from any thread (outside-service callbacks
// arrive on their own threads): the list is immutable and replaced as a whole by compare-and-swap,
// so a raise under way goes on over the list it started with and never sees a half-changed list.
//
// Like ListenerList it starts with one listener that does nothing, so raising it never fails.
// For listeners returning bool, Invoke answers how many returned true (the built-in one returns
// false): callers learn whether anybody was there to take the event.
#pragma once

#include <atomic>
#include <memory>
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

    SharedListenerList() : m_list(std::make_shared<const List>(1, Listener([](Args...) -> R { return R(); }))) {}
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
        const std::shared_ptr<const List> snapshot = m_list.load(std::memory_order_acquire);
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
    int Count() const { return static_cast<int>(m_list.load(std::memory_order_acquire)->size()) - 1; }
    void Clear() { m_list.store(std::make_shared<const List>(1, Listener([](Args...) -> R { return R(); }))); }

private:
    using List = std::vector<Listener>;

    // Copies the current list, lets `change` edit the copy and swaps it in unless another thread
    // replaced the list meanwhile (then it starts over on the newer one).
    template <class Change>
    bool Replace(Change&& change) {
        std::shared_ptr<const List> current = m_list.load(std::memory_order_acquire);
        for (;;) {
            auto next = std::make_shared<List>(*current);
            if (!change(*next)) return false;
            std::shared_ptr<const List> frozen = std::move(next);
            if (m_list.compare_exchange_weak(current, frozen, std::memory_order_acq_rel, std::memory_order_acquire))
                return true;
        }
    }

    std::atomic<std::shared_ptr<const List>> m_list;
};
