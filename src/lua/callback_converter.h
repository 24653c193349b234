// Lua functions as framework callbacks (Callback<R(A...)> of util/callback.h).
//
// The callback's identity is the Lua function itself (and its environment), so two wraps of the
// same function compare equal: a script can unregister with the function it registered. The
// callback holds the function weakly with respect to its state: once the state closes, calling
// it does nothing. A Lua error raised by the function is thrown as lua::LuaException.
#pragma once

#include "platform/lua/stack.h"
#include "util/callback.h"

namespace lua {

// The identity of a Lua function as a callback target.
inline CallbackKey CallbackKeyOf(const Function& f) { return CallbackKey::Of(f.Identity(), f.EnvSerial()); }

template <class R, class... A>
struct Converter<Callback<R(A...)>> {
    static bool Check(lua_State* L, int idx) { return Converter<Function>::Check(L, idx); }
    static Callback<R(A...)> Get(lua_State* L, int idx) {
        Function f = Converter<Function>::Get(L, idx);
        if (f.IsNil()) return {};
        return Callback<R(A...)>::WithKey(CallbackKeyOf(f), [f](A... args) -> R { return f.template Call<R>(args...); });
    }
    static void Push(lua_State* L, const Callback<R(A...)>& callback) {
        if (!callback) {
            lua_pushnil(L);
            return;
        }
        PushFunction(L, [callback](A... args) -> R { return callback(args...); });
    }
};

}  // namespace lua
