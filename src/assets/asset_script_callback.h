// Lua functions as the callbacks of the asset layer (used by the asset bindings).
//
// A callback made here calls its Lua function only while the function's environment is open; once
// it is gone the call does nothing (the caller may check IsAlive() to give back what it loaded).
// A Lua error is thrown as lua::LuaException for the operation's own guard to log; RunGuarded
// logs it itself where no such guard exists. Main thread.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/engine/log.h"
#include "platform/lua/stack.h"

namespace assetbind {

// Empty for none or nil; otherwise a callback into the function.
template <class... A>
std::function<void(A...)> ToCallback(std::optional<lua::Function> fn) {
    if (!fn || fn->IsNil()) return {};
    return [f = std::move(*fn)](A... args) { f.Call(args...); };
}

// The optional function as a held value (empty for none or nil).
inline lua::Function Held(std::optional<lua::Function> fn) { return fn ? std::move(*fn) : lua::Function{}; }

// Runs a step that calls into a script; a fault is logged as the loaders log it.
template <class F>
void RunGuarded(F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("LuaException: ") + e.what());
    } catch (...) {
        engine::Log::Error("LuaException: unknown exception");
    }
}

}  // namespace assetbind
