// BI logger costs:
// - SendBIInfo per event: counter, record building, queueing (with and without the log line);
// - the per-frame save of the queue as the backlog grows, at 100, 1,000 and 10,000 records (1x, 10x,
//   100x): an append to the queue's journal with fdatasync, and now and then a compaction (atomic
//   snapshot write with fsync); mean and longest frame (goal: O(1) per frame, none over 2 ms);
// - a forced post plus save of 10,000 records: combining, identifiers, the atomic save, the
//   request bodies and the requests handed to the network library, which posts them to a
//   loopback collector (its answers are awaited outside the timing).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "boot/url_config_initializer.h"
#include "net/net_lib_manager.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_object.h"
#include "platform/netlib/netlib.h"
#include "sdk/platform_interface.h"
#include "telemetry/cs_bi_manager.h"

namespace {

// Every event carries the same text, so the benchmarks work on records of like size and their
// figures can be compared.
constexpr const char* kMsg = "level=12;gold=340;item=sword_of_the_north;duration_ms=52311";

// Gives each run a new, empty data folder, so no cache file from an earlier run is found there.
// Declare it before the engine: locals are destroyed in reverse order, so the files go only after
// the engine that uses them.
struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "harbel-bench-bi-XXXXXX").string();
        // mkdtemp writes the real name over the six X characters in place, so pattern names the
        // folder only after this call.
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
        engine::Paths::SetPersistentDataPath(path);
        // Follows the path change, so the shared store does not carry state over from the folder
        // used before.
        engine::PreferenceStore::ResetSharedForTests();
    }
    ~Folder() {
        engine::PreferenceStore::ResetSharedForTests();
        // The error_code overload reports a failed removal instead of throwing; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// Answers false to GetLogFlag, which switches the log line off. BM_SendBIInfo installs it only for
// log_line 0; the other benchmarks install it always.
class QuietPlatform : public Vantio::PlatformInterface {
public:
    bool GetLogFlag() override { return false; }
};

// Each benchmark creates an engine::Engine before calling this. The pointer is borrowed: no caller
// deletes it, and BM_Restore10k destroys the scene object instead.
CSBIManager* MakeBI() { return engine::SceneObject::Create("bi")->AddComponent<CSBIManager>(); }

void BM_SendBIInfo(benchmark::State& state) {
    const bool logLine = state.range(0) != 0;
    Folder folder;
    // The sink drops each line, so with log_line 1 the speed of the terminal does not enter the
    // timing.
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    Vantio::PlatformInterface::SetInstanceForTests(logLine ? nullptr : std::make_unique<QuietPlatform>());
    {
        // The inner block destroys the engine before the platform instance is reset and before
        // Folder removes the files.
        engine::Engine engine;
        CSBIManager* bi = MakeBI();
        bi->RecoverCacheLogs();
        for (auto _ : state) bi->SendBIInfo("battle", "finish", "arena", kMsg);
        state.SetItemsProcessed(state.iterations());
        // back() needs at least one queued event, which the fixed count of 10,000 iterations
        // provides.
        state.counters["record_bytes"] = static_cast<double>(bi->Entries().back().messageList[0].size());
    }
    Vantio::PlatformInterface::SetInstanceForTests(nullptr);
}
// 10,000 events per run: the cache's bound, so nothing is dropped.
BENCHMARK(BM_SendBIInfo)->ArgName("log_line")->Arg(0)->Arg(1)->Iterations(10000)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_FrameSave(benchmark::State& state) {
    const int backlog = static_cast<int>(state.range(0));
    Folder folder;
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    Vantio::PlatformInterface::SetInstanceForTests(std::make_unique<QuietPlatform>());
    {
        engine::Engine engine;
        CSBIManager* bi = MakeBI();
        // The backlog stays constant: each new event pushes the oldest out.
        CSBIManager::Options options;
        options.limits.maxRecords = static_cast<std::size_t>(backlog);
        options.slowSaveSeconds = 1e9;
        bi->SetOptions(options);
        for (int i = 0; i < backlog; ++i) bi->SendBIInfo("battle", "finish", "arena", kMsg);
        engine.RunFrame(1.0f / 60);
        double longest = 0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            bi->SendBIInfo("battle", "finish", "arena", kMsg);
            engine.RunFrame(1.0f / 60);  // the one save of the frame
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::uintmax_t bytes = 0;
        for (const auto& e : std::filesystem::directory_iterator(bi->CacheFilePath().parent_path()))
            if (e.path().filename().string().rfind(bi->CacheFilePath().filename().string(), 0) == 0) bytes += e.file_size();
        state.counters["file_bytes"] = static_cast<double>(bytes);  // snapshot and journal
        state.counters["longest_frame_ms"] = longest;
        // Goal: no frame over 2 ms of framework time (ratio <= 1).
        state.counters["longest_over_goal"] = longest / 2.0;
        state.SetLabel("goal: longest frame <= 2 ms; mean flat across 1x/10x/100x backlog");
    }
    Vantio::PlatformInterface::SetInstanceForTests(nullptr);
}
// Every frame saves here (no deferral of slow saves), so this is the raw cost of one frame save.
BENCHMARK(BM_FrameSave)->ArgName("backlog")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The in-memory part of a save of 10,000 records: the cache file's text.
void BM_CacheText10k(benchmark::State& state) {
    // Uses BICache directly, with no engine, manager or file, so only the building of the text is
    // timed.
    BICache cache;
    BIRecordFacts facts;
    facts.token = "a1b2c3";
    facts.osName = facts.osVersion = "Android OS 13 / API-33";
    facts.osModel = "Pixel 7";
    std::string record;
    for (int i = 0; i < 10000; ++i) {
        BuildBIRecord(record, "battle", "finish", "arena", kMsg, static_cast<std::uint64_t>(i), facts);
        cache.Add(record);
    }
    std::string text;
    for (auto _ : state) {
        // AppendText adds to what is there, so the text must be emptied each time. In practice
        // clear keeps the capacity, so later iterations measure writing and not the growth of the
        // string.
        text.clear();
        cache.AppendText(text);
        // Keeps the compiler from dropping work whose result is otherwise unused.
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_CacheText10k)->Unit(benchmark::kMillisecond);

// Start-up with 10,000 saved records: reading, checking every record, marking them restored.
void BM_Restore10k(benchmark::State& state) {
    Folder folder;
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    Vantio::PlatformInterface::SetInstanceForTests(std::make_unique<QuietPlatform>());
    {
        engine::Engine engine;
        CSBIManager* bi = MakeBI();
        for (int i = 0; i < 10000; ++i) bi->SendBIInfo("battle", "finish", "arena", kMsg);
        bi->SaveNow();
        const std::filesystem::path file = bi->CacheFilePath();
        // The file's bytes are kept in memory so that every iteration restores from the same
        // input, whatever happened to the file in between.
        const std::string saved = [&] {
            std::string text;
            engine::ReadWholeFile(file, text);
            return text;
        }();
        for (auto _ : state) {
            state.PauseTiming();
            // The order matters: the old manager goes first, the file is put back next, and only
            // then is the new manager made. Nothing the old one might write on its way out can
            // then replace the input.
            engine::Destroy(&bi->sceneObject());
            engine.RunFrame(1.0f / 60);
            engine::WriteFileAtomic(file, saved);
            bi = MakeBI();
            state.ResumeTiming();
            bi->RecoverCacheLogs();
        }
        // Shows 10,000 when every saved record was accepted by the last restore.
        state.counters["records"] = static_cast<double>(bi->QueuedRecordCount());
    }
    Vantio::PlatformInterface::SetInstanceForTests(nullptr);
}
BENCHMARK(BM_Restore10k)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ForcedPostAndSave10k(benchmark::State& state) {
    constexpr int kRecords = 10000;
    Folder folder;
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    Vantio::PlatformInterface::SetInstanceForTests(std::make_unique<QuietPlatform>());
    httplib::Server collector;
    collector.Post("/dotJSON", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    // Binding happens here and not in the thread, so the port is known for the URL override before
    // anything is sent.
    const int port = collector.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { collector.listen_after_bind(); });
    // Set before either manager exists, so neither starts out with the configured addresses.
    if (!UrlConfigInitializer::SetLoopbackOverride(port, 9)) std::abort();
    std::size_t posts = 0, fileBytes = 0;
    {
        engine::Engine engine;
        auto* net = engine::SceneObject::Create("net")->AddComponent<NetLib::NetLibManager>();
        if (!net->Init()) std::abort();
        CSBIManager* bi = MakeBI();
        for (auto _ : state) {
            state.PauseTiming();
            for (int i = 0; i < kRecords; ++i) bi->SendBIInfo("battle", "finish", "arena", kMsg);
            bi->SaveNow();  // as the frames before the pause would have
            state.ResumeTiming();
            bi->TrySendBI(true);
            state.PauseTiming();
            // Read before the wait below, because the answers handled there lower the number in
            // flight.
            posts = bi->InFlightCount();
            fileBytes = std::filesystem::file_size(bi->CacheFilePath());
            // The queue has to be empty before the next iteration adds its 10,000 events, or
            // leftovers would be posted with them. The deadline keeps a missing answer from
            // hanging the benchmark.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!bi->Entries().empty() && std::chrono::steady_clock::now() < deadline) {
                netlib_wait_response(10);
                engine.RunFrame(1.0f / 60);
            }
            if (!bi->Entries().empty()) state.SkipWithError("the collector did not acknowledge the posts");
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kRecords);
        state.counters["posts"] = static_cast<double>(posts);
        state.counters["file_bytes"] = static_cast<double>(fileBytes);
    }
    // stop makes listen_after_bind return, which lets join finish. Without the join, destroying a
    // running std::thread would terminate the program.
    collector.stop();
    serving.join();
    UrlConfigInitializer::ClearOverride();
    Vantio::PlatformInterface::SetInstanceForTests(nullptr);
}
BENCHMARK(BM_ForcedPostAndSave10k)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
