// A callback that may belong to a script host. Completion callbacks, response checks and datagram
// handlers are often script functions; once the host that made them is gone (a restart closes the
// Lua state) they must never run. The owner is a flag that reads false from then on:
//
//   request->SetCallback(fn, hostAlive);   // std::shared_ptr<const bool>, true while the host lives
//
// A script binding passes an aliasing pointer to its state's liveness flag; C++ callers pass
// nothing (always live). Main thread.
#pragma once

#include <memory>
#include <utility>

#include "util/callback.h"

namespace NetLib {

// True while the owner lives. Null: no owner (always live).
using Lifetime = std::shared_ptr<const bool>;

template <class Signature>
class GuardedCallback;

template <class R, class... Args>
class GuardedCallback<R(Args...)> {
public:
    GuardedCallback() = default;
    GuardedCallback(Callback<R(Args...)> fn, Lifetime owner = {}) : m_fn(std::move(fn)), m_owner(std::move(owner)) {}

    // Set, and its owner (if any) still alive.
    bool CanRun() const { return m_fn && (!m_owner || *m_owner); }
    explicit operator bool() const { return static_cast<bool>(m_fn); }
    // Drops a callback whose owner is gone, releasing what it holds; true when it is still usable.
    bool Prune() {
        if (m_fn && !CanRun()) Reset();
        return static_cast<bool>(m_fn);
    }
    void Reset() {
        m_fn = {};
        m_owner.reset();
    }
    R operator()(Args... args) const { return m_fn(std::forward<Args>(args)...); }

private:
    Callback<R(Args...)> m_fn;
    Lifetime m_owner;
};

}  // namespace NetLib
