/*
 * Owns a Lua state and lets the host run chunks, supply modules and steer garbage collection
 * through it. The constructor builds a core that the allocator, the warning function and the
 * module searchers all reach, then opens the libraries and runs the bindings. Later operations on
 * the state first ask LiveCore, and those that may run or load code hold a call guard while they
 * work. Closing is a request: a core with calls still running outlives its LuaEnv until the last
 * of them leaves.
 */
#include "platform/lua/lua_env.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/engine/log.h"
#include "platform/lua/engine_bindings.h"

namespace lua {
namespace {

// Atomic, so environments created on different threads still get distinct serials.
std::atomic<std::uint64_t> g_nextSerial{1};

// Aborting on exhaustion, instead of answering null, is what keeps raw API calls from raising a
// memory error (a longjmp) in the middle of C++ code; see core.h.
void* Allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    // Lua frees a block by asking for size 0, a case in which realloc's behaviour varies between C
    // libraries.
    if (nsize == 0) {
        std::free(ptr);
        return nullptr;
    }
    auto* core = static_cast<detail::EnvCore*>(ud);
    // The null test comes first because for a new block Lua passes the kind of object in osize,
    // not a size. Growing from 32 to 64 bytes counts as an allocation, shrinking back does not.
    if (!ptr || nsize > osize) ++core->stats.allocations;
    void* block = std::realloc(ptr, nsize);
    if (!block) {
        std::fputs("Lua: out of memory\n", stderr);
        std::abort();
    }
    return block;
}

int Panic(lua_State* L) {
    const char* msg = lua_tostring(L, -1);
    std::fprintf(stderr, "Lua panic (error outside a protected call): %s\n", msg ? msg : "?");
    std::abort();
}

// Lua delivers a warning in pieces, with tocont set while more follow. They gather in
// core->warning and are logged together with the last one.
void Warn(void* ud, const char* msg, int tocont) {
    auto* core = static_cast<detail::EnvCore*>(ud);
    try {
        // Only a message that arrives whole can be a control message; an '@' at the start of a
        // later piece is ordinary text.
        if (!tocont && core->warning.empty() && msg[0] == '@') return;  // "@on" / "@off": always on
        core->warning += msg;
        if (tocont) return;
        engine::Log::Warning("[Lua] " + core->warning);
        core->warning.clear();
    } catch (...) {
        // An exception must not pass through Lua's own frames, so the partial warning is given up.
        core->warning.clear();
    }
}

const char* ChunkMode(const detail::EnvCore& core) { return core.binaryChunks ? "bt" : "t"; }

// --- host module loaders -------------------------------------------------------------------------

constexpr std::uint64_t SEARCHER_MAGIC = 0x4842'4C55'5345'4152ULL;

// Lives in memory owned by Lua, which does not run C++ destructors; SearcherGc does that for the
// loader.
struct SearcherBox {
    std::uint64_t magic = SEARCHER_MAGIC;
    ModuleLoader loader;
};

int SearcherGc(lua_State* L) {
    auto* box = static_cast<SearcherBox*>(lua_touserdata(L, 1));
    if (box && box->magic == SEARCHER_MAGIC) {
        // Cleared first, so a repeated call does not destroy the loader twice.
        box->magic = 0;
        box->~SearcherBox();
    }
    return 0;
}

int SearcherRun(lua_State* L, void* context) {
    auto* box = static_cast<SearcherBox*>(context);
    if (lua_type(L, 1) != LUA_TSTRING) {
        // A returned string is not an error: require collects it for its own message and goes on
        // to the next searcher.
        lua_pushliteral(L, "\n\tno module name for the host's loader");
        return 1;
    }
    const std::string name = lua_tostring(L, 1);
    std::optional<LoadedCode> code = box->loader(name);
    if (!code) {
        lua_pushfstring(L, "\n\tno module '%s' in the host's loader", name.c_str());
        return 1;
    }
    // The '@' tells Lua that the name is a file name, so "@game.ui" shows up in messages as
    // game.ui:12:.
    const std::string chunk = code->chunkName.empty() ? "@" + name : code->chunkName;
    const int status = luaL_loadbufferx(L, reinterpret_cast<const char*>(code->code.data()), code->code.size(),
                                        chunk.c_str(), ChunkMode(*detail::CoreOf(L)));
    if (status != LUA_OK) {
        const char* msg = lua_tostring(L, -1);
        // The message is copied before the pop, after which Lua may collect the string. Unlike a
        // missing module, one that fails to load ends the search with an error.
        std::string text = "error loading module '" + name + "' from the host's loader:\n\t" + (msg ? msg : "?");
        lua_pop(L, 1);
        throw detail::BindingError(std::move(text));
    }
    // require passes this second result to the module's chunk, after the module name.
    lua_pushlstring(L, chunk.data(), chunk.size());
    return 2;
}

// Nothing with a destructor lives in this frame.
int SearcherThunk(lua_State* L) {
    // The box is the closure's upvalue, which also keeps it from being collected while the
    // searcher is in use.
    const int n = detail::RunGuarded(L, &SearcherRun, lua_touserdata(L, lua_upvalueindex(1)));
    if (n < 0) return detail::RaisePending(L);
    return n;
}

// Goes through the registry, so a script that reassigns the global package does not matter. Leaves
// just that table on the stack.
void PushPackageTable(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_getfield(L, -1, LUA_LOADLIBNAME);
    lua_remove(L, -2);
}

}  // namespace

