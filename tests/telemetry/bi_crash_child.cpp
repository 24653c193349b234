// The child of the BI crash test: sends numbered events to a loopback collector until it is
// killed (SIGKILL) by the test, or, in drain mode, until every event is acknowledged.
//
//   telemetry_bi_child <persistent folder> <collector port> <events> <first event> kill|compact|drain <seed>
//
// "compact" is "kill" with the queue's journal compacted after 2 KiB, and the child kills itself
// (SIGKILL) at a random step of one compaction in 30, so kills land inside compactions. After each
// frame it saves and writes the number of events queued so far to "<persistent folder>/durable":
// every event below that number is on disk (or already acknowledged) from then on.
//
// Event numbers go on from the highest of <first event> (what the collector has seen) and the
// events still in the restored queue, so a number is only ever sent again when no copy of it
// survived. After its first frame (the first save) it writes one byte to stdout, so the test can
// kill it in the middle of its work rather than during start-up only.
#include <rapidjson/document.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "boot/url_config_initializer.h"
#include "net/net_lib_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/scene_object.h"
#include "platform/netlib/netlib.h"
#include "telemetry/cs_bi_manager.h"

namespace {

void SignalReady() {
    const char ready = 'r';
    (void)!::write(STDOUT_FILENO, &ready, 1);
}

int MessageNumber(const std::string& record) {
    rapidjson::Document doc;
    doc.Parse(record.data(), record.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("msg") || !doc["msg"].IsString()) return -1;
    return std::atoi(doc["msg"].GetString());
}

// Rewrites `fd` with the decimal `n` (one pwrite: a kill leaves the old or the new number whole,
// as both have the same width).
void WriteDurable(int fd, int n) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%010d", n);
    (void)!::pwrite(fd, text, static_cast<std::size_t>(length), 0);
}

int Run(int events, int first, bool drain, bool compact, unsigned seed, const std::string& folder) {
    engine::Engine engine;
    auto* net = engine::SceneObject::Create("net")->AddComponent<NetLib::NetLibManager>();
    if (!net->Init()) return 5;
    auto* bi = engine::SceneObject::Create("bi")->AddComponent<CSBIManager>();
    CSBIManager::Options options;
    options.backoffBaseSeconds = 0.02;
    options.backoffMaxSeconds = 0.2;
    options.watchdogSeconds = 3;
    options.chunk.maxRecords = 25;
    if (compact) {
        options.limits.journalBytes = 2048;
        // Called from the main thread and from the worker that writes a snapshot.
        options.limits.compactionStepHookForTests = [](int) {
            static std::atomic<std::uint32_t> calls{static_cast<std::uint32_t>(::getpid()) * 2654435761u};
            if ((calls.fetch_add(2654435761u) >> 16) % 30 == 0) ::raise(SIGKILL);
        };
    }
    bi->SetOptions(options);
    bi->RecoverCacheLogs();

    int next = first;
    for (const ReqData& e : bi->Entries())
        for (const std::string& r : e.messageList) next = std::max(next, MessageNumber(r) + 1);

    const int durable = compact ? ::open((folder + "/durable").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
    std::mt19937 rng(seed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (bool ready = false;;) {
        if (next < events && rng() % 8 == 0) bi->SendBIInfo("crash", "run", "", std::to_string(next++));
        if (next < events && rng() % 97 == 0) bi->SendBIInfoImmediately("crash", "now", "", std::to_string(next++));
        if (rng() % 50 == 0) {
            engine.SetPaused(true);
            engine.SetPaused(false);
        }
        netlib_wait_response(1);
        engine.RunFrame(1.0f / 60.0f);
        if (durable >= 0 && bi->SaveNow()) WriteDurable(durable, next);
        if (!ready) {
            SignalReady();
            ready = true;
        }
        if (drain && next >= events && bi->Entries().empty() && bi->InFlightCount() == 0) return 0;
        if (drain && std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "bi child: not drained, %zu records left\n", bi->QueuedRecordCount());
            return 3;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) return 2;
    engine::Log::SetSink([](engine::LogType type, std::string_view line) {
        if (type == engine::LogType::Error || type == engine::LogType::Exception)
            std::fprintf(stderr, "bi child: %.*s\n", static_cast<int>(line.size()), line.data());
    });
    engine::Paths::SetPersistentDataPath(argv[1]);
    if (!UrlConfigInitializer::SetLoopbackOverride(std::atoi(argv[2]), 9)) return 4;
    const std::string mode = argv[5];
    const int code = Run(std::atoi(argv[3]), std::atoi(argv[4]), mode == "drain", mode == "compact",
                         static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10)), argv[1]);
    UrlConfigInitializer::ClearOverride();
    return code;
}
