// 1. The profiler's per-frame work with about 30 records (frame-time and jank records, the
//    built-in memory watches plus "Lua", a few warnings and running stamps) must not touch the
//    heap. "allocs" counts operator new calls per iteration (replaced below).
//    - UpdateProfilers: the profiler's update alone (the process memory figures are read once per
//      engine frame, so this is the pure bookkeeping);
//    - EngineFrame/idle vs EngineFrame/profiler: a whole engine frame with an uninitialised and an
//      initialised profiler; the difference is the profiler's cost per frame including the reads
//      of the process figures.
//    - EngineFrame/fragmented: the profiled frame again after the heap has seen 1.1 M small blocks,
//      every other one still live (half a million free chunks between them). Goal: within 1.2x of
//      EngineFrame/profiler, whatever the heap's history (the memory figures cost O(1)).
// 2. Lines per second through the engine's log hook into the trace logger (rotating 1 MiB files,
//    five kept), against the same lines written with a plain buffered std::ofstream, and against
//    the file logger called directly.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/scene_object.h"
#include "profiling/harbel_profiler.h"
#include "profiling/trace/file_logger.h"
#include "profiling/trace/harbel_logger.h"

#include "alloc_counter.h"

namespace {

using Harbel::Profiling::HarbelProfiler;

struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "harbel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
        engine::Paths::SetPersistentDataPath(path);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        engine::Paths::ResetForTests();
    }
    std::filesystem::path path;
};

// An engine with a profiler carrying about 30 records.
struct ProfiledEngine {
    explicit ProfiledEngine(bool init) {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        engine = std::make_unique<engine::Engine>();
        profiler = engine::SceneObject::Create("profiler")->AddComponent<HarbelProfiler>();
        if (!init) return;
        profiler->Init();
        profiler->EnterGame();  // "Default" frame-time and jank records, "_HiccupCheck"
        for (int i = 0; i < 14; ++i) {
            profiler->StartFrameTime("screen_" + std::to_string(i), 83, 50);
            profiler->hiccupProfiler().StartRecord("screen_" + std::to_string(i));
        }
        profiler->WatchMemory("Lua", [this] { return lua += 64; });
        profiler->memoryProfiler().RegisterIncreased("Lua", 1 << 30, [](std::int64_t, std::int64_t) {}, false);
        profiler->memoryProfiler().RegisterReached("Total", std::int64_t{1} << 40, [](std::int64_t) {}, false);
        for (int i = 0; i < 4; ++i) stamps.push_back(profiler->CreateTimeStamp("running_" + std::to_string(i), "bench"));
        for (int i = 0; i < 300; ++i) engine->RunFrame(0.016f);  // pooled lists reach their size
    }
    ~ProfiledEngine() {
        stamps.clear();
        engine.reset();
        engine::Log::ResetForTests();
    }
    Folder folder;
    std::unique_ptr<engine::Engine> engine;
    HarbelProfiler* profiler = nullptr;
    std::int64_t lua = 1 << 20;
    std::vector<std::shared_ptr<Harbel::Profiling::TimeStamp>> stamps;
};

void BM_UpdateProfilers(benchmark::State& state) {
    ProfiledEngine e(true);
    const auto before = AllocationCounter::Total();
    for (auto _ : state) e.profiler->UpdateProfilers();
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(AllocationCounter::Total() - before), benchmark::Counter::kAvgIterations);
    state.counters["records"] = static_cast<double>(e.profiler->frameTimeProfiler().records().size() +
                                                    e.profiler->hiccupProfiler().records().size());
}
BENCHMARK(BM_UpdateProfilers);

// Keeps every other one of 1.1 M small blocks of mixed sizes: the free ones stay in the heap's
// lists, which a heap walk would visit.
struct FragmentedHeap {
    FragmentedHeap() {
        blocks.reserve(1100000);
        for (int i = 0; i < 1100000; ++i) blocks.push_back(std::malloc(static_cast<std::size_t>(24 + (i * 37) % 200)));
        for (std::size_t i = 0; i < blocks.size(); i += 2) {
            std::free(blocks[i]);
            blocks[i] = nullptr;
        }
    }
    ~FragmentedHeap() {
        for (void* b : blocks) std::free(b);
    }
    std::vector<void*> blocks;
};

void BM_EngineFrame(benchmark::State& state) {
    std::unique_ptr<FragmentedHeap> heap;
    if (state.range(0) == 2) heap = std::make_unique<FragmentedHeap>();
    ProfiledEngine e(state.range(0) != 0);
    const auto before = AllocationCounter::Total();
    for (auto _ : state) e.engine->RunFrame(0.016f);
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(AllocationCounter::Total() - before), benchmark::Counter::kAvgIterations);
    state.SetLabel(state.range(0) == 2 ? "fragmented" : state.range(0) ? "profiler" : "idle");
}
BENCHMARK(BM_EngineFrame)->Arg(0)->Arg(1)->Arg(2);

const std::string& Line() {
    static const std::string line = "[Addressable] loaded Assets/Prefabs/UI/MainMenu.prefab in 12 ms (bundle ui_main_3f2a1b)";
    return line;
}

void BM_LogHook(benchmark::State& state) {
    Folder folder;
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    {
        engine::Engine engine;
        Harbel::Trace::HarbelLogger* logger = Harbel::Trace::HarbelLogger::Instance();
        logger->SetReceiveLogMessage(true);
        for (auto _ : state) engine::Log::Info(Line());
        logger->Flush();
    }
    engine::Log::ResetForTests();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Line().size() + 12));
}
BENCHMARK(BM_LogHook);

void BM_FileLoggerDirect(benchmark::State& state) {
    Folder folder;
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    {
        Harbel::Trace::FileLogger logger;
        logger.Init("log", (folder.path / "mlogs").string(), 1048576, 5);
        for (auto _ : state) logger.Log(Line());
        logger.Flush();
    }
    engine::Log::ResetForTests();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Line().size() + 12));
}
BENCHMARK(BM_FileLoggerDirect);

void BM_PlainBufferedStream(benchmark::State& state) {
    Folder folder;
    const std::filesystem::path file = folder.path / "plain.log";
    std::ofstream out(file, std::ios::app);
    std::int64_t written = 0;
    for (auto _ : state) {
        out << "09:05:07[I]" << Line() << '\n';
        written += static_cast<std::int64_t>(Line().size() + 12);
        if (written > (64 << 20)) {  // keep the disk use bounded, as the rotation does
            state.PauseTiming();
            out.close();
            out.open(file, std::ios::trunc);
            written = 0;
            state.ResumeTiming();
        }
    }
    out.flush();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Line().size() + 12));
}
BENCHMARK(BM_PlainBufferedStream);

}  // namespace

BENCHMARK_MAIN();
