// Memory watches, growth warnings and level crossings.
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/render_texture.h"
#include "profiling/engine_counters.h"
#include "profiling/memory_profiler.h"
#include "profiling/profiler_fixture.h"

namespace {

namespace CounterCategory = Harbel::Profiling::CounterCategory;
using Harbel::Profiling::MemoryProfiler;
// The 64-bit type carries into products such as 300 * MB, so the figures compare with the
// profiler's 64-bit sizes without narrowing.
constexpr std::int64_t MB = 1024 * 1024;

// The tests here start with a profiler that already watches "Lua". A test changes the lua member
// and then runs a frame; the frame takes the sample and checks the warnings, so a change without a
// frame stays unseen.
class MemoryProfilerTest : public testsupport::ProfilerTest {
protected:
    void SetUp() override {
        ProfilerTest::SetUp();
        profiler = MakeProfiler();
        memory = &profiler->memoryProfiler();
        // The lambda holds the fixture, not a number, so a sample reads lua as it stands at that
        // moment. A failed assertion in SetUp makes gtest skip the test body, which would
        // otherwise work with a missing watch.
        ASSERT_TRUE(profiler->WatchMemory("Lua", [this] { return lua; }));
    }
    Harbel::Profiling::HarbelProfiler* profiler = nullptr;
    MemoryProfiler* memory = nullptr;
    std::int64_t lua = 0;
};

TEST_F(MemoryProfilerTest, BuiltInWatchesComeFromTheEngineAndCannotBeReplaced) {
    // All ten figures differ, so a getter wired to the wrong counter cannot pass by chance.
    counters->Set(CounterCategory::Memory, "System Used Memory", 300 * MB);
    counters->Set(CounterCategory::Memory, "Total Reserved Memory", 200 * MB);
    counters->Set(CounterCategory::Memory, "Total Used Memory", 150 * MB);
    counters->Set(CounterCategory::Memory, "GC Reserved Memory", 40 * MB);
    counters->Set(CounterCategory::Memory, "GC Used Memory", 30 * MB);
    counters->Set(CounterCategory::Render, "Render Textures Bytes", 8 * MB);
    counters->Set(CounterCategory::Render, "Used Buffers Bytes", 2 * MB);
    // Native and texture sizes come from the counters' state object instead of named counters,
    // hence the separate way of setting them.
    counters->state->reserved = 120 * MB;
    counters->state->allocated = 100 * MB;
    counters->state->texture = 64 * MB;
    // The getters return what the last frame sampled, so the values set above show up after this
    // call.
    Frame(0.1f);
    EXPECT_EQ(memory->total(), 300 * MB);
    EXPECT_EQ(memory->trackedReserved(), 200 * MB);
    EXPECT_EQ(memory->trackedUsed(), 150 * MB);
    EXPECT_EQ(memory->monoReserved(), 40 * MB);
    EXPECT_EQ(memory->monoUsed(), 30 * MB);
    EXPECT_EQ(memory->nativeReserved(), 120 * MB);
    EXPECT_EQ(memory->nativeUsed(), 100 * MB);
    EXPECT_EQ(memory->texture(), 64 * MB);
    EXPECT_EQ(memory->renderTexture(), 8 * MB);
    EXPECT_EQ(memory->renderBuffer(), 2 * MB);

    // Both calls must refuse a built-in name: replacing it would cut the getter off from its
    // engine figure, and removing it would leave the getter without a source.
    for (const char* name : {"Total", "Tracked Reserved", "MonoHeap Used", "Textures", "RenderBuffers"}) {
        EXPECT_FALSE(profiler->WatchMemory(name, [] { return std::int64_t{1}; })) << name;
        EXPECT_FALSE(profiler->UnwatchMemory(name)) << name;
    }
    EXPECT_FALSE(profiler->UnwatchMemory("missing"));

    // A figure that drops to 0 (or a counter that went away, -1) keeps its last value.
    counters->Set(CounterCategory::Memory, "System Used Memory", 0);
    counters->Set(CounterCategory::Memory, "GC Used Memory", -1);
    Frame(0.1f);
    EXPECT_EQ(memory->total(), 300 * MB);
    EXPECT_EQ(memory->monoUsed(), 30 * MB);
    std::int64_t size = 0, max = 0;
    EXPECT_TRUE(memory->GetMemorySize("Total", size, max));
    EXPECT_EQ(size, 300 * MB);
    EXPECT_EQ(max, 300 * MB);
    // The return value is true for an unknown name as well; the absence shows in the two outputs,
    // which become -1.
    EXPECT_TRUE(memory->GetMemorySize("missing", size, max));
    EXPECT_EQ(size, -1);
    EXPECT_EQ(max, -1);
    EXPECT_EQ(profiler->GetMemorySize("missing"), -1);

    memory->Reset();  // added watches go, built-in ones keep their values
    // -1 means that the watch is gone. A watch that exists but has not been sampled yet reads 0
    // instead.
    EXPECT_EQ(profiler->GetMemorySize("Lua"), -1);
    EXPECT_EQ(memory->total(), 300 * MB);
}

TEST_F(MemoryProfilerTest, WatchesKeepCurrentAndPeak) {
    // Three samples, 100, 300 and 200: the current size follows the last one, while the peak stays
    // at 300 after the drop.
    for (std::int64_t v : {100, 300, 200}) {
        lua = v;
        Frame(0.1f);
    }
    std::int64_t size = 0, max = 0;
    memory->GetMemorySize("Lua", size, max);
    EXPECT_EQ(size, 200);
    EXPECT_EQ(max, 300);
    EXPECT_TRUE(profiler->WatchMemory("Lua", [] { return std::int64_t{7}; }));  // a fresh watch
    // Registering an added name again replaces the function and drops the old value of 200, so the
    // size is 0 until the next frame samples 7.
    EXPECT_EQ(profiler->GetMemorySize("Lua"), 0);
    Frame(0.1f);
    EXPECT_EQ(profiler->GetMemorySize("Lua"), 7);
    EXPECT_TRUE(profiler->UnwatchMemory("Lua"));
    EXPECT_EQ(profiler->GetMemorySize("Lua"), -1);
}

TEST_F(MemoryProfilerTest, GrowthWarningsFireOnGrowthWithinOneFrame) {
    lua = 50 * MB;
    Frame(0.1f);  // the first sample counts as growth of the whole value: register afterwards
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    // The final false keeps the warning registered after it fires; the loop below needs it to fire
    // more than once.
    memory->RegisterIncreased("Lua", 10 * MB, [&](std::int64_t inc, std::int64_t cur) { calls.emplace_back(inc, cur); }, false);
    struct Step {
        std::int64_t growth;
        bool fires;
    };
    // From 50 MB the value goes to 62, 70, 80, 80 and 60. The step of exactly 10 MB fires, so the
    // threshold is inclusive. The step of 8 MB does not, although 20 MB have been gained since
    // registration: growth is taken per frame and not added up.
    for (const Step s : {Step{12 * MB, true}, Step{8 * MB, false}, Step{10 * MB, true}, Step{0, false}, Step{-20 * MB, false}}) {
        const std::size_t before = calls.size();
        lua += s.growth;
        Frame(0.1f);
        EXPECT_EQ(calls.size(), before + (s.fires ? 1 : 0)) << s.growth / MB;
        if (s.fires) {
            // The callback receives the growth and the new value, for the first step 12 MB and 62
            // MB.
            EXPECT_EQ(calls.back(), std::make_pair(s.growth, lua));
        }
    }
}

TEST_F(MemoryProfilerTest, LevelWarningsFireWhenTheLevelIsCrossedUpwards) {
    std::vector<std::int64_t> fired;
    memory->RegisterReached("Lua", 500 * MB, [&](std::int64_t cur) { fired.push_back(cur / MB); }, false);
    // With the level at 500, 490 stays below it and 510 crosses it. 520 is silent because the
    // value was above already, 480 drops below and arms the warning again, and 505 is the second
    // crossing.
    for (std::int64_t v : {490, 510, 520, 480, 505}) {
        lua = v * MB;
        Frame(0.1f);
    }
    EXPECT_EQ(fired, (std::vector<std::int64_t>{510, 505}));
}

TEST_F(MemoryProfilerTest, RegistrationRulesAndReleaseAfterInvoked) {
    int once = 0, always = 0;
    // The callbacks live in named objects because unregistering takes the callback again, next to
    // the name and threshold, to find the entry.
    const MemoryProfiler::IncreasedCallback onceCb = [&](std::int64_t, std::int64_t) { ++once; };
    const MemoryProfiler::IncreasedCallback alwaysCb = [&](std::int64_t, std::int64_t) { ++always; };
    memory->RegisterIncreased("Lua", 0, alwaysCb, false);         // no threshold: ignored
    memory->RegisterIncreased("missing", 1, alwaysCb, false);     // no such watch: ignored
    EXPECT_TRUE(memory->increasedWarnings().empty());
    // The same name and threshold may be registered with different callbacks, and the same
    // callback with different thresholds; these three are separate entries.
    memory->RegisterIncreased("Lua", 1, onceCb, true);
    memory->RegisterIncreased("Lua", 1, alwaysCb, false);
    memory->RegisterIncreased("Lua", 2, alwaysCb, false);
    // Growth of 5 meets both thresholds in all three frames. onceCb is released after the first,
    // while alwaysCb runs for two entries in three frames, which makes 6.
    for (int i = 1; i <= 3; ++i) {
        lua += 5;
        Frame(0.1f);
    }
    EXPECT_EQ(once, 1);
    EXPECT_EQ(always, 6);
    EXPECT_FALSE(memory->UnregisterIncreased("Lua", 3, alwaysCb));  // threshold must match
    EXPECT_FALSE(memory->UnregisterIncreased("Lua", 1, [](std::int64_t, std::int64_t) {}));  // another callback
    EXPECT_TRUE(memory->UnregisterIncreased("Lua", 2, alwaysCb));
    // onceCb was released when it fired and the entry with threshold 2 was just removed, so
    // alwaysCb with threshold 1 is left.
    EXPECT_EQ(memory->increasedWarnings().size(), 1u);

    int reached = 0;
    const MemoryProfiler::ReachedCallback reachedCb = [&](std::int64_t) { ++reached; };
    memory->RegisterReached("Lua", 100, reachedCb, true);
    // lua stands at 15 here, so 200 crosses the level of 100. The drop to 50 and the return to 200
    // make a second crossing, which would count if the entry were still registered.
    lua = 200;
    Frame(0.1f);
    lua = 50;
    Frame(0.1f);
    lua = 200;
    Frame(0.1f);
    EXPECT_EQ(reached, 1);  // released after the first crossing
    memory->RegisterReached("Lua", 300, reachedCb, false);
    EXPECT_TRUE(memory->UnregisterReached("Lua", 300, reachedCb));
    EXPECT_FALSE(memory->UnregisterReached("Lua", 300, reachedCb));
}

// Callbacks that change the warning lists while the lists are walked (last registered first).
TEST_F(MemoryProfilerTest, CallbacksMayChangeTheWarningListsWhileTheyAreWalked) {
    struct Case {
        const char* what;
        std::vector<std::string> calledFirstFrame, calledSecondFrame;
    };
    std::vector<std::string> called;
    // Builds a callback that notes its name and then runs an optional action. The name is noted
    // first, so a callback that throws or clears the lists still shows up. name and then are
    // copied because the callback outlives this call, and an empty then is tested because calling
    // it would throw.
    auto named = [&](const std::string& name, std::function<void()> then = {}) {
        return MemoryProfiler::IncreasedCallback([&called, name, then](std::int64_t, std::int64_t) {
            called.push_back(name);
            if (then) then();
        });
    };
    // Grows the watch by 10, well above the threshold of 1 used below, and returns a copy of the
    // names called in that one frame, in call order.
    auto run = [&] {
        called.clear();
        lua += 10;
        Frame(0.1f);
        return called;
    };

    {  // a callback removes one that has not been walked yet: it is not called
        SCOPED_TRACE("removes an earlier one");
        // Reset drops the warnings of the block before, and the added "Lua" watch with them, so
        // the watch has to be added again before anything can be registered on it.
        memory->Reset();
        profiler->WatchMemory("Lua", [this] { return lua; });
        const auto a = named("a");
        memory->RegisterIncreased("Lua", 1, a, false);
        // The walk starts with the newest entry, so b runs before a and removes it before its
        // turn.
        memory->RegisterIncreased("Lua", 1, named("b", [&] { memory->UnregisterIncreased("Lua", 1, a); }), false);
        EXPECT_EQ(run(), (std::vector<std::string>{"b"}));
        EXPECT_EQ(run(), (std::vector<std::string>{"b"}));
    }
    {  // a callback adds one: it is checked from the next frame on
        SCOPED_TRACE("adds one");
        memory->Reset();
        profiler->WatchMemory("Lua", [this] { return lua; });
        bool added = false;
        memory->RegisterIncreased("Lua", 1, named("a", [&] {
            // Without the flag, a would add one more entry in the second frame too. "new" is the
            // newest entry then and so comes before a.
            if (!added) memory->RegisterIncreased("Lua", 1, named("new"), false);
            added = true;
        }), false);
        EXPECT_EQ(run(), (std::vector<std::string>{"a"}));
        EXPECT_EQ(run(), (std::vector<std::string>{"new", "a"}));
    }
    {  // a callback removes itself and clears everything: nothing else runs, nothing breaks
        SCOPED_TRACE("removes all");
        memory->Reset();
        profiler->WatchMemory("Lua", [this] { return lua; });
        memory->RegisterIncreased("Lua", 1, named("a"), false);
        // The true asks for a release after the call, but by then the callback has emptied the
        // lists itself, so the walk must cope with an entry that is gone.
        memory->RegisterIncreased("Lua", 1, named("b", [&] { memory->Reset(); }), true);
        // The level of 1 is crossed in this frame too, so a missing "level" shows that the reset
        // also stops the level warnings.
        memory->RegisterReached("Lua", 1, [&](std::int64_t) { called.push_back("level"); }, false);
        EXPECT_EQ(run(), (std::vector<std::string>{"b"}));
        EXPECT_TRUE(memory->increasedWarnings().empty());
    }
    {  // a throwing callback is logged; the others still run and the growth is reset
        SCOPED_TRACE("throws");
        memory->Reset();
        profiler->WatchMemory("Lua", [this] { return lua; });
        memory->RegisterIncreased("Lua", 1, named("a"), false);
        // b is walked first, so a call to a afterwards proves that the exception did not end the
        // walk.
        memory->RegisterIncreased("Lua", 1, named("b", [] { throw std::runtime_error("listener broke"); }), false);
        EXPECT_EQ(run(), (std::vector<std::string>{"b", "a"}));
        EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "listener broke"));
        called.clear();
        Frame(0.1f);  // no growth in this frame: nobody is called again
        EXPECT_TRUE(called.empty());
    }
    {  // a watch function that replaces its own watch
        SCOPED_TRACE("watch replaced from its own function");
        memory->Reset();
        int samples = 0;
        // The function is replaced while it is running. Its result of 7 belongs to the watch it
        // has just replaced and must not land in the new one.
        profiler->WatchMemory("Self", [&] {
            ++samples;
            profiler->WatchMemory("Self", [] { return std::int64_t{42}; });
            return std::int64_t{7};
        });
        Frame(0.1f);
        EXPECT_EQ(profiler->GetMemorySize("Self"), 0);  // the replacement is fresh; the old sample is dropped
        Frame(0.1f);
        EXPECT_EQ(profiler->GetMemorySize("Self"), 42);
        // The first function ran in the first frame and not again; the second frame called the
        // replacement.
        EXPECT_EQ(samples, 1);
    }
}

