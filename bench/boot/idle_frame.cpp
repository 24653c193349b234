/*
 * Two engines are measured one after the other: a bare one, then one stepped through the boot
 * scene until the loading scene goes inactive. The manual clock and a fixed step give every frame
 * the same simulated time, however long it really takes. On the booted engine the order is settle,
 * count allocations, then time. The report is filled along the way, so an early return keeps the
 * earlier figures, with the reason in error.
 */
#include "idle_frame.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "alloc_counter.h"
#include "boot/startup/application_manager.h"
#include "boot/startup/boot_scene.h"
#include "boot/url_config_initializer.h"
#include "lua/lua_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/paths.h"
#include "platform/lua/lua_env.h"

namespace bootbench {
namespace {

constexpr float DT = 1.0f / 60.0f;

// The clock is read once at each end of the trial and the span divided by the frame count, which
// must be above zero.
double TrialMeanUs(engine::Engine& e, int frames) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) e.RunFrame(DT);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / frames;
}

// At least one trial is required, since front() needs an element. With an even count the median is
// the upper middle value: of 4 trials, the third smallest.
FrameTiming Summarise(std::vector<double> trials) {
    std::sort(trials.begin(), trials.end());
    return {trials.front(), trials[trials.size() / 2]};
}

FrameTiming TimeEngine(engine::Engine& e, int framesPerTrial, int trials) {
    std::vector<double> means;
    for (int t = 0; t < trials; ++t) means.push_back(TrialMeanUs(e, framesPerTrial));
    return Summarise(std::move(means));
}

// Yields 0 while there is no host or environment; the caller subtracts two readings to get the
// count for a stretch of frames.
std::uint64_t LuaAllocations() {
    const LuaManager* host = LuaManager::Instance();
    return host && host->luaEnv() ? host->luaEnv()->stats().allocations : 0;
}

}  // namespace

IdleFrameReport MeasureIdleFrames(const std::filesystem::path& catalog, const std::filesystem::path& dataDir,
                                  int framesPerTrial, int trials, int countedFrames) {
    IdleFrameReport r;
    r.framesPerTrial = framesPerTrial;
    r.trials = trials;
    r.countedFrames = countedFrames;

    {  // The frame loop's own cost: an engine with nothing in its scenes.
        // The block's scope destroys this engine before the second one is created. The first 200
        // frames are run untimed as a warm-up.
        engine::Engine e(engine::EngineOptions{.manualClock = true});
        for (int i = 0; i < 200; ++i) e.RunFrame(DT);
        r.empty = TimeEngine(e, framesPerTrial, trials);
    }

    engine::Paths::SetPersistentDataPath(dataDir);
    if (!UrlConfigInitializer::SetLoopbackOverride(9, 9)) {
        r.error = "cannot point the server channels at loopback";
        return r;
    }
    engine::Engine e(engine::EngineOptions{.manualClock = true});
    startup::BootSceneOptions options;
    options.content.packagedCatalog = catalog;
    ApplicationManager* app = startup::BuildBootScene(options);
    if (!app) {
        r.error = "the boot scene was not built";
        return r;
    }
    // Frames until a condition holds, at most LIMIT; the count of frames run, or -1.
    constexpr int LIMIT = 3000;
    const auto framesUntil = [&e](auto&& done) {
        // The condition is tested after each frame, so the smallest result is 1 even if it held
        // beforehand.
        for (int frames = 1; frames <= LIMIT; ++frames) {
            e.RunFrame(DT);
            if (done()) return frames;
        }
        return -1;
    };
    r.bootFrames = framesUntil([] {
        const LuaManager* lua = LuaManager::Instance();
        return lua && lua->Initialized();
    });
    if (r.bootFrames < 0) {
        r.error = "the scripts did not start within " + std::to_string(LIMIT) + " frames";
        return r;
    }
    // A loading scene that is still null counts as not entered yet.
    const int entering = framesUntil([app] { return app->m_loadingScene && !app->m_loadingScene->activeSelf(); });
    if (entering < 0) {
        r.error = "the game screen was not entered within " + std::to_string(LIMIT) + " frames";
        return r;
    }
    // The second count began where booting ended, so 40 boot frames and 25 more are reported as
    // 65.
    r.enterFrames = r.bootFrames + entering;
    // Settle: the first BI sends fail against the closed port, first-second registrations run.
    for (int i = 0; i < 600; ++i) e.RunFrame(DT);

    // Allocations, frame by frame.
    const std::uint64_t totalBefore = AllocationCounter::Total();
    const std::uint64_t luaBefore = LuaAllocations();
    std::vector<std::uint64_t> perFrame;
    // Room is reserved up front so that push_back does not grow the vector between counted frames.
    perFrame.reserve(static_cast<std::size_t>(countedFrames));
    for (int i = 0; i < countedFrames; ++i) {
        // Counting is on only around RunFrame, which keeps this loop's own bookkeeping out of the
        // per-frame numbers.
        AllocationCounter::Start();
        e.RunFrame(DT);
        AllocationCounter::Stop();
        const std::uint64_t n = AllocationCounter::Count();
        r.allocationsMainThread += n;
        if (n) ++r.framesThatAllocated;
        r.maxInOneFrame = std::max(r.maxInOneFrame, n);
        perFrame.push_back(n);
    }
    std::sort(perFrame.begin(), perFrame.end());
    r.medianInOneFrame = perFrame.empty() ? 0 : perFrame[perFrame.size() / 2];
    r.allocationsAllThreads = AllocationCounter::Total() - totalBefore;
    r.luaAllocations = LuaAllocations() - luaBefore;

    r.demo = TimeEngine(e, framesPerTrial, trials);
    // The host is looked up again because frames run after the scripts had stopped would not
    // represent the idle game.
    if (!LuaManager::Instance() || !LuaManager::Instance()->Initialized() || ApplicationManager::IsShuttingDown) {
        r.error = "the scripts stopped while the idle frames ran";
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace bootbench
