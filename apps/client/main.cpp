// harbel-client: the headless client host. Boots the engine in a terminal, runs frames at the
// target rate and prints the frame statistics when it stops (after --frames N, or when the
// scripts quit).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demo_scene.h"
#include "frame_stats.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"

namespace {

struct Options {
    long long frames = -1;
    int fps = 60;
    bool quiet = false;
};

void Usage() {
    std::printf(
        "usage: harbel-client [--frames N] [--fps N] [--quiet]\n"
        "  --frames N   stop after N frames (default: run until the game quits)\n"
        "  --fps N      target frame rate (0: unpaced; default 60)\n"
        "  --quiet      print only errors and the final statistics\n");
}

bool ParseInt(const char* text, long long& out) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (!text[0] || *end) return false;
    out = v;
    return true;
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](long long& out) {
            if (i + 1 >= argc || !ParseInt(argv[++i], out)) {
                std::fprintf(stderr, "harbel-client: %s needs a number\n", arg.c_str());
                return false;
            }
            return true;
        };
        long long n = 0;
        if (arg == "--frames") {
            if (!value(o.frames)) return false;
        } else if (arg == "--fps") {
            if (!value(n)) return false;
            o.fps = static_cast<int>(n);
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            std::exit(0);
        } else {
            std::fprintf(stderr, "harbel-client: unknown option %s\n", arg.c_str());
            Usage();
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) return 2;
    if (options.quiet) engine::Log::SetFilter(engine::LogType::Assert);

    engine::Engine engine(engine::EngineOptions{.manualClock = false});
    engine::Application::SetTargetFrameRate(options.fps);

    engine::SceneObject* statsObject = engine::SceneObject::Create("[FrameStats]");
    engine::SceneManager::DontDestroyOnLoad(statsObject);
    engine::Ref<FrameStats> stats = statsObject->AddComponent<FrameStats>();
    // The quit sequence destroys every object: take the figures before it does.
    std::string summary;
    engine::Application::AddQuittingListener([&] {
        if (stats) summary = stats->Summary();
    });

    engine::Resources::RegisterTemplate({.name = "Demo/Scene", .build = BuildDemoScene});
    engine::Resources::Instantiate("Demo/Scene");

    engine.Run({.maxFrames = options.frames});
    if (stats) summary = stats->Summary();
    std::printf("%s\n", summary.c_str());
    return 0;
}
