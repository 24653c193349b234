/*
 * Tests the host that runs a game's Lua scripts: how it starts them, drives them frame by frame,
 * passes application events and host calls to them, and takes them down again. A typical test
 * builds a host through the fixture, lets it load a small entry module, injects Lua snippets, runs
 * engine frames and compares the `trace` table the scripts filled. Whatever must outlive a Lua
 * state goes through two C++ globals that bound hooks reach from Lua. The fixture registers those
 * hooks before a host exists, keeps stored preferences in a temporary folder and resets the shared
 * globals around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "lua/callback_converter.h"
#include "lua/disposable_behaviour.h"
#include "lua/lua_event_holder.h"
#include "lua/lua_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/engine/tween.h"
#include "platform/lua/binding.h"
#include "profiling/harbel_profiler.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

// The entry module most tests start from: every entry global notes its call in `trace`, and
// tests hook behaviour in through the optional globals onUpdate, onLate and onAwake.
const char* MAIN = R"lua(
trace = {}
function note(s) trace[#trace + 1] = s end
frame = 0
mgr = LuaManager.Instance
function Awake() note('Awake') if onAwake then onAwake() end end
function LuaUpdate(dt) frame = frame + 1 if onUpdate then onUpdate(dt) end end
function LuaLateUpdate() if onLate then onLate() end end
function LuaDestroy() note('LuaDestroy') if onDestroy then onDestroy() end end
function OnLowMemory() note('OnLowMemory') end
function LuaOnApplicationFocus(f) note('Focus:' .. tostring(f)) end
function LuaOnApplicationPause(p) note('Pause:' .. tostring(p)) end
function CreateLuaComponentByName(go, name) return {name = name, object = go} end
function HostCallLuaMethod(script, fn, argv)
  local parts = {}
  for i, v in ipairs(argv or {}) do parts[i] = tostring(v) end
  note('Call:' .. script .. '.' .. fn .. ':' .. (argv and table.concat(parts, '|') or 'nil'))
end
)lua";

// The host takes module code as bytes, so the text is copied by its length, without a terminating
// zero.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Host-side record, for what happens after a state is gone.
std::vector<std::string> g_notes;
// C++ code that a test wants to run in the middle of a Lua call. This is how a host gets disabled,
// destroyed or replaced while its own script is still on the stack.
std::function<void()> g_hostAction;

// Test.Note writes to g_notes and not to the `trace` table, so an entry can still be read when the
// state that made it has been closed.
void BindTestHooks(lua::Binder& b) {
    b.Function("Test.Note", [](const std::string& s) { g_notes.push_back(s); });
    b.Function("Test.HostAction", [] {
        // Calling an empty std::function throws, so a script may call Test.HostAction even when
        // the test has set no action.
        if (g_hostAction) g_hostAction();
    });
}

// Counts its LuaDispose calls and records whether the host reported itself as disposing during the
// call. The flag has to be sampled inside the callback, because it is false again once OnDisable
// has returned.
class Disposable : public DisposableBehaviour {
public:
    void LuaDispose() override {
        ++disposed;
        // With no host alive Instance() is null, so the pointer is tested before the flag is read.
        sawDisposing = LuaManager::Instance() && LuaManager::Instance()->LuaDisposing();
    }
    int disposed = 0;
    bool sawDisposing = false;
};

// Counts how often the teardown asks a component to drop its Lua event handlers; a correct
// teardown does it once.
class EventHolder : public engine::Behaviour, public ILuaEventHolder {
public:
    void ClearLuaEvent() override { ++cleared; }
    int cleared = 0;
};

// The base for the host tests. It does not create a host itself: a test picks MakeHost for one
// that has not loaded scripts yet, or StartHost for one whose entry module has run.
class LuaHostTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The data path has to point at the temporary folder before the preference store is reset,
        // so that the store never works on a real user's folder.
        engine::Paths::SetPersistentDataPath(temp.path());
        engine::PreferenceStore::ResetSharedForTests();
        // An empty override leaves the host to its default, which the tests below see behaving as
        // a test build; a test that needs release behaviour sets false itself.
        LuaManager::SetTestModeForTests(std::nullopt);
        lua::Bindings::Register("test.hooks", &BindTestHooks);
        g_notes.clear();
        g_hostAction = nullptr;
    }
    void TearDown() override {
        // The action may hold pointers or references to locals of the finished test, so it is
        // dropped before the engine shuts down and could still run scripts.
        g_hostAction = nullptr;
        // The engine goes down while the hooks and the paths are still in place; they are taken
        // away after it.
        EngineTest::TearDown();
        lua::Bindings::Unregister("test.hooks");
        LuaManager::SetTestModeForTests(std::nullopt);
        engine::PreferenceStore::ResetSharedForTests();  // onto the temporary folder, before it goes
        engine::Paths::ResetForTests();
    }

    // Creates the host on its own scene object and leaves it uninitialised. A host that already
    // exists is destroyed by this, so pointers to it must not be used afterwards.
    LuaManager* MakeHost(const std::string& name = "LuaManager") {
        return engine::SceneObject::Create(name)->AddComponent<LuaManager>();
    }
    // `main` becomes the module "Main" and replaces an entry of that name in `extra`; the other
    // entries are the modules that scripts can require.
    LuaManager* StartHost(const std::string& main = MAIN, LuaManager::CodeMap extra = {}) {
        LuaManager* host = MakeHost();
        extra["Main"] = Bytes(main);
        host->Initialize(std::move(extra));
        return host;
    }
    std::vector<lua::Value> Run(LuaManager* host, const std::string& code) { return host->luaEnv()->DoString(code); }
    // Evaluates one Lua expression and converts its first result. The expression must yield at
    // least one value, since front() is taken without a check.
    template <class T>
    T Eval(LuaManager* host, const std::string& expression) {
        return host->luaEnv()->DoString("return " + expression).front().As<T>();
    }
    std::string Trace(LuaManager* host) { return Eval<std::string>(host, "table.concat(trace, ',')"); }
    // Returns the entries so far and starts a new table, so the next comparison sees later entries
    // only. This works because note() looks up the global `trace` at each call.
    std::string TakeTrace(LuaManager* host) {
        std::string t = Trace(host);
        Run(host, "trace = {}");
        return t;
    }
    // Has to run before the host is initialised, or the launch steps are not measured.
    Harbel::Profiling::HarbelProfiler* MakeProfiler() {
        auto* profiler = engine::SceneObject::Create("HarbelProfiler")->AddComponent<Harbel::Profiling::HarbelProfiler>();
        profiler->Init();
        return profiler;
    }
    // The latest launch step of that name the profiler measured; none when there is none.
    static std::shared_ptr<Harbel::Profiling::TimeStamp> LastStep(Harbel::Profiling::HarbelProfiler& profiler, const std::string& name) {
        // Steps with the same name pile up when one test starts several hosts, so the search runs
        // backwards from the newest.
        const auto& launch = profiler.launchTimeProfiler();
        for (int i = launch.launchStepCount() - 1; i >= 0; --i)
            if (auto step = launch.GetLaunchStepAt(i); step->name() == name) return step;
        return nullptr;
    }
    // A step still running has a negative time, so zero or more means that it was ended, even when
    // it took no measurable time.
    static bool StepClosed(Harbel::Profiling::HarbelProfiler& profiler, const std::string& name) {
        const auto step = LastStep(profiler, name);
        return step && step->time() >= 0;
    }
    // Script errors are logged as exceptions and the host's own complaints as errors, so both
    // kinds are added up. Warnings do not count.
    int ErrorsLogged() const { return static_cast<int>(Logged(engine::LogType::Error).size() + Logged(engine::LogType::Exception).size()); }

    testsupport::TempDir temp;
};

// --- initialisation --------------------------------------------------------------------------------

TEST_F(LuaHostTest, NothingReachesScriptsBeforeInitialize) {
    LuaManager* host = MakeHost();
    EXPECT_EQ(LuaManager::Instance(), host);
    Frames(3);
    engine_->SetPaused(true);
    engine_->SetFocused(false);
    engine_->NotifyLowMemory();
    // Disabling a host that never started has nothing to tear down and must not log an error; the
    // same goes for the bridge call after it.
    host->OnDisable();
    host->HostCallLuaMethod("Win", "Show");
    EXPECT_FALSE(host->Initialized());
    EXPECT_EQ(host->luaEnv(), nullptr);
    EXPECT_EQ(host->GetMemory(), 0);
    EXPECT_EQ(ErrorsLogged(), 0);
}

TEST_F(LuaHostTest, InitializeRunsMainSetsGlobalsAndCallsAwake) {
    Harbel::Profiling::HarbelProfiler* profiler = MakeProfiler();
    LuaManager* host = StartHost();
    EXPECT_TRUE(host->Initialized());
    EXPECT_EQ(Trace(host), "Awake");
    EXPECT_EQ(Eval<std::string>(host, "json.encode({1, {a = json.null}})"), "[1,{\"a\":null}]");
    EXPECT_TRUE(Eval<bool>(host, "rawequal(Root, mgr.node) and rawequal(mgr, LuaManager.Instance)"));
    EXPECT_TRUE(Eval<bool>(host, "mgr.Initialized"));
    EXPECT_GT(host->GetMemory(), 0);
    // The Lua environment reports kilobytes and the host reports bytes.
    EXPECT_EQ(host->GetMemory(), host->luaEnv()->MemoryKb() * 1024);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[LuaManager]Initialize"));
    // The launch steps are the profiler's, in order, each closed; the heap is watched as "Lua".
    const auto& launch = profiler->launchTimeProfiler();
    ASSERT_EQ(launch.launchStepCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // The extra parentheses around the array are needed, because the macro would otherwise
        // split its arguments at the commas inside the braces.
        EXPECT_EQ(launch.GetLaunchStepAt(i)->name(), (std::array{"luaEngine", "luaInit", "luaStart"}[i]));
        EXPECT_GE(launch.GetLaunchStepAt(i)->time(), 0) << i;
    }
    Frames(1);
    EXPECT_GT(profiler->GetMemorySize(LuaManager::LUA_MEMORY_WATCH), 0);
    EXPECT_EQ(ErrorsLogged(), 0);

    // The second call is refused with an error and Main does not run again, so the trace still
    // holds a single Awake.
    host->Initialize({{"Main", Bytes(MAIN)}});  // once per host
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[LuaManager]Initialize: this host was initialised before"));
    EXPECT_EQ(Trace(host), "Awake");

    host->OnDisable();  // the watch goes with the scripts
    // A size of -1 means that the profiler knows no watch of this name, as opposed to a watch that
    // reads zero.
    EXPECT_EQ(profiler->GetMemorySize(LuaManager::LUA_MEMORY_WATCH), -1);
}

TEST_F(LuaHostTest, AFaultyEntryModuleLeavesTheHostUninitialised) {
    // Three ways to fail: the module does not compile, it raises while running, or it runs through
    // but leaves something other than a function in a global the host wants to call.
    const std::pair<const char*, const char*> cases[] = {
        {"function Awake( end", "error loading module 'Main' from the host's loader:\n\tMain:1:"},
        {"error('main failed')", "main failed"},
        {"LuaUpdate = 5", "global 'LuaUpdate': function expected, got number"},
    };
    Harbel::Profiling::HarbelProfiler* profiler = MakeProfiler();
    for (const auto& [main, message] : cases) {
        SCOPED_TRACE(main);
        // The profiler is shared by all the cases, so the count is taken per case to prove that
        // this host added steps of its own and that LastStep does not find those of an earlier
        // one.
        const int steps = profiler->launchTimeProfiler().launchStepCount();
        LuaManager* host = MakeHost();
        try {
            host->Initialize({{"Main", Bytes(main)}});
            ADD_FAILURE() << "no exception";
        } catch (const lua::LuaException& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(host->Initialized());
        EXPECT_GT(profiler->launchTimeProfiler().launchStepCount(), steps);
        EXPECT_TRUE(StepClosed(*profiler, "luaInit"));  // the step still closed
        // The failed start may have logged something itself, so the frames and the pause are
        // measured against this count and not against zero.
        const int errors = ErrorsLogged();
        Frames(2);
        engine_->SetPaused(true);
        EXPECT_EQ(ErrorsLogged(), errors);  // nothing is called
        // The component dies at once, but its memory goes in the next frame, which is why a frame
        // follows before the next host is made.
        engine::DestroyImmediate(&host->sceneObject());
        Frames(1);
    }
    // A missing entry module is reported by the loader and fails too.
    LuaManager* host = MakeHost();
    EXPECT_THROW(host->Initialize({}), lua::LuaException);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[LuaManager]CustomLoader found no code for module Main"));
}

// In the map editor's scene the host's own loader stays out (the editor brings its modules); in
// any other scene the entry module comes from the packed code.
TEST_F(LuaHostTest, TheMapEditorSceneGoesWithoutTheHostsLoader) {
    // The comparison is exact: other letter case ("mapeditor") or a longer name ("MapEditor2")
    // counts as an ordinary scene and gets the loader.
    for (const auto& [scene, loaderInstalled] : {std::pair<const char*, bool>{"MapEditor", false}, {"Battle", true}, {"mapeditor", true}, {"MapEditor2", true}}) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene(scene)));
        LuaManager* host = MakeHost();
        bool started = true;
        try {
            host->Initialize({{"Main", Bytes(MAIN)}});
        } catch (const lua::LuaException& e) {
            started = false;
            // This is Lua's own message for a module that no searcher found, so it shows that the
            // host's loader was absent and did not merely fail.
            EXPECT_NE(std::string(e.what()).find("module 'Main' not found"), std::string::npos) << e.what();
        }
        EXPECT_EQ(started, loaderInstalled);
        EXPECT_EQ(host->Initialized(), loaderInstalled);
        engine::DestroyImmediate(&host->sceneObject());
        Frames(1);
    }
}

TEST_F(LuaHostTest, AwakeFailurePropagatesButTheHostIsInitialised) {
    Harbel::Profiling::HarbelProfiler* profiler = MakeProfiler();
    LuaManager* host = MakeHost();
    std::string main = MAIN;
    // A later definition of a global function replaces the earlier one, and the host calls Awake
    // after the whole module has run, so this version is the one called.
    main += "function Awake() error('awake failed') end";
    EXPECT_THROW(host->Initialize({{"Main", Bytes(main)}}), lua::LuaException);
    // The host counts as initialised before Awake is called. An error in Awake therefore reaches
    // the caller of Initialize but leaves a host that still has to be torn down.
    EXPECT_TRUE(host->Initialized());
    EXPECT_TRUE(StepClosed(*profiler, "luaStart"));
}

TEST_F(LuaHostTest, PackedModulesAreHandedOutOnce) {
    LuaManager* host = StartHost(MAIN, {{"game.util", Bytes("return {value = 7}")}});
    EXPECT_EQ(Eval<int>(host, "require('game.util').value"), 7);
    // Without this line require would answer from Lua's own cache and never ask the loader again.
    // The loader gave the code away the first time, so the second request finds none.
    Run(host, "package.loaded['game.util'] = nil");
    const auto results = Run(host, "return pcall(require, 'game.util')");
    EXPECT_FALSE(results[0].As<bool>());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[LuaManager]CustomLoader found no code for module game.util"));
    // Probing names are not reported.
    const auto before = Logged(engine::LogType::Error).size();
    // These two names are looked up on purpose to see whether they exist. "perfx" below shows that
    // the exemption does not reach each name that merely begins with "perf".
    Run(host, "pcall(require, 'TestCodeExecuter') pcall(require, 'perf.probe')");
    EXPECT_EQ(Logged(engine::LogType::Error).size(), before);
    Run(host, "pcall(require, 'perfx')");
    EXPECT_EQ(Logged(engine::LogType::Error).size(), before + 1);
}

// --- frame timing ----------------------------------------------------------------------------------

TEST_F(LuaHostTest, OncePerSecondStepWithQuarterSecondFrames) {
    LuaManager* host = StartHost();
    Run(host, "mgr:RegisterUpdatePerSecond(function() note('S' .. frame) end)");
    Frames(10, 0.25f);
    // `frame` grows before anything is noted, so the first frame is 1. The step fires at once and
    // then every fourth frame, as 4 * 0.25 s make one second.
    EXPECT_EQ(TakeTrace(host), "Awake,S1,S5,S9");
    // The environment's own tick belongs to the once-per-second step, so ten frames give three
    // ticks, not ten.
    EXPECT_EQ(host->luaEnv()->stats().ticks, 3u);
    // The remainder is carried over and not thrown away: frames 9 and 10 have left 0.25 each.
    EXPECT_FLOAT_EQ(host->secondAccumulator(), 0.5f);
}

TEST_F(LuaHostTest, AFrameWithZeroScaledTimeStillUpdatesAndAdvancesTheCollectionTimer) {
    LuaManager* host = StartHost();
    Run(host, "onUpdate = function(dt) note('U' .. dt) end mgr:RegisterUpdate(function(dt) note('R' .. dt) end)"
              " mgr:RegisterUpdatePerSecond(function() note('S') end)");
    // Scaled time stands still from here while real time goes on, which separates the two timers.
    engine::Time::SetTimeScale(0.0f);
    Frames(2, 1.0f);
    EXPECT_EQ(TakeTrace(host), "Awake,U0.0,R0.0,U0.0,R0.0");
    // The collection timer starts at 1 and takes unscaled time: 1 + 2 * 1.0 = 3. The accumulator
    // below also starts at 1 but takes scaled time, so it stays there and the per-second callback
    // never fires.
    EXPECT_FLOAT_EQ(host->collectGarbageTimer(), 3.0f);
    EXPECT_FLOAT_EQ(host->secondAccumulator(), 1.0f);
}

TEST_F(LuaHostTest, FullCollectionAfter29SecondsThenEvery30) {
    LuaManager* host = StartHost();
    // The timer starts at 1, so 28 frames of one second bring it to 29, and the 29th reaches 30
    // and collects. It then restarts from 0, so the next collection takes a full 30 frames.
    Frames(28, 1.0f);
    EXPECT_EQ(host->luaEnv()->stats().fullCollections, 0u);
    Frames(1, 1.0f);
    EXPECT_EQ(host->luaEnv()->stats().fullCollections, 1u);
    Frames(29, 1.0f);
    EXPECT_EQ(host->luaEnv()->stats().fullCollections, 1u);
    Frames(1, 1.0f);
    EXPECT_EQ(host->luaEnv()->stats().fullCollections, 2u);
}

// --- dispatch ----------------------------------------------------------------------------------------

TEST_F(LuaHostTest, DispatchFollowsTheSnapshotRules) {
    struct Case {
        const char* name;
        const char* setup;
        int frames;
        const char* expected;
    };
    // Duplicates as an example: frame 1 calls d twice (d1,d1), the late hook of that frame removes
    // one of the two entries, and frame 2 calls the other (d2). In the last case the per-second
    // callback comes before the late one within frame 1, hence s1,l1.
    const Case cases[] = {
        {"self-unregister is called this frame, not the next",
         "local function a() note('a' .. frame) mgr:UnregisterUpdate(a) end mgr:RegisterUpdate(a)", 2, "a1"},
        {"a registration made during the dispatch runs from the next frame",
         "local function b() note('b' .. frame) end"
         " local function a() note('a' .. frame) if frame == 1 then mgr:RegisterUpdate(b) end end mgr:RegisterUpdate(a)",
         2, "a1,a2,b2"},
        {"duplicates run twice; one unregistration leaves one",
         "local function d() note('d' .. frame) end mgr:RegisterUpdate(d) mgr:RegisterUpdate(d)"
         " onLate = function() if frame == 1 then mgr:UnregisterUpdate(d) end end",
         2, "d1,d1,d2"},
        {"unregistering through a new wrap of the same function",
         "function g() note('g' .. frame) end mgr:RegisterUpdate(g) onLate = function() mgr:UnregisterUpdate(g) end", 2, "g1"},
        {"an entry unregistered by an earlier one is still called in that dispatch",
         "local b local function a() note('a' .. frame) mgr:UnregisterUpdate(b) end b = function() note('b' .. frame) end"
         " mgr:RegisterUpdate(a) mgr:RegisterUpdate(b)",
         2, "a1,b1,a2"},
        {"unregistering an unknown function does nothing",
         "local function a() note('a' .. frame) end mgr:RegisterUpdate(a) mgr:UnregisterUpdate(function() end)", 1, "a1"},
        {"ClearComponentsUpdate keeps the late callbacks",
         "mgr:RegisterUpdate(function() note('u') end) mgr:RegisterUpdatePerSecond(function() note('s') end)"
         " mgr:RegisterLateUpdate(function() note('l' .. frame) end) mgr:ClearComponentsUpdate()",
         2, "l1,l2"},
        {"late and per-second lists unregister too",
         "local function l() note('l' .. frame) mgr:UnRegisterLateUpdate(l) end mgr:RegisterLateUpdate(l)"
         " local function s() note('s' .. frame) mgr:UnregisterUpdatePerSecond(s) end mgr:RegisterUpdatePerSecond(s)",
         3, "s1,l1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuaManager* host = StartHost();
        // Drops the entry that Awake left, so that the expected strings hold nothing but the
        // case's own notes.
        Run(host, "trace = {}");
        Run(host, c.setup);
        // At a quarter second per frame the per-second list fires in frame 1 and would not fire
        // again before frame 5, so no case here sees it twice.
        Frames(c.frames, 0.25f);
        EXPECT_EQ(Trace(host), c.expected);
        engine::DestroyImmediate(&host->sceneObject());
        Frames(1);
    }
    EXPECT_EQ(ErrorsLogged(), 0);
}

TEST_F(LuaHostTest, HostSideRegistrationsCompareByTarget) {
    LuaManager* host = StartHost();
    int calls = 0;
    struct Counter {
        int* calls;
        void Tick(float) { ++*calls; }
    } counter{&calls};
    // Member() builds a new action object each time. Unregistering can work only because two
    // actions with the same object and the same method compare equal.
    host->RegisterUpdate(LuaManager::UpdateAction::Member(&counter, &Counter::Tick));
    host->RegisterUpdate(LuaManager::UpdateAction::Member(&counter, &Counter::Tick));
    Frames(1);
    EXPECT_EQ(calls, 2);
    host->UnregisterUpdate(LuaManager::UpdateAction::Member(&counter, &Counter::Tick));
    Frames(1);
    // Two registrations gave two calls in the first frame; one unregistration removed one of them,
    // so the second frame adds a single call.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(host->UpdateCount(), 1);
    // Lua functions held by the host compare by the function itself.
    Run(host, "function h(dt) end");
    // Two separate lookups of `h` give two handles to one function, and they have to be equal for
    // a script's unregistration to find its entry.
    const auto a = host->luaEnv()->GetGlobal<LuaManager::UpdateAction>("h");
    const auto b = host->luaEnv()->GetGlobal<LuaManager::UpdateAction>("h");
    EXPECT_TRUE(a == b);
    host->RegisterUpdate(a);
    host->UnregisterUpdate(b);
    // The one entry left is the Counter's; the Lua function was added through one handle and
    // removed through the other.
    EXPECT_EQ(host->UpdateCount(), 1);
}

TEST_F(LuaHostTest, AFailingLuaUpdateIsLoggedAndTheNextFrameRuns) {
    LuaManager* host = StartHost();
    Run(host, "onUpdate = function() if frame == 1 then error('update broke') end end"
              " mgr:RegisterUpdate(function() note('r' .. frame) end)"
              " mgr:RegisterLateUpdate(function() note('l' .. frame) end)");
    Frames(2);
    // LuaUpdate and the registered callbacks run in that order under one guard, so an error in the
    // first skips the second (no r1). The late step is guarded separately, so l1 is there.
    EXPECT_EQ(Trace(host), "Awake,l1,r2,l2");  // frame 1 skipped its registered callbacks only
    const auto exceptions = Logged(engine::LogType::Exception);
    ASSERT_EQ(exceptions.size(), 1u);
    // rfind with position 0 tests for a prefix: the logged text must start with the exception's
    // name.
    EXPECT_EQ(exceptions[0].rfind("LuaException: ", 0), 0u) << exceptions[0];
    EXPECT_NE(exceptions[0].find("update broke"), std::string::npos);
    EXPECT_NE(exceptions[0].find("stack traceback:"), std::string::npos);

    // A failing callback ends its dispatch for that frame only.
    Run(host, "trace = {} mgr:ClearComponentsUpdate() onUpdate = nil"
              " mgr:RegisterUpdate(function() note('x' .. frame) if frame == 3 then error('callback broke') end end)"
              " mgr:RegisterUpdate(function() note('y' .. frame) end)");
    Frames(2);
    // Frame 3 logs x3 and then raises, which costs y3 its turn; frame 4 runs both again.
    EXPECT_EQ(Trace(host), "x3,l3,x4,y4,l4");
    EXPECT_EQ(Logged(engine::LogType::Exception).size(), 2u);
}

// A game may leave out any per-frame or event hook: it is skipped with one warning per host, not
// an error every frame. A missing Awake is still a fault: the scripts cannot start without it.
TEST_F(LuaHostTest, AMissingOptionalHookIsSkippedWithOneWarning) {
    LuaManager* host = MakeHost();
    host->Initialize({{"Main", Bytes("function Awake() end function LuaUpdate() end")}});
    // Fifty frames without LuaLateUpdate must give one warning, not fifty. The two focus changes
    // below check the same for an event hook.
    Frames(50);
    host->OnApplicationFocus(false);
    host->OnApplicationFocus(true);
    EXPECT_TRUE(Logged(engine::LogType::Exception).empty());
    const auto warnings = Logged(engine::LogType::Warning);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "[LuaManager]the scripts define no global 'LuaLateUpdate'; it is skipped"), 1);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "[LuaManager]the scripts define no global 'LuaOnApplicationFocus'; it is skipped"), 1);

    // Making this host destroys the one above, so `host` must not be used any more.
    LuaManager* noAwake = MakeHost();
    EXPECT_THROW(noAwake->Initialize({{"Main", Bytes("function LuaUpdate() end")}}), lua::LuaException);
}

TEST_F(LuaHostTest, ADispatchStopsOnceTheHostIsDisabled) {
    LuaManager* host = StartHost();
    // The host is disabled from within its own dispatch, which the first callback triggers.
    g_hostAction = [host] { host->OnDisable(); };
    Run(host, "mgr:RegisterUpdate(function() note('first') Test.HostAction() note('still running') end)"
              " mgr:RegisterUpdate(function() note('second') end)");
    Frames(2);
    // Lua code that is already running finishes ("still running"), but the host checks its state
    // before each further callback, so "second" is never called although the copied list still
    // holds it.
    EXPECT_EQ(Trace(host), "Awake,first,LuaDestroy,still running");
    EXPECT_FALSE(host->Initialized());
}

// --- app events and the bridge -----------------------------------------------------------------------

TEST_F(LuaHostTest, PauseFocusAndLowMemoryReachTheScripts) {
    LuaManager* host = StartHost();
    engine_->SetPaused(true);
    engine_->SetPaused(false);
    engine_->SetFocused(false);
    engine_->NotifyLowMemory();
    EXPECT_EQ(TakeTrace(host), "Awake,Pause:true,Pause:false,Focus:false,OnLowMemory");
    // Disabling the component runs the same teardown as OnDisable, so LuaDestroy is the last thing
    // the scripts hear.
    host->SetEnabled(false);  // the engine disables the host
    engine_->SetPaused(true);
    engine_->NotifyLowMemory();
    EXPECT_EQ(Trace(host), "LuaDestroy");
}

TEST_F(LuaHostTest, CallBridge) {
    LuaManager* host = StartHost();
    // The arguments arrive in Lua as one array table, whatever their types. Without arguments the
    // scripts get nil and not an empty table, as the Hide call shows.
    host->HostCallLuaMethod("Win", "Show", std::vector<lua::Variant>{std::string("msg"), std::int64_t{3}, true});
    host->HostCallLuaMethod("Win", "Hide");
    EXPECT_EQ(TakeTrace(host), "Awake,Call:Win.Show:msg|3|true,Call:Win.Hide:nil");
    // The resolved global is cached per key.
    Run(host, "HostCallLuaMethod = function() note('replaced') end");
    // Win.Show was resolved earlier and still reaches the old function; Other.Fn is new, is looked
    // up now and finds the replacement. A script that redefines this global does not affect keys
    // used before.
    host->HostCallLuaMethod("Win", "Show");
    host->HostCallLuaMethod("Other", "Fn");
    EXPECT_EQ(TakeTrace(host), "Call:Win.Show:nil,replaced");
    // From scripts too.
    Run(host, "mgr:HostCallLuaMethod('Lua', 'Side', {1, 2})");
    EXPECT_EQ(TakeTrace(host), "replaced");

    // A key that has not been used yet needs the global, so its absence is reported as an error
    // naming script and method; nothing is thrown.
    Run(host, "HostCallLuaMethod = nil");
    host->HostCallLuaMethod("New", "Key");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "can not find lua method New.Key"));

    host->OnDisable();
    Run(host, "trace = {}");
    host->HostCallLuaMethod("Win", "Show");  // cached before; after the disable nothing reaches the scripts
    EXPECT_EQ(Trace(host), "");
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "HostCallLuaMethod Win.Show ignored"));
}

TEST_F(LuaHostTest, CreateLuaComponentByName) {
    LuaManager* host = StartHost();
    engine::SceneObject* go = engine::SceneObject::Create("panel");
    // In a test build a name starting with "Test" is created like any other.
    const std::pair<const char*, bool> testBuild[] = {{"Panel", true}, {"TestWindow", true}, {"TestText", true}};
    for (const auto& [name, created] : testBuild) {
        const lua::Table t = host->CreateLuaComponentByName(go, name);
        EXPECT_EQ(!t.IsNil(), created) << name;
        EXPECT_EQ(t.RawGet<std::string>("name"), name);
        EXPECT_EQ(t.RawGet<engine::SceneObject*>("object"), go);
    }
    LuaManager::SetTestModeForTests(false);
    // In a release build names starting with "Test" are refused, including "Test" itself and
    // "Tester", while "TestText" and "TestSimpleButton" pass.
    const std::pair<const char*, bool> releaseBuild[] = {
        {"Panel", true}, {"TestText", true}, {"TestSimpleButton", true}, {"TestWindow", false}, {"Test", false}, {"Tester", false}};
    for (const auto& [name, created] : releaseBuild) {
        SCOPED_TRACE(name);
        // A refusal switches the object off, so it is switched on again before each name;
        // otherwise a refused name would spoil the check of the next one.
        go->SetActive(true);
        const lua::Table t = host->CreateLuaComponentByName(go, name);
        EXPECT_EQ(!t.IsNil(), created);
        EXPECT_EQ(go->activeSelf(), created);
        EXPECT_EQ(LoggedContains(engine::LogType::Error, std::string("Test lua class ") + name + " in release mode!"), !created);
    }
}

// --- disable, destroy, restart -----------------------------------------------------------------------

TEST_F(LuaHostTest, DisableTearsTheScriptWorldDown) {
    LuaManager* host = StartHost();
    engine::SceneObject* active = engine::SceneObject::Create("active");
    auto* d1 = active->AddComponent<Disposable>();
    auto* holder = active->AddComponent<EventHolder>();
    // The teardown has to find components on inactive objects too, because they may hold Lua
    // references just the same.
    engine::SceneObject* inactive = engine::SceneObject::Create("inactive");
    auto* d2 = inactive->AddComponent<Disposable>();
    inactive->SetActive(false);
    // The tween lasts five seconds, far longer than the test, so a count of zero can only come
    // from the teardown.
    engine::Tweens::DOScale(active->node(), 2.0f, 5.0f);
    Run(host, "mgr:RegisterLateUpdate(function() note('late') end)");

    host->OnDisable();
    EXPECT_FALSE(host->Initialized());
    EXPECT_FALSE(host->LuaDisposing());
    EXPECT_EQ(d1->disposed, 1);
    EXPECT_EQ(d2->disposed, 1);
    EXPECT_TRUE(d1->sawDisposing && d2->sawDisposing);
    EXPECT_EQ(holder->cleared, 1);
    EXPECT_EQ(engine::Tweens::ActiveCount(), 0);
    EXPECT_EQ(TakeTrace(host), "Awake,LuaDestroy");

    host->OnDisable();  // nothing the second time
    Frames(3);
    engine_->SetFocused(false);
    EXPECT_EQ(Trace(host), "");
    EXPECT_FALSE(host->luaEnv()->IsDisposed());  // the environment still exists
}

TEST_F(LuaHostTest, AFailingStepOfTheTeardownDoesNotStopTheRest) {
    LuaManager* host = StartHost();
    engine::SceneObject::Create("a")->AddComponent<Disposable>();
    Run(host, "onDestroy = function() error('destroy broke') end");
    host->OnDisable();
    EXPECT_FALSE(host->Initialized());
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "LuaException: "));
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "destroy broke"));
}

TEST_F(LuaHostTest, DestroyDisposesTheEnvironmentOnlyWhenAsked) {
    for (bool dispose : {false, true}) {
        SCOPED_TRACE(dispose);
        LuaManager* host = StartHost();
        host->SetDisposeLuaEnvWhenDestroy(dispose);
        // The handle outlives the host and tells whether its Lua state has been closed, without
        // touching the host's freed memory.
        const auto update = host->luaEnv()->GetGlobal<lua::Function>("LuaUpdate");
        engine::DestroyImmediate(&host->sceneObject());
        // With the switch on, the state closes during the destruction itself; with it off, it is
        // still alive at this point.
        EXPECT_EQ(update.IsAlive(), !dispose);
        Frames(1);  // the host's memory goes, and the environment with it either way
        EXPECT_FALSE(update.IsAlive());
        EXPECT_EQ(LuaManager::Instance(), nullptr);
    }
}

TEST_F(LuaHostTest, TheNewestHostWins) {
    LuaManager* first = StartHost();
    // A weak reference that turns false when the object is destroyed; the raw pointer could not be
    // asked.
    const engine::Ref<engine::SceneObject> firstObject(&first->sceneObject());
    LuaManager* second = MakeHost("second");
    EXPECT_FALSE(firstObject);
    EXPECT_EQ(LuaManager::Instance(), second);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[LuaManager]Initialize"));
    second->Initialize({{"Main", Bytes(MAIN)}});
    EXPECT_EQ(Eval<std::string>(second, "tostring(rawequal(mgr, LuaManager.Instance))"), "true");
    Frames(2);
    EXPECT_EQ(ErrorsLogged(), 0);
}

// The restart of the start-up code, called from inside a script callback: the host is reset and
// destroyed while its own Lua call is on the stack, and a new host starts in a later frame.
TEST_F(LuaHostTest, RestartFromInsideAScriptCallback) {
    const char* RESTARTER =
        "local function restart()"
        "  Test.Note('restarting')"
        "  Test.HostAction()"
        "  local t = {} for i = 1, 1000 do t[i] = {i} end"  // the old state keeps working until it returns
        "  Test.Note('returned ' .. #t)"
        " end"
        " onDestroy = function() Test.Note('LuaDestroy') end"
        " mgr:RegisterUpdate(function() Test.Note('registered') end)";
    for (bool insideLuaUpdate : {true, false}) {
        for (bool dispose : {false, true}) {
            SCOPED_TRACE(std::string(insideLuaUpdate ? "LuaUpdate" : "registered callback") + (dispose ? ", disposing" : ""));
            g_notes.clear();
            LuaManager* host = StartHost();
            host->SetDisposeLuaEnvWhenDestroy(dispose);
            const auto oldUpdate = host->luaEnv()->GetGlobal<lua::Function>("LuaUpdate");
            // Looks the host up when it runs and captures nothing. The scripts must still be able
            // to hear focus and pause, so those calls come before OnDisable; the destruction comes
            // last.
            g_hostAction = [] {
                LuaManager* h = LuaManager::Instance();
                h->OnApplicationFocus(false);
                h->OnApplicationPause(true);
                h->OnDisable();
                h->ClearComponentsUpdate();
                engine::DestroyImmediate(&h->sceneObject());
            };
            if (insideLuaUpdate) {
                // LuaUpdate runs before the registered callbacks, so "registered" must not appear
                // in the notes: the host is gone by the time their turn would come.
                Run(host, std::string(RESTARTER) + " onUpdate = restart");
            } else {
                // First in the list, so the host's later callbacks are still in the snapshot.
                Run(host, std::string("local r ") + RESTARTER + " mgr:ClearComponentsUpdate() mgr:RegisterUpdate(restart)"
                                                                " mgr:RegisterUpdate(function() Test.Note('must not run') end)");
            }
            Frames(1);
            // LuaDestroy is nested inside the restart call, so it falls between the two notes of
            // the restarting function. The count of 1000 proves that the old state could still
            // allocate after its host was destroyed.
            EXPECT_EQ(g_notes, (std::vector<std::string>{"restarting", "LuaDestroy", "returned 1000"}));
            EXPECT_FALSE(oldUpdate.IsAlive());  // closed once its call returned, or with the host's memory
            EXPECT_EQ(LuaManager::Instance(), nullptr);
            // The next host must not run the restart again.
            g_hostAction = nullptr;

            LuaManager* next = StartHost();
            Frames(2);
            EXPECT_EQ(Trace(next), "Awake");
            EXPECT_EQ(ErrorsLogged(), 0);
            engine::DestroyImmediate(&next->sceneObject());
            Frames(1);
        }
    }
}

// A script that starts the new host itself, from inside the old host's call.
TEST_F(LuaHostTest, ANewHostStartedFromInsideTheOldHostsCall) {
    LuaManager* host = StartHost();
    LuaManager* next = nullptr;
    // StartHost creates a second host, and that destroys the first while its callback is still
    // running.
    g_hostAction = [this, &next] { next = StartHost(); };
    Run(host, "mgr:RegisterUpdate(function() Test.HostAction() Test.Note('old state still runs') end)");
    Frames(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(LuaManager::Instance(), next);
    EXPECT_EQ(g_notes, (std::vector<std::string>{"old state still runs"}));
    Frames(2);
    // The frame in which the new host was born did not update it, so two more frames give exactly
    // 2.
    EXPECT_EQ(Eval<int>(next, "frame"), 2);
    EXPECT_EQ(ErrorsLogged(), 0);
}

TEST_F(LuaHostTest, RemoteCodeSwitchIsReadInTestBuildsOnly) {
    engine::PreferenceStore::Shared().SetInt("use_remote_code", 1);
    // The same stored value is ignored in a release build, where the host below answers false.
    EXPECT_TRUE(MakeHost("a")->USE_REMOTE_CODE());
    LuaManager::SetTestModeForTests(false);
    EXPECT_FALSE(MakeHost("b")->USE_REMOTE_CODE());
}

}  // namespace