LuaEnv::LuaEnv(const EnvOptions& options) {
    auto core = std::make_unique<detail::EnvCore>();
    m_serial = g_nextSerial++;
    core->serial = m_serial;
    core->life = std::make_shared<detail::Life>();
    core->life->core = core.get();
    core->life->serial = m_serial;
    core->binaryChunks = options.binaryChunks;
    // Lua allocates during this very call, while core->L is still unset; Allocate touches only the
    // counters.
    lua_State* L = lua_newstate(&Allocate, core.get());
    if (!L) throw LuaException("cannot create a Lua state");
    core->L = L;
    *static_cast<detail::EnvCore**>(lua_getextraspace(L)) = core.get();
    lua_atpanic(L, &Panic);
    lua_setwarnf(L, &Warn, core.get());
    // Until here the unique_ptr frees the core on failure; from here the catch block does.
    m_core = core.release();

    try {
        luaL_openlibs(L);
        PushPackageTable(L);
        lua_pushlstring(L, options.modulePath.data(), options.modulePath.size());
        lua_setfield(L, -2, "path");
        lua_pushlstring(L, options.nativeModulePath.data(), options.nativeModulePath.size());
        lua_setfield(L, -2, "cpath");
        lua_pop(L, 1);
        detail::InitBindingState(L);
        Binder binder(L);
        if (options.engineBindings) BindEngine(binder);
        if (options.registeredBindings) Bindings::RunAll(binder);
        for (const BindFn& fn : options.bindings) fn(binder);
        // Drops whatever the bindings left, so the environment starts with an empty stack.
        lua_settop(L, 0);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the state is
        // closed here.
        m_core->RequestClose();
        delete m_core;
        m_core = nullptr;
        throw;
    }
}

LuaEnv::~LuaEnv() {
    if (!m_core) return;
    m_core->RequestClose();
    // A callback may destroy the environment that is running it; the frames below it still use the
    // core.
    if (m_core->depth == 0 && !m_core->closing) delete m_core;
    else m_core->orphaned = true;  // the last running call deletes it
}

// Answers null as soon as closing is requested, even while earlier calls are still finishing, so
// no new work starts.
detail::EnvCore* LuaEnv::LiveCore() const {
    return m_core && !m_core->closeRequested && m_core->L ? m_core : nullptr;
}

lua_State* LuaEnv::state() const {
    const detail::EnvCore* core = LiveCore();
    return core ? core->L : nullptr;
}

bool LuaEnv::IsDisposed() const { return LiveCore() == nullptr; }

int LuaEnv::activeCalls() const { return m_core ? m_core->depth : 0; }

detail::EnvStats LuaEnv::stats() const { return m_core ? m_core->stats : detail::EnvStats{}; }

void LuaEnv::AddBuiltin(const std::string& name, lua_CFunction open) {
    detail::EnvCore* core = LiveCore();
    if (!core) return;
    // Declared before StackRestore and so destroyed after it: the stack has to be reset while the
    // core still exists.
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 3);
    // require looks in this table first; the opener runs at the first require of the name, not
    // here.
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    lua_pushcfunction(L, open);
    lua_setfield(L, -2, name.c_str());
}

void LuaEnv::AddLoader(ModuleLoader loader) {
    detail::EnvCore* core = LiveCore();
    if (!core) return;
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 6);
    PushPackageTable(L);
    lua_getfield(L, -1, "searchers");
    const int searchers = lua_gettop(L);
    if (lua_type(L, searchers) != LUA_TTABLE) throw LuaException("package.searchers is missing");

    auto* box = new (lua_newuserdatauv(L, sizeof(SearcherBox), 0)) SearcherBox();
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &SearcherGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    // Moved in last, when the box already has its finalizer.
    box->loader = std::move(loader);
    lua_pushcclosure(L, &SearcherThunk, 1);

    // After package.preload (1) and the loaders added before; before the file searchers.
    const lua_Integer at = 2 + core->customSearchers;
    const auto n = static_cast<lua_Integer>(lua_rawlen(L, searchers));
    // Runs from the end so that no entry is overwritten before it has moved. With four searchers
    // and one loader added earlier, at is 3: 4 moves to 5, 3 to 4, and the new one takes 3.
    for (lua_Integer i = n; i >= at; --i) {
        lua_rawgeti(L, searchers, i);
        lua_rawseti(L, searchers, i + 1);
    }
    lua_rawseti(L, searchers, at);
    ++core->customSearchers;
}

