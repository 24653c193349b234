// Boot benchmark of the client, in one run:
//
// 1. Process start to the entry module's Awake: the real harbel-client is spawned on content whose
//    Awake prints a marker line and exits (see client_start.h for what the clock covers). Each
//    repetition uses a fresh persistent-data folder (first start of an install: identity created)
//    and then starts again on the same folder (warm second start). Once as the client ships
//    (paced at the rate the boot sets, 100 frames per second, so the boot's frame waits cost real frames) and
//    once unpaced (--fps 0: the framework's own work).
// 2. The idle demo, in process (idle_frame.h): frames per second without pacing, the framework's
//    time per frame over an empty engine, the ratio, and heap allocations per idle frame.
//
// The content is built once, before anything is timed, in a temp folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_content.h"
#include "client_start.h"
#include "idle_frame.h"
#include "platform/engine/log.h"

namespace {

struct Stats {
    double median = 0, min = 0;
};

Stats Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front()};
}

int EnvInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    const int n = std::atoi(text);
    return n > 0 ? n : fallback;
}

// One start mode: `reps` fresh installs, each followed by a warm second start. False on failure.
bool TimeStarts(const std::filesystem::path& work, const bootbench::BuiltContent& content, const char* label,
                const std::vector<std::string>& extraArgs, int reps) {
    std::vector<double> coldAwake, coldExit, warmAwake, warmExit;
    for (int i = 0; i < reps; ++i) {
        const std::filesystem::path data = work / ("data-" + std::string(label) + "-" + std::to_string(i));
        std::vector<std::string> args = {"--content", content.folder.string(), "--data", data.string(),
                                         "--loopback-servers", "9:9"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        for (int pass = 0; pass < 2; ++pass) {
            const bootbench::ClientRun run = bootbench::TimeClientStart(HARBEL_CLIENT_PATH, args, bootbench::AWAKE_MARKER);
            if (!run.ok) {
                std::printf("client start (%s) failed: %s\n", label, run.error.c_str());
                return false;
            }
            (pass == 0 ? coldAwake : warmAwake).push_back(run.toAwakeMs);
            (pass == 0 ? coldExit : warmExit).push_back(run.toExitMs);
        }
    }
    const Stats ca = Summarise(coldAwake), ce = Summarise(coldExit), wa = Summarise(warmAwake), we = Summarise(warmExit);
    std::printf("process start -> Awake, %s, fresh data folder: median %.1f ms, min %.1f ms (to process exit: median %.1f ms)\n",
                label, ca.median, ca.min, ce.median);
    std::printf("process start -> Awake, %s, warm second start: median %.1f ms, min %.1f ms (to process exit: median %.1f ms)\n",
                label, wa.median, wa.min, we.median);
    return true;
}

}  // namespace

int main() {
    const int reps = EnvInt("HARBEL_BOOTBENCH_REPS", 7);
    const int framesPerTrial = EnvInt("HARBEL_BOOTBENCH_FRAMES", 2000);
    const int trials = EnvInt("HARBEL_BOOTBENCH_TRIALS", 7);
    const int countedFrames = EnvInt("HARBEL_BOOTBENCH_COUNTED_FRAMES", 3600);

    bootbench::ScratchDir work;
    bootbench::BuiltContent awakeContent, idleContent;
    std::string error;
    if (!bootbench::BuildDemoVariant(work.path(), "awake-exit", bootbench::AWAKE_AND_EXIT_MAIN, awakeContent, error) ||
        !bootbench::BuildDemoVariant(work.path(), "idle", bootbench::IDLE_MAIN, idleContent, error)) {
        std::printf("content build failed: %s\nFAIL\n", error.c_str());
        return 1;
    }

    std::printf("method: process start = posix_spawn of %s (parent's CLOCK_MONOTONIC just before the spawn) to the\n"
                "        line \"%s\" printed by the entry module's Awake on the child's output; %d repetitions each\n",
                HARBEL_CLIENT_PATH, bootbench::AWAKE_MARKER, reps);
    if (!TimeStarts(work.path(), awakeContent, "paced at the boot's rate (client default)", {}, reps) ||
        !TimeStarts(work.path(), awakeContent, "unpaced (--fps 0)", {"--fps", "0"}, reps)) {
        std::printf("FAIL\n");
        return 1;
    }

    // In process from here: the framework's log would only add terminal output to the frames.
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    const bootbench::IdleFrameReport idle =
        bootbench::MeasureIdleFrames(idleContent.catalog, work.path() / "data-idle", framesPerTrial, trials, countedFrames);
    if (!idle.ok) {
        std::printf("idle demo failed: %s\nFAIL\n", idle.error.c_str());
        return 1;
    }
    const double frameworkUs = idle.demo.minUs - idle.empty.minUs;
    std::printf("idle demo (manual clock, dt 1/60 s): scripts ran after %d frames, game screen entered after %d frames\n",
                idle.bootFrames, idle.enterFrames);
    std::printf("idle demo frame: %.2f us best, %.2f us median (%d trials x %d frames)\n", idle.demo.minUs,
                idle.demo.medianUs, idle.trials, idle.framesPerTrial);
    std::printf("empty engine frame: %.3f us best, %.3f us median\n", idle.empty.minUs, idle.empty.medianUs);
    std::printf("idle demo frames per second without pacing: %.0f\n", 1e6 / idle.demo.minUs);
    std::printf("framework time per frame: %.2f us (idle demo - empty engine)\n", frameworkUs);
    std::printf("ratio idle demo / empty engine: %.1f\n", idle.demo.minUs / idle.empty.minUs);
    std::printf("heap allocations per steady idle frame: %.3f main thread, %.3f all threads (%llu and %llu over %d frames)\n",
                static_cast<double>(idle.allocationsMainThread) / idle.countedFrames,
                static_cast<double>(idle.allocationsAllThreads) / idle.countedFrames,
                static_cast<unsigned long long>(idle.allocationsMainThread),
                static_cast<unsigned long long>(idle.allocationsAllThreads), idle.countedFrames);
    std::printf("frames that allocated (main thread): %d of %d; median frame: %llu, most in one frame: %llu\n",
                idle.framesThatAllocated, idle.countedFrames, static_cast<unsigned long long>(idle.medianInOneFrame),
                static_cast<unsigned long long>(idle.maxInOneFrame));
    std::printf("Lua allocator blocks obtained or grown over those frames: %llu (%.3f per frame)\n",
                static_cast<unsigned long long>(idle.luaAllocations),
                static_cast<double>(idle.luaAllocations) / idle.countedFrames);
    std::printf("done\n");
    return 0;
}
