// An ordered list of registered callbacks, dispatched over a snapshot.
//
// Rules (the Lua host's per-frame, late-frame and once-per-second lists follow them):
// - Add appends, duplicates allowed; Remove drops the first equal entry (nothing when none).
//   Entries are host callbacks or Lua functions; a Lua function equals every callback wrapping
//   the same function (lua/callback_converter.h), so either form unregisters the other.
// - Dispatch empties the snapshot, copies the current entries into it in order, calls each while
//   keepGoing() holds, then empties the snapshot. Changes made by a callback change the list, not
//   the snapshot: they take effect from the next dispatch, and an entry removed during a dispatch
//   is still called later in it (its callback stays alive until the dispatch ends).
// - A dispatch allocates nothing once the snapshot has grown to the list's size, and calls a Lua
//   entry directly (no std::function in between). Nested dispatch of the same list is refused
//   with an error.
// - A callback that throws ends the dispatch; the exception reaches the caller.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "lua/callback_converter.h"
#include "platform/engine/log.h"
#include "platform/lua/value.h"
#include "util/callback.h"

template <class... Args>
class DispatchList {
public:
    using Action = Callback<void(Args...)>;

    // An empty callback or a nil function is ignored.
    void Add(const Action& action) {
        if (!action) return;
        m_entries.push_back(std::make_unique<Entry>(Entry{{}, false, action}));
    }
    void Add(const lua::Function& fn) {
        if (fn.IsNil()) return;
        m_entries.push_back(std::make_unique<Entry>(Entry{fn, true, Action::WithKey(lua::CallbackKeyOf(fn), {})}));
    }
    bool Remove(const Action& action) { return Remove(action.key()); }
    bool Remove(const lua::Function& fn) { return !fn.IsNil() && Remove(lua::CallbackKeyOf(fn)); }
    void Clear() {
        for (auto& entry : m_entries) Retire(std::move(entry));
        m_entries.clear();
    }
    int Count() const { return static_cast<int>(m_entries.size()); }
    bool Dispatching() const { return m_dispatching; }

    template <class KeepGoing>
    void Dispatch(KeepGoing&& keepGoing, Args... args) {
        if (m_dispatching) {
            engine::Log::Error("[LuaManager]a callback list was dispatched from inside its own dispatch; ignored");
            return;
        }
        m_snapshot.clear();
        for (const auto& entry : m_entries) m_snapshot.push_back(entry.get());
        Scope scope(*this);
        for (std::size_t i = 0; i < m_snapshot.size(); ++i) {
            if (!keepGoing()) break;
            const Entry& entry = *m_snapshot[i];
            if (entry.isLua) entry.lua.Call(args...);
            else entry.action(args...);
        }
    }

private:
    struct Entry {  // what a dispatch reads first comes first (one cache line)
        lua::Function lua;
        bool isLua;
        Action action;  // the callback, or for a Lua entry only its identity
    };
    struct Scope {
        explicit Scope(DispatchList& list) : list(list) { list.m_dispatching = true; }
        ~Scope() {
            list.m_snapshot.clear();
            list.m_retired.clear();
            list.m_dispatching = false;
        }
        DispatchList& list;
    };

    bool Remove(const CallbackKey& key) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if ((*it)->action.key() == key) {
                Retire(std::move(*it));
                m_entries.erase(it);
                return true;
            }
        }
        return false;
    }
    void Retire(std::unique_ptr<Entry> entry) {
        if (m_dispatching) m_retired.push_back(std::move(entry));  // may still be in the snapshot
    }

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<Entry*> m_snapshot;
    std::vector<std::unique_ptr<Entry>> m_retired;
    bool m_dispatching = false;
};