std::vector<Value> LuaEnv::DoString(std::string_view code, const std::string& chunkName) {
    detail::EnvCore* core = LiveCore();
    if (!core) throw LuaException("Lua environment disposed");
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 3);
    const int status = luaL_loadbufferx(L, code.data(), code.size(), chunkName.c_str(), ChunkMode(*core));
    if (status != LUA_OK) detail::ThrowLuaError(L, status);
    detail::ProtectedCall(L, 0, LUA_MULTRET);
    std::vector<Value> results;
    const int top = lua_gettop(L);
    results.reserve(static_cast<std::size_t>(top - restore.top()));
    // The results lie above the saved level: with 2 entries before and three results, indices 3 to
    // 5 are read, before restore drops them.
    for (int i = restore.top() + 1; i <= top; ++i) results.push_back(Value::FromStack(L, i));
    return results;
}

// Loads the chunk without running it; the resulting function is dropped with the stack. A disposed
// environment is reported in the result, where DoString throws.
CompileResult LuaEnv::Compile(std::span<const std::uint8_t> code, const std::string& chunkName) const {
    detail::EnvCore* core = LiveCore();
    if (!core) return {false, "disposed"};
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 2);
    const int status = luaL_loadbufferx(L, reinterpret_cast<const char*>(code.data()), code.size(), chunkName.c_str(),
                                        ChunkMode(*core));
    if (status == LUA_OK) return {true, {}};
    const char* msg = lua_tostring(L, -1);
    return {false, msg ? msg : "compile error"};
}

Table LuaEnv::Globals() const {
    detail::EnvCore* core = LiveCore();
    if (!core) return {};
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    return Table(Value::FromStack(L, -1));
}

Table LuaEnv::NewTable() {
    detail::EnvCore* core = LiveCore();
    if (!core) return {};
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 1);
    lua_newtable(L);
    return Table(Value::FromStack(L, -1));
}

void LuaEnv::Tick() {
    detail::EnvCore* core = LiveCore();
    if (!core) return;
    detail::CallGuard guard(core);  // a collection step may run finalizers written in Lua
    core->ReleaseDropped();
    // A size of 0 asks for one basic step, which spreads collection over many ticks.
    lua_gc(core->L, LUA_GCSTEP, 0);
    ++core->stats.ticks;
}

void LuaEnv::FullGc() {
    detail::EnvCore* core = LiveCore();
    if (!core) return;
    detail::CallGuard guard(core);
    core->ReleaseDropped();
    lua_gc(core->L, LUA_GCCOLLECT);
    ++core->stats.fullCollections;
}

int LuaEnv::MemoryKb() const {
    const detail::EnvCore* core = LiveCore();
    return core ? lua_gc(core->L, LUA_GCCOUNT) : 0;
}

std::int64_t LuaEnv::MemoryBytes() const {
    const detail::EnvCore* core = LiveCore();
    if (!core) return 0;
    // lua_gc reports whole kilobytes and the remaining bytes apart: 3 and 100 make 3172. Widening
    // before the multiplication avoids overflow from 2 GB on.
    return static_cast<std::int64_t>(lua_gc(core->L, LUA_GCCOUNT)) * 1024 + lua_gc(core->L, LUA_GCCOUNTB);
}

void LuaEnv::Dispose() {
    // The core stays until the destructor, so activeCalls and stats still answer.
    if (m_core) m_core->RequestClose();
}

// Keeps one message handler on the stack for a series of calls. The previous handler and depth are
// saved, so batches can nest, but they must end in reverse order.
CallBatch::CallBatch(LuaEnv& env) : m_core(env.LiveCore()) {
    if (!m_core) return;
    ++m_core->depth;
    lua_State* L = m_core->L;
    m_savedHandler = m_core->batchHandler;
    m_savedDepth = m_core->batchDepth;
    if (!lua_checkstack(L, detail::BATCH_STACK + 1)) return;  // calls then push their own handler
    lua_pushcfunction(L, &detail::MessageHandler);
    m_handler = lua_gettop(L);
    m_core->batchHandler = m_handler;
    m_core->batchDepth = m_core->depth;
}

CallBatch::~CallBatch() {
    if (!m_core) return;
    // Removes the handler and everything above it.
    if (m_handler != 0 && m_core->L) lua_settop(m_core->L, m_handler - 1);
    m_core->batchHandler = m_savedHandler;
    m_core->batchDepth = m_savedDepth;
    // Comes last, because leaving may delete the core that the lines above still write to.
    detail::CallGuard::Leave(m_core);
}

}  // namespace lua
