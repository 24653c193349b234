// The inside of a Lua environment, shared by the environment, the held values and the binding
// layer: the state's bookkeeping, the guard that counts host calls into Lua, and the error
// boundary between C++ and Lua.
//
// The error boundary. Debian's Lua is a C build: a Lua error is a longjmp, which would skip the
// destructors of every C++ frame it crosses. So:
// - every host entry into Lua is a protected call (lua_pcall with a traceback handler); a failure
//   restores the stack and becomes a LuaException thrown in C++, outside any Lua frame;
// - every C++ function that Lua calls runs its C++ part inside RunGuarded, which catches every
//   exception and leaves only a message behind; the trampoline raises the Lua error after
//   RunGuarded has returned, when no C++ object with a destructor is alive in its frame;
// - inside RunGuarded only raw, metamethod-free Lua API calls are made (or protected calls), and
//   the state's allocator aborts on exhaustion instead of returning null, so none of those calls
//   can raise a Lua error under live C++ objects.
//
// Main thread only, like every Lua state of the framework.
#pragma once

#include <lua5.4/lua.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace lua::detail {

struct EnvCore;

// Held by every value that refers into a state: reads dead once the state is closing, so those
// values become inert instead of calling into a dead state.
struct Life {
    EnvCore* core = nullptr;  // valid only while alive
    std::uint64_t serial = 0;
    bool alive = true;
};

struct EnvStats {
    std::uint64_t fullCollections = 0;
    std::uint64_t ticks = 0;
    std::uint64_t allocations = 0;  // allocator calls that obtained or grew a block
    std::uint64_t releasedReferences = 0;
};

struct EnvCore {
    lua_State* L = nullptr;
    std::shared_ptr<Life> life;
    std::uint64_t serial = 0;      // unique per environment for the process lifetime
    int depth = 0;                 // host calls into this state that have not returned yet
    bool closeRequested = false;
    bool closing = false;          // lua_close is running (its finalizers may call back in)
    bool orphaned = false;         // the owning LuaEnv is gone: delete this once closed
    bool binaryChunks = false;     // precompiled chunks accepted by the loaders
    int customSearchers = 0;       // host loaders inserted into package.searchers
    std::string pendingError;      // message of a C++ failure about to be raised in Lua
    bool pendingWhere = false;     // prefix the message with the calling Lua position
    std::vector<int> dropped;      // registry references released by the host; freed by Tick
    EnvStats stats;
    std::string warning;           // pieces of a Lua warning being assembled
    // A shared traceback handler (see CallBatch): its stack index, and the call depth at which
    // calls may use it.
    int batchHandler = 0;
    int batchDepth = -1;

    // Closes the state now when no host call is active, otherwise when the last one returns.
    // Values referring into the state read as dead from now on.
    void RequestClose();
    // Releases the references dropped by the host since the last call.
    void ReleaseDropped();
};

inline EnvCore* CoreOf(lua_State* L) { return *static_cast<EnvCore**>(lua_getextraspace(L)); }

// Counts a host call into Lua for as long as it lives; the last one to end performs a close that
// was requested meanwhile (and deletes an orphaned core). Declare it first in the calling frame,
// so it ends after everything that still reads the state.
class CallGuard {
public:
    explicit CallGuard(EnvCore* core) : m_core(core) { ++m_core->depth; }
    ~CallGuard() { Leave(m_core); }
    // The end of a call (a close requested meanwhile happens here).
    static void Leave(EnvCore* core);
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

private:
    EnvCore* m_core;
};

// Restores the stack top when it goes out of scope (host side only: never across a Lua error).
class StackRestore {
public:
    explicit StackRestore(lua_State* L) : m_L(L), m_top(lua_gettop(L)) {}
    // Restores to `offset` below the current top (offset <= 0).
    StackRestore(lua_State* L, int offset) : m_L(L), m_top(lua_gettop(L) + offset) {}
    ~StackRestore() { lua_settop(m_L, m_top); }
    StackRestore(const StackRestore&) = delete;
    StackRestore& operator=(const StackRestore&) = delete;
    int top() const { return m_top; }

private:
    lua_State* m_L;
    int m_top;
};

// --- the error boundary -------------------------------------------------------------------------

// A C++ failure to be reported to Lua as "bad argument #n to 'f' (detail)" by the trampoline.
struct ArgError : std::exception {
    ArgError(int index, std::string detail) : index(index), detail(std::move(detail)) {}
    const char* what() const noexcept override { return detail.c_str(); }
    int index;  // Lua stack index of the argument
    std::string detail;
};

// A failure whose message is complete as it is (already formatted by the binding layer).
struct BindingError : std::exception {
    explicit BindingError(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

using GuardedFn = int (*)(lua_State* L, void* context);

// Runs fn; any exception is caught and kept as the pending error message; returns -1 then.
int RunGuarded(lua_State* L, GuardedFn fn, void* context) noexcept;
// Records the pending error for an exception (used inside catch handlers of the boundary).
void StorePending(lua_State* L, const std::exception_ptr& error) noexcept;
// Raises the pending error as a Lua error. Call it only from a trampoline's own frame, after
// RunGuarded returned, with no C++ object alive in that frame.
int RaisePending(lua_State* L);

// The message handler of every protected call: the error message with a Lua traceback.
int MessageHandler(lua_State* L);

// Calls the function below the nargs arguments on top of the stack in protected mode. On success
// nresults results replace them; on failure the stack is restored and LuaException is thrown.
void ProtectedCall(lua_State* L, int nargs, int nresults);
// The LuaException for a failed protected call whose message is on top of the stack.
[[noreturn]] void ThrowLuaError(lua_State* L, int status);
// The text of that message.
std::string ErrorText(lua_State* L, int status);

// Makes room for n more stack slots or throws LuaException (host side only).
void EnsureStack(lua_State* L, int n);

}  // namespace lua::detail
