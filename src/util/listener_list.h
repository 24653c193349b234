// An event: a list of listeners that starts with one listener doing nothing, so raising it never
// fails and never needs a null check.
//
// Adding or removing a listener replaces the whole list (copy on write), so a listener may add or
// remove listeners, itself included, while the event is being raised: the raise that is under way
// goes on over the list it started with. Main thread, like everything that raises events.
#pragma once

#include <memory>
#include <vector>

#include "util/callback.h"

template <class... Args>
class ListenerList {
public:
    using Listener = Callback<void(Args...)>;

    ListenerList() : m_list(std::make_shared<const std::vector<Listener>>(1, Listener([](Args...) {}))) {}

    void Add(Listener listener) {
        if (!listener) return;
        auto next = std::make_shared<std::vector<Listener>>(*m_list);
        next->push_back(std::move(listener));
        m_list = std::move(next);
    }
    ListenerList& operator+=(Listener listener) { Add(std::move(listener)); return *this; }

    // Removes the most recently added listener equal to `listener`; false when there is none.
    bool Remove(const Listener& listener) {
        for (std::size_t i = m_list->size(); i-- > 1;) {
            if ((*m_list)[i] == listener) {
                auto next = std::make_shared<std::vector<Listener>>(*m_list);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
                m_list = std::move(next);
                return true;
            }
        }
        return false;
    }
    ListenerList& operator-=(const Listener& listener) { Remove(listener); return *this; }

    // Calls every listener in the order added. A listener that throws ends the raise (the caller's
    // fault handling applies, as for any call).
    void Invoke(Args... args) const {
        const std::shared_ptr<const std::vector<Listener>> snapshot = m_list;
        for (const Listener& l : *snapshot) l(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

    // Listeners added by callers (the built-in one not counted).
    int Count() const { return static_cast<int>(m_list->size()) - 1; }
    void Clear() { *this = ListenerList(); }

private:
    std::shared_ptr<const std::vector<Listener>> m_list;
};
