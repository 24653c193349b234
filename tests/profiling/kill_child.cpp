// A child for the crash tests: writes until it is killed (SIGKILL) by the test.
//
//   profiling_kill_child log <persistent folder> <run>      the trace logger through the engine log
//   profiling_kill_child rawlog <folder> <run>              a FileLogger with 4 KiB files, 3 kept
//   profiling_kill_child session <persistent folder>        saves the session identity in a loop
//
// Once it has written for the first time it writes one byte to stdout, so the test can kill it in
// the middle of its work rather than during start-up only.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "profiling/session_info.h"
#include "profiling/trace/file_logger.h"
#include "profiling/trace/harbel_logger.h"

namespace {

void SignalReady() {
    const char ready = 'r';
    (void)!::write(STDOUT_FILENO, &ready, 1);
}

std::string Line(const std::string& run, long n) { return "run " + run + " line " + std::to_string(n) + " " + std::string(40, 'x') + " end"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    if (mode == "log" && argc == 4) {
        engine::Paths::SetPersistentDataPath(argv[2]);
        engine::Engine engine;
        Harbel::Trace::HarbelLogger* logger = Harbel::Trace::HarbelLogger::Instance();
        logger->SetReceiveLogMessage(true);
        for (long n = 0;; ++n) {
            engine::Log::Info(Line(argv[3], n));
            if (n % 50 == 49) engine.RunFrame(0.016f);
            if (n == 200) {
                logger->Flush();
                SignalReady();
            }
        }
    }
    if (mode == "rawlog" && argc == 4) {
        Harbel::Trace::FileLogger logger;
        if (!logger.Init("log", argv[2], 4096, 3)) return 3;
        for (long n = 0;; ++n) {
            logger.Log(Line(argv[3], n));
            if (n % 20 == 19) logger.Flush();
            if (n == 20) SignalReady();
        }
    }
    if (mode == "session") {
        engine::Paths::SetPersistentDataPath(argv[2]);
        Harbel::Profiling::SessionInfo info;
        info.Init();
        for (int n = 1;; ++n) {
            info.SetUserId(n, n % 2 == 0);
            if (n == 1) SignalReady();
        }
    }
    return 2;
}
