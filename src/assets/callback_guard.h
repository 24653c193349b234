// Calls a caller's callback so that a fault inside it is logged and never unwinds the operation
// that reports through it (which still has handles to release and state to reset). Main thread.
#pragma once

#include <exception>
#include <utility>

#include "platform/engine/log.h"

template <class F, class... Args>
void GuardedCall(const F& callback, Args&&... args) {
    if (!callback) return;
    try {
        callback(std::forward<Args>(args)...);
    } catch (...) {
        engine::Log::Exception(std::current_exception());
    }
}