TEST(MemoryProfilerProcess, BuiltInWatchesReadThisProcess) {
    // With the real counters: the resident set is known, the render figures are the render layer's
    // (a render texture and a camera drawing into it) and there is no managed heap.
    testsupport::TempDir dir;
    engine::Paths::SetPersistentDataPath(dir.path());
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    {
        // The inner block ends the engine's life before the paths, log and singletons are reset
        // below.
        engine::Engine engine;
        auto* p = engine::SceneObject::Create("p")->AddComponent<Harbel::Profiling::HarbelProfiler>();
        p->Init();
        // The total covers the whole process and may include textures from elsewhere, so the check
        // below compares with this starting value.
        const std::int64_t before = render::RenderTexture::totalBytes();
        auto rt = render::RenderTexture::Create(8, 4);
        engine::SceneObject::Create("camera")->AddComponent<render::Camera>()->SetTargetTexture(rt);
        auto cameraRender = Harbel::Profiling::EngineCounters::Current().CreateRecorder(CounterCategory::Render, "Camera.Render");
        ASSERT_TRUE(cameraRender);
        cameraRender->Start();
        engine.RunFrame(0.1f);
        engine.RunFrame(0.1f);
        const MemoryProfiler& m = p->memoryProfiler();
        EXPECT_GT(m.total(), 1 * MB);
        // 8 by 4 gives 32 pixels at 5 bytes, so 160 bytes on top of the starting value.
        EXPECT_EQ(m.renderTexture(), before + 8 * 4 * 5) << "colour and stencil bytes";
        EXPECT_GT(cameraRender->LastValue(), 0);
        EXPECT_EQ(m.renderBuffer(), 0);
        EXPECT_EQ(m.monoUsed(), 0);
        EXPECT_EQ(m.texture(), 0);
        EXPECT_GT(m.nativeUsed(), 0);  // the C++ heap (through the sanitizer's allocator under sanitizers)
        // The counter is missing from the registry altogether, and the managed figure above still
        // reads 0 instead of -1.
        EXPECT_FALSE(p->orvoProfilerRecorder().IsAvailable(CounterCategory::Memory, "GC Used Memory"));
        EXPECT_GT(p->orvoProfilerRecorder().GetLast(CounterCategory::Internal, "Main Thread"), 0);
    }
    // These settings are global to the process. Left in place, later tests would keep using this
    // temporary folder and a log sink that drops everything.
    engine::Paths::ResetForTests();
    engine::Log::ResetForTests();
    SingletonRegistry::ResetAllForTests();
}

}  // namespace
