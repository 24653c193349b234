/*
 * Runs host calls into a Lua state and turns failures into the form the other side expects. Going
 * in, ProtectedCall makes a failed lua_pcall a LuaException; coming out, RunGuarded has
 * StorePending keep an exception as text in the state's EnvCore, and RaisePending raises it
 * afterwards. The depth counted by CallGuard decides whether RequestClose closes the state at once
 * or leaves that to the last call.
 */
#include "platform/lua/core.h"

#include <string>

#include "platform/engine/object.h"
#include "platform/lua/lua_exception.h"

namespace lua::detail {
namespace {

void CloseState(EnvCore& core) {
    lua_State* L = core.L;
    core.L = nullptr;
    // Finalizers run here, Lua ones included: host calls they make find the life dead, and the
    // calls' own guards must not close or delete anything (closing).
    core.closing = true;
    lua_close(L);
    core.closing = false;
}

}  // namespace

std::string ErrorText(lua_State* L, int status) {
    std::size_t len = 0;
    const char* msg = lua_tolstring(L, -1, &len);
    std::string text = msg ? std::string(msg, len) : std::string("(error object is not a string)");
    if (status == LUA_ERRMEM) return "not enough memory";
    if (status == LUA_ERRERR) return "error in error handling: " + text;
    return text;
}

void CallGuard::Leave(EnvCore* core) {
    // Only the outermost call goes on to close: with depth 2 the inner one leaves 1 and returns
    // here.
    if (--core->depth != 0 || !core->closeRequested || core->closing) return;
    if (core->L) CloseState(*core);
    if (core->orphaned) delete core;
}

void EnvCore::RequestClose() {
    if (closeRequested) return;
    closeRequested = true;
    life->alive = false;
    if (depth == 0 && L) CloseState(*this);
}

void EnvCore::ReleaseDropped() {
    if (!L || dropped.empty()) return;
    for (int ref : dropped) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    stats.releasedReferences += dropped.size();
    // Lua can hand out a freed reference number again, so each one must be released just once.
    dropped.clear();
}

void StorePending(lua_State* L, const std::exception_ptr& error) noexcept {
    EnvCore* core = CoreOf(L);
    try {
        try {
            // The specific types are caught before std::exception, which would otherwise take the
            // binding errors and lose their own wording.
            std::rethrow_exception(error);
        } catch (const LuaException& e) {
            // Already carries its position and traceback.
            core->pendingError = e.what();
            core->pendingWhere = false;
        } catch (const BindingError& e) {
            core->pendingError = e.message;
            core->pendingWhere = true;
        } catch (const ArgError& e) {
            core->pendingError = "bad argument #" + std::to_string(e.index) + " (" + e.detail + ")";
            core->pendingWhere = true;
        } catch (const std::exception& e) {
            core->pendingError = engine::ShortTypeName(typeid(e)) + ": " + e.what();
            core->pendingWhere = true;
        } catch (...) {
            core->pendingError = "unknown C++ exception";
            core->pendingWhere = true;
        }
    } catch (...) {
        // Formatting itself failed (no memory): keep whatever text there is.
        core->pendingWhere = false;
    }
}

int RunGuarded(lua_State* L, GuardedFn fn, void* context) noexcept {
    try {
        return fn(L, context);
    } catch (...) {
        StorePending(L, std::current_exception());
        return -1;
    }
}

int RaisePending(lua_State* L) {
    EnvCore* core = CoreOf(L);
    if (core->pendingWhere) luaL_where(L, 1);
    else lua_pushliteral(L, "");
    lua_pushlstring(L, core->pendingError.data(), core->pendingError.size());
    // Lua has its own copy by now, and lua_error does not return, so the text has to be cleared
    // before it.
    core->pendingError.clear();
    lua_concat(L, 2);
    return lua_error(L);
}

int MessageHandler(lua_State* L) {
    const char* msg = lua_tostring(L, 1);
    if (!msg) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
            msg = lua_tostring(L, -1);
        } else {
            msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        }
    }
    luaL_traceback(L, L, msg, 1);
    return 1;
}

void ThrowLuaError(lua_State* L, int status) { throw LuaException(ErrorText(L, status)); }

void ProtectedCall(lua_State* L, int nargs, int nresults) {
    // With the top at 5 and two arguments, fn is 3. The handler goes in there and the function
    // moves to 4; a failure cuts the stack to 2, while success removes slot 3 so that the results
    // start there.
    const int fn = lua_gettop(L) - nargs;
    lua_pushcfunction(L, MessageHandler);
    lua_insert(L, fn);
    const int status = lua_pcall(L, nargs, nresults, fn);
    if (status != LUA_OK) {
        std::string text = ErrorText(L, status);
        lua_settop(L, fn - 1);
        throw LuaException(text);
    }
    lua_remove(L, fn);
}

void EnsureStack(lua_State* L, int n) {
    // lua_checkstack reports failure through its result, where luaL_checkstack would raise a Lua
    // error across the C++ frames.
    if (!lua_checkstack(L, n)) throw LuaException("Lua stack overflow");
}

}  // namespace lua::detail
