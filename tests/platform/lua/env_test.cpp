/*
 * Exercises the host side of an embedded Lua environment: running chunks, turning Lua errors into
 * C++ exceptions, finding modules, exchanging globals, collecting memory, logging and shutting
 * down. Most tests run a chunk through the fixture's helpers and then inspect its results, the
 * globals it left or the error it raised. The DeferredCloseTest cases also register host functions
 * that reach the running environment through g_owner, so a script can dispose of or destroy it in
 * the middle of a call. There the state has to outlast the call in progress, while handles taken
 * earlier turn inert.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/lua/binding.h"
#include "platform/lua/lua_env.h"
#include "lua_fixture.h"
#include "support/temp_dir.h"

namespace {

using luatest::LuaTest;

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST_F(LuaTest, ChunksReturnTheirResults) {
    auto results = Run("return 1, 'two', {3}, nil, true");
    // The nil in fourth place keeps its slot, so there are five results, not three or four. The
    // count must hold before the indexing below.
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].As<int>(), 1);
    EXPECT_EQ(results[1].As<std::string>(), "two");
    EXPECT_EQ(results[2].type(), LUA_TTABLE);
    EXPECT_EQ(lua::Table(results[2]).RawGet<int>(1), 3);
    EXPECT_TRUE(results[3].IsNil());
    EXPECT_TRUE(results[4].As<bool>());
    // A chunk without a return gives an empty list, not a single nil.
    EXPECT_TRUE(Run("x = 1").empty());
}

TEST_F(LuaTest, LuaErrorsBecomeLuaExceptionsWithTheTraceback) {
    struct Case {
        const char* code;
        const char* message;
    };
    // The first chunk fails on its second line, hence ":2:". Error objects that are tables get no
    // position: without __tostring a placeholder names their type, with it their own text is used.
    // The last case needs the "+ 1": it keeps f() from being a tail call, so frames pile up until
    // the stack overflows, where a plain "return f()" would loop forever.
    const Case cases[] = {
        {"local t = nil\nreturn t.x", "[string \"chunk\"]:2: attempt to index a nil value (local 't')"},
        {"error('plain')", "[string \"chunk\"]:1: plain"},
        {"error({})", "(error object is a table value)"},
        {"error(setmetatable({}, {__tostring = function() return 'described' end}))", "described"},
        {"return 1 +", "[string \"chunk\"]:1: unexpected symbol near <eof>"},
        {"local function f() return f() + 1 end return f()", "stack overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        try {
            Run(c.code);
            ADD_FAILURE() << "no exception";
        } catch (const lua::LuaException& e) {
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(lua_gettop(env->state()), 0);  // the stack is restored
        EXPECT_EQ(Eval<int>("1 + 1"), 2);        // and the state usable
    }
    try {
        Run("function inner() error('deep') end\nfunction outer() inner() end\nouter()");
        FAIL();
    } catch (const lua::LuaException& e) {
        // The function names can be found only if the traceback is taken before the error unwinds
        // the Lua stack.
        EXPECT_NE(e.traceback().find("inner"), std::string::npos);
        EXPECT_NE(e.traceback().find("outer"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("stack traceback:"), std::string::npos);
    }
}

TEST_F(LuaTest, BuiltinModulesAndHostLoaders) {
    env->AddBuiltin("answer", [](lua_State* L) -> int {
        lua_pushinteger(L, 42);
        return 1;
    });
    std::vector<std::string> asked;
    // Loaders are asked in the order they were added, and std::nullopt passes the name on to the
    // next. The second field of LoadedCode is the chunk name. For mod.a, select(1, ...) picks up
    // the module name that require hands to the chunk.
    env->AddLoader([&](const std::string& name) -> std::optional<lua::LoadedCode> {
        asked.push_back("first:" + name);
        if (name == "mod.a") return lua::LoadedCode{Bytes("return 'a from first, ' .. select(1, ...)"), ""};
        if (name == "broken") return lua::LoadedCode{Bytes("return +"), ""};
        if (name == "fails") throw std::runtime_error("storage unavailable");
        // This would answer 'shadowed' if the loader were asked, so getting 42 below proves that
        // the built-in module wins.
        if (name == "answer") return lua::LoadedCode{Bytes("return 'shadowed'"), ""};
        return std::nullopt;
    });
    env->AddLoader([&](const std::string& name) -> std::optional<lua::LoadedCode> {
        asked.push_back("second:" + name);
        if (name == "mod.b") return lua::LoadedCode{Bytes("return 'b'"), "@custom/b.lua"};
        return std::nullopt;
    });
    EXPECT_EQ(Eval<int>("require 'answer'"), 42);  // built-in modules come before the loaders
    EXPECT_EQ(Eval<std::string>("require 'mod.a'"), "a from first, mod.a");
    EXPECT_EQ(Eval<std::string>("require 'mod.b'"), "b");
    // mod.a stops at the first loader, while mod.b is declined there and goes on to the second.
    // The built-in module leaves no entry at all.
    EXPECT_EQ(asked, (std::vector<std::string>{"first:mod.a", "first:mod.b", "second:mod.b"}));
    EXPECT_EQ(Eval<std::string>("require 'mod.a'"), "a from first, mod.a");  // cached by require
    EXPECT_EQ(asked.size(), 3u);

    EXPECT_NE(ErrorOf("require 'broken'").find("error loading module 'broken' from the host's loader"), std::string::npos);
    // A C++ exception thrown by a loader arrives as a Lua error that carries the exception's type
    // and text.
    EXPECT_NE(ErrorOf("require 'fails'").find("runtime_error: storage unavailable"), std::string::npos);
    const std::string missing = ErrorOf("require 'nowhere'");
    EXPECT_NE(missing.find("module 'nowhere' not found"), std::string::npos) << missing;
    EXPECT_NE(missing.find("no module 'nowhere' in the host's loader"), std::string::npos) << missing;
    // The chunk name given by a loader shows in error positions.
    env->AddLoader([](const std::string& name) -> std::optional<lua::LoadedCode> {
        if (name == "mod.err") return lua::LoadedCode{Bytes("\nerror('here')"), ""};
        return std::nullopt;
    });
    EXPECT_NE(ErrorOf("require 'mod.err'").find("mod.err:2: here"), std::string::npos);
}

TEST_F(LuaTest, TypedGlobals) {
    Run("n = 7 s = 'text' f = function(a, b) return a .. b end t = {k = 'v'}");
    EXPECT_EQ(env->GetGlobal<int>("n"), 7);
    EXPECT_EQ(env->GetGlobal<std::string>("s"), "text");
    EXPECT_EQ(env->GetGlobal<lua::Function>("f").Call<std::string>("a", "b"), "ab");
    EXPECT_EQ(env->GetGlobal<lua::Table>("t").Get<std::string>("k"), "v");
    // A missing global is no error for a Function, which comes back nil, nor for an optional,
    // which comes back empty. A global that exists with the wrong type throws, as the lines below
    // show.
    EXPECT_TRUE(env->GetGlobal<lua::Function>("missing").IsNil());
    EXPECT_FALSE(env->GetGlobal<std::optional<int>>("missing").has_value());
    EXPECT_THROW(env->GetGlobal<int>("s"), lua::LuaException);
    EXPECT_THROW(env->GetGlobal<lua::Function>("n"), lua::LuaException);
    env->SetGlobal("fromHost", std::vector<std::string>{"x", "y"});
    EXPECT_EQ(Eval<std::string>("table.concat(fromHost)"), "xy");
    // The call itself succeeds with "ab"; the exception comes from converting that to int.
    EXPECT_THROW(env->GetGlobal<lua::Function>("f").Call<int>("a", "b"), lua::LuaException);  // bad result
}

TEST_F(LuaTest, TablesHonourMetatablesUnlessRaw) {
    Run("base = {greet = function() return 'hi' end} obj = setmetatable({}, {__index = base})");
    const auto obj = env->GetGlobal<lua::Table>("obj");
    // greet lives in base and is found through __index; the raw read on the next line looks at obj
    // alone and finds nothing.
    EXPECT_TRUE(obj.IsFunction("greet"));
    EXPECT_TRUE(obj.RawGet("greet").IsNil());
    obj.Set("x", 5);
    EXPECT_EQ(obj.RawGet<int>("x"), 5);
    Run("strict = setmetatable({}, {__index = function(_, k) error('no field ' .. k) end})");
    // The lookup runs script code that raises an error, so even a plain read can throw.
    EXPECT_THROW(env->GetGlobal<lua::Table>("strict").Get("y"), lua::LuaException);
    EXPECT_THROW(obj.RawSet(lua::Value(), 1), lua::LuaException);  // a nil key
}

TEST_F(LuaTest, CompileWithoutRunning) {
    const auto ok = env->Compile(Bytes("ran = true"), "@check.lua");
    EXPECT_TRUE(ok.ok);
    // A nil here shows that compiling did not execute the assignment.
    EXPECT_TRUE(env->GetGlobal<lua::Value>("ran").IsNil());
    const auto bad = env->Compile(Bytes("if then"), "@check.lua");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("check.lua:1:"), std::string::npos) << bad.error;
}

TEST_F(LuaTest, PrecompiledChunksAreRefusedUnlessAllowed) {
    // string.dump gives a binary chunk. Lua does not verify bytecode, and a malformed chunk can
    // crash the interpreter, so loading one has to be switched on with binaryChunks.
    const std::string dumped = Eval<std::string>("string.dump(function() return 5 end)");
    EXPECT_FALSE(env->Compile(Bytes(dumped), "=dump").ok);
    EXPECT_THROW(env->DoString(dumped), lua::LuaException);
    lua::EnvOptions options;
    options.binaryChunks = true;
    lua::LuaEnv trusting(options);
    EXPECT_EQ(trusting.DoString(dumped).front().As<int>(), 5);
}

// Lua's file searchers look only where the host says: by default nowhere, not in the working
// directory, the system's Lua folders or LUA_PATH (test builds included).
TEST_F(LuaTest, FileSearchersLookOnlyWhereTheHostSays) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.path() / "probe.lua", "return 'found in the working directory'");
    testsupport::WriteFile(dir.path() / "dev" / "devprobe.lua", "return 'found in the developer folder'");
    // The working directory and the environment variable belong to the whole process, so both are
    // put back at the end for the tests that follow. They are changed before the environments are
    // made because Lua reads the path variable when its package library opens.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ::setenv("LUA_PATH_5_4", (dir.path() / "?.lua").c_str(), 1);
    {
        lua::LuaEnv plain;
        // Both search paths are empty, so nothing but the separator is left.
        EXPECT_EQ(plain.DoString("return package.path .. '|' .. package.cpath").front().As<std::string>(), "|");
        EXPECT_THROW(plain.DoString("return require('probe')"), lua::LuaException);
        lua::EnvOptions options;
        // With modulePath set, the dev folder is searched and nothing else: probe.lua still is not
        // found, although it lies in the working directory.
        options.modulePath = (dir.path() / "dev" / "?.lua").string();
        lua::LuaEnv developer(options);
        EXPECT_EQ(developer.DoString("return require('devprobe')").front().As<std::string>(), "found in the developer folder");
        EXPECT_THROW(developer.DoString("return require('probe')"), lua::LuaException);
    }
    ::unsetenv("LUA_PATH_5_4");
    std::filesystem::current_path(previous);
}

TEST_F(LuaTest, HousekeepingAndMemory) {
    EXPECT_GT(env->MemoryKb(), 0);
    Run("garbage = {} for i = 1, 20000 do garbage[i] = {i} end");
    // Measured while the global still holds all 20000 tables. Setting it to nil merely makes them
    // collectable, so the smaller figure is read after FullGc.
    const int full = env->MemoryKb();
    Run("garbage = nil");
    env->FullGc();
    EXPECT_LT(env->MemoryKb(), full);
    EXPECT_EQ(env->stats().fullCollections, 1u);
    env->Tick();
    EXPECT_EQ(env->stats().ticks, 1u);
    // The byte count may not fall below the whole kilobytes: 100 KB means at least 102400 bytes.
    EXPECT_GE(env->MemoryBytes(), static_cast<std::int64_t>(env->MemoryKb()) * 1024);
}

TEST_F(LuaTest, DisposedEnvironmentAnswersFailureValues) {
    env->Dispose();
    EXPECT_TRUE(env->IsDisposed());
    EXPECT_EQ(env->state(), nullptr);
    // Running code after the dispose throws, since there is no result to give. The other calls
    // answer with a default or a failed result, and Tick and a second Dispose do nothing harmful.
    EXPECT_THROW(env->DoString("return 1"), lua::LuaException);
    EXPECT_EQ(env->GetGlobal<int>("x"), 0);
    EXPECT_EQ(env->MemoryKb(), 0);
    EXPECT_FALSE(env->Compile(Bytes("x = 1"), "c").ok);
    EXPECT_NO_THROW(env->Tick());
    EXPECT_NO_THROW(env->Dispose());
}

// A host function called from Lua disposes (or destroys) the environment that is running it: the
// state must stay usable until the outermost call returns, then close.
std::unique_ptr<lua::LuaEnv>* g_owner = nullptr;

// Raised by hold before it calls its argument, so a finalizer's call counts even if the function
// it passes no longer runs. The test that reads it resets it for each round.
int g_hostCallsWhileClosing = 0;

// These functions find the environment through g_owner, which must be set before a script calls
// them. disposeNow leaves the LuaEnv object in place; destroyNow resets the pointer that owns it,
// so the fixture's env becomes null.
void BindDisposer(lua::Binder& b) {
    b.Function("disposeNow", [] { (*g_owner)->Dispose(); });
    b.Function("destroyNow", [] { g_owner->reset(); });
    // Holds what it is given, calls it (inert once the state is closing).
    b.Function("hold", [](const lua::Function& f) {
        ++g_hostCallsWhileClosing;
        f.Call();
    });
}

class DeferredCloseTest : public LuaTest {
protected:
    lua::EnvOptions Options() override {
        lua::EnvOptions options;
        options.bindings.push_back(&BindDisposer);
        return options;
    }
    // g_owner points to the fixture's unique_ptr, not to the environment inside, so destroyNow can
    // empty it and a new environment put there later is found too. GoogleTest makes a new fixture
    // object per test, so the address has to be stored anew each time.
    void SetUp() override {
        LuaTest::SetUp();
        g_owner = &env;
    }
};

TEST_F(DeferredCloseTest, DisposeFromInsideACallClosesWhenTheCallReturns) {
    Run("function later() return 'late' end");
    const auto later = env->GetGlobal<lua::Function>("later");
    // The script goes on using its table and sets a global after the dispose, which works only
    // while the state is open.
    auto results = Run("local t = {} for i = 1, 100 do t[i] = {} end disposeNow() after = #t return after");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].IsAlive());  // the state closed after the call returned
    EXPECT_TRUE(env->IsDisposed());
    EXPECT_EQ(later.Call<std::string>(), "");  // inert
}

TEST_F(DeferredCloseTest, DestroyingTheEnvironmentFromInsideACallIsSafe) {
    // The thousand strings are made after the environment was destroyed, so a state closed too
    // early would be hit here.
    Run("function f() destroyNow() local keep = {} for i = 1, 1000 do keep[i] = tostring(i) end return #keep end");
    const auto f = env->GetGlobal<lua::Function>("f");
    // The result is converted to a C++ int before the state closes, so it survives where a
    // lua::Value would no longer be alive.
    EXPECT_EQ(f.Call<int>(), 1000);  // the call finished on the still-open state, which closed after it
    EXPECT_EQ(env, nullptr);
    EXPECT_FALSE(f.IsAlive());
}

TEST_F(DeferredCloseTest, FinalizersCallingTheHostWhileTheStateCloses) {
    // The first round destroys the environment from the host, the second from a script.
    for (bool fromInside : {false, true}) {
        SCOPED_TRACE(fromInside);
        // The first round leaves env null, so the second needs a new environment. g_owner still
        // points to the same unique_ptr and needs no update.
        if (!env) env = std::make_unique<lua::LuaEnv>(Options());
        g_hostCallsWhileClosing = 0;
        // The global keep holds the tables, so their finalizers wait until the state closes. Each
        // then calls the host and passes it a newly made function, which hold takes as a handle in
        // the middle of the close.
        Run("keep = {} for i = 1, 50 do keep[i] = setmetatable({}, {__gc = function() hold(function() end) end}) end");
        if (fromInside) Run("destroyNow()");
        else env.reset();
        EXPECT_EQ(env, nullptr);
        EXPECT_EQ(g_hostCallsWhileClosing, 50);
    }
}

TEST_F(DeferredCloseTest, ACallBatchSharesOneHandlerAndHoldsTheState) {
    // viaHost counts the results of pcall: a successful disposeNow gives just true, so 1, while a
    // failure would add the error message and give 2.
    Run("function inc(x) return x + 1 end function bad() error('batched') end"
        " function viaHost() return select('#', pcall(disposeNow)) end");
    const auto inc = env->GetGlobal<lua::Function>("inc");
    const auto bad = env->GetGlobal<lua::Function>("bad");
    const auto viaHost = env->GetGlobal<lua::Function>("viaHost");
    lua_State* L = env->state();
    {
        lua::CallBatch batch(*env);
        // Taken after the batch is set up, so anything the batch keeps on the stack is part of the
        // level that later calls must return to.
        const int top = lua_gettop(L);
        EXPECT_EQ(inc.Call<int>(1), 2);
        try {
            bad.Call();
            ADD_FAILURE() << "no exception";
        } catch (const lua::LuaException& e) {
            EXPECT_NE(e.message().find("batched"), std::string::npos);
            EXPECT_NE(e.traceback().find("bad"), std::string::npos);
        }
        // A failed call also has to leave the stack at the batch's level, so that the next call
        // can go on from there.
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(inc.Call<int>(2), 3);
        EXPECT_EQ(viaHost.Call<int>(), 1);  // disposes from inside Lua: the close waits for the batch
        EXPECT_TRUE(env->IsDisposed());
        // The function would return 4 if it still ran; 0 is the default of an inert call.
        EXPECT_EQ(inc.Call<int>(3), 0);     // inert from the moment of the dispose
        EXPECT_EQ(lua_gettop(L), top);      // the state itself is still open
    }
    // Leaving the scope ends the batch, and with it the last hold on the state, so the waiting
    // close takes place.
    EXPECT_EQ(env->state(), nullptr);
}

TEST_F(LuaTest, ScriptFinalizersRunSafely) {
    // A finalizer written in Lua may run inside any host call that allocates.
    Run("count = 0 for i = 1, 200 do setmetatable({}, {__gc = function() count = count + 1 end}) end");
    // Creating tables from the host gives the collector a chance to run pending finalizers inside
    // these calls. FullGc takes care of the rest, and the total of 200 shows that each ran exactly
    // once.
    for (int i = 0; i < 50; ++i) env->NewTable();
    env->FullGc();
    EXPECT_EQ(env->GetGlobal<int>("count"), 200);
    // An error in a finalizer has no caller to reach, so it must not escape from FullGc as an
    // exception; it ends up in the log as a warning.
    Run("setmetatable({}, {__gc = function() error('in finalizer') end})");
    env->FullGc();
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "in finalizer"));
}

TEST_F(LuaTest, PrintGoesToTheEngineLog) {
    // print joins its arguments with tabs and writes nil and true as words. LogError also takes
    // the number 12 and logs it as text.
    Run("print('hello', 1, 2.5, nil, true) Engine.Debug.LogWarning('careful') Engine.Debug.LogError(12)");
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "hello\t1\t2.5\tnil\ttrue"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "careful"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "12"));
}

}  // namespace
