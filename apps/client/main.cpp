// harbel-client: the headless client host. Boots the framework on packaged content (or runs a
// tiny built-in scene without content), pumps frames at the target rate, draws the loading screen
// in the terminal (the network error window's buttons are lines on standard input, or pressed by
// itself with --retry-after) and prints the frame statistics when it stops: when the scripts call
// ApplicationManager.Exit, or after --frames N.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "boot/pre_init_view.h"
#include "boot/project_config.h"
#include "boot/startup/application_manager.h"
#include "boot/startup/boot_scene.h"
#include "boot/url_config_initializer.h"
#include "client_options.h"
#include "demo_scene.h"
#include "error_window_input.h"
#include "frame_stats.h"
#include "lua/lua_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/netlib/netlib.h"
#include "terminal_view.h"

namespace {

// The packaged catalog: the one catalog_<version>.json in the content folder.
std::filesystem::path FindCatalog(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("catalog_", 0) == 0 && entry.path().extension() == ".json") return entry.path();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    ClientOptions options;
    if (!ParseClientOptions(argc, argv, options)) return 2;
    if (options.testMode && !ProjectConfig::IS_TEST_MODE) {
        std::fprintf(stderr, "harbel-client: --test-mode: this is a production build (configure with -DIS_TEST_MODE=ON)\n");
        return 2;
    }

    std::shared_ptr<std::ofstream> logFile;
    if (!options.logFile.empty()) {
        logFile = std::make_shared<std::ofstream>(options.logFile, std::ios::app);
        if (!*logFile) {
            std::fprintf(stderr, "harbel-client: cannot write %s\n", options.logFile.c_str());
            return 2;
        }
        auto mutex = std::make_shared<std::mutex>();
        engine::Log::SetSink([logFile, mutex](engine::LogType type, std::string_view line) {
            std::lock_guard lock(*mutex);
            *logFile << engine::ToString(type) << ": " << line << '\n';
            logFile->flush();
        });
    }
    if (options.quiet) engine::Log::SetFilter(engine::LogType::Assert);
    if (!options.data.empty()) engine::Paths::SetPersistentDataPath(options.data);
    if (!options.content.empty()) {
        engine::Paths::SetDataPath(options.content);
        engine::Paths::SetStreamingAssetsPath(options.content);
    }
    if (options.httpPort &&
        !UrlConfigInitializer::SetLoopbackOverride(*options.httpPort, options.udpPort.value_or(0), options.loopbackHttps ? "https" : "http"))
        return 2;
    if (!options.caFile.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(options.caFile, ec) || !netlib_set_ca_file(options.caFile.c_str())) {
            std::fprintf(stderr, "harbel-client: --ca-file: cannot use %s\n", options.caFile.c_str());
            return 2;
        }
    }
    if (!options.urlConfig.empty() && !UrlConfigInitializer::LoadOverrideFile(options.urlConfig)) return 2;

    std::string summary;  // outlives the engine: its quit sequence fills it
    engine::Engine engine(engine::EngineOptions{.manualClock = false});
    engine::Application::SetTargetFrameRate(options.fps);

    engine::SceneObject* statsObject = engine::SceneObject::Create("[FrameStats]");
    engine::SceneManager::DontDestroyOnLoad(statsObject);
    engine::Ref<FrameStats> stats = statsObject->AddComponent<FrameStats>();
    engine::Application::AddQuittingListener([&] {
        if (stats) summary = stats->Summary();
    });

    TerminalView terminal(stdout);
    ErrorWindowInput input(STDIN_FILENO, options.retryAfter);
    if (options.content.empty()) {
        engine::Resources::RegisterTemplate({.name = "Demo/Scene", .build = BuildDemoScene});
        engine::Resources::Instantiate("Demo/Scene");
    } else {
        const std::filesystem::path catalog = FindCatalog(options.content);
        if (catalog.empty()) {
            std::fprintf(stderr, "harbel-client: no catalog_<version>.json in %s\n", options.content.c_str());
            return 2;
        }
        startup::BootSceneOptions boot;
        boot.content.packagedCatalog = catalog;
        boot.content.caFile = options.caFile.string();
        startup::BuildBootScene(boot);
        for (PreInitView* view : engine::FindObjectsOfType<PreInitView>(true)) {
            terminal.Attach(*view);
            input.Attach(*view);
        }
    }

    bool scriptsRan = false;  // the host is gone after an exit, so note it while it runs
    engine.AddPump([&scriptsRan, &input] {
        input.Poll();
        if (const LuaManager* lua = LuaManager::Instance(); lua && lua->Initialized()) scriptsRan = true;
    });
    engine.Run({.maxFrames = options.frames, .targetFrameRate = options.fps});
    terminal.Finish();
    if (stats) summary = stats->Summary();
    const bool exited = ApplicationManager::IsShuttingDown;
    std::printf("%s\n", summary.c_str());
    if (!options.content.empty())
        std::printf("scripts %s; %s\n", scriptsRan ? "ran" : "not started", exited ? "the game exited" : "frame limit reached");
    return 0;
}
