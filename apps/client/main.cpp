// harbel-client: the headless client host. Boots the framework on packaged content (or runs a
// tiny built-in scene without content), pumps frames at the target rate, draws the loading screen
// in the terminal (the network error window's buttons are lines on standard input, or pressed by
// itself with --retry-after; lines "tap X Y", "down X Y", "move X Y", "up X Y" touch the screen)
// and prints the frame statistics when it stops: when the scripts call ApplicationManager.Exit,
// after --frames N or --timeout S, or on SIGINT/SIGTERM (orderly quit).
// With --lua-dir and --watch it runs developer sources and restarts on their edits (lua_watch.h);
// --profile-out writes the run's trace when it stops (profile_out.h); the log goes to the terminal
// or a file (client_log.h). The exit status tells how the run ended (run_outcome.h, --help).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "boot/pre_init_view.h"
#include "boot/project_config.h"
#include "boot/startup/application_manager.h"
#include "boot/startup/boot_scene.h"
#include "boot/url_config_initializer.h"
#include "binding_listing.h"
#include "client_log.h"
#include "client_options.h"
#include "desktop_services.h"
#include "sdk_script.h"
#include "demo_scene.h"
#include "error_window_input.h"
#include "frame_stats.h"
#include "pointer_lines.h"
#include "run_outcome.h"
#include "stop_signals.h"
#include "lua/lua_manager.h"
#include "lua_watch.h"
#include "platform/content/addressables.h"
#include "profile_out.h"
#include "platform/engine/application.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/paths.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/netlib/netlib.h"
#include "terminal_view.h"
#include "ui_snapshots.h"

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

// The persistent-data folder must be writable before anything is stored there: a run that could
// not keep its preferences, caches and BI queue would fail later and quietly.
bool DataFolderWritable(const std::filesystem::path& folder, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    const std::filesystem::path probe = folder / ".harbel-write-check";
    if (!engine::WriteFileAtomic(probe, "ok", &error)) return false;
    std::filesystem::remove(probe, ec);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ClientOptions options;
    if (const auto status = ParseClientOptions(argc, argv, options)) return *status;
    if (options.listBindings || !options.luaAnnotations.empty())
        return RunBindingListing(options.listBindings, options.luaAnnotations);
    if (options.testMode && !ProjectConfig::IS_TEST_MODE) {
        std::fprintf(stderr, "harbel-client: --test-mode: this is a production build (configure with -DHARBEL_IS_TEST_MODE=ON)\n");
        return kExitUsage;
    }

    ClientLog clientLog;
    if (std::string error; !clientLog.Open(options, error)) {
        std::fprintf(stderr, "harbel-client: %s\n", error.c_str());
        return kExitUsage;
    }
    if (!options.data.empty()) engine::Paths::SetPersistentDataPath(options.data);
    if (std::string error; !DataFolderWritable(engine::Paths::PersistentDataPath(), error)) {
        std::fprintf(stderr, "harbel-client: --data %s cannot be written: %s\n", engine::Paths::PersistentDataPath().c_str(), error.c_str());
        return kExitUsage;
    }
    if (options.fresh) {
        std::error_code ec;
        const std::filesystem::path cached = content::Addressables::CatalogCacheFolder();
        if (std::filesystem::remove_all(cached, ec) > 0) std::printf("fresh start: the cached hot-update catalog (%s) is gone\n", cached.c_str());
    }
    std::vector<std::string> luaFolders;
    for (const auto& folder : options.luaDirs) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            std::fprintf(stderr, "harbel-client: --lua-dir %s is not a folder\n", folder.c_str());
            return kExitUsage;
        }
        luaFolders.push_back(std::filesystem::absolute(folder).string());
    }
    LuaManager::SetDeveloperCodeFolders(luaFolders);
    if (!options.content.empty()) {
        engine::Paths::SetDataPath(options.content);
        engine::Paths::SetStreamingAssetsPath(options.content);
    }
    if (options.httpPort &&
        !UrlConfigInitializer::SetLoopbackOverride(*options.httpPort, options.udpPort.value_or(0), options.loopbackHttps ? "https" : "http"))
        return kExitUsage;
    DesktopServices desktopServices;
    if (options.httpPort) desktopServices.Install(*options.httpPort, options.loopbackHttps, options.caFile);
    if (!options.caFile.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(options.caFile, ec) || !netlib_set_ca_file(options.caFile.c_str())) {
            std::fprintf(stderr, "harbel-client: --ca-file: cannot use %s\n", options.caFile.c_str());
            return kExitUsage;
        }
    }
    if (!options.urlConfig.empty() && !UrlConfigInitializer::LoadOverrideFile(options.urlConfig)) return kExitUsage;

    std::string summary;  // outlives the engine: its quit sequence fills it
    engine::Engine engine(engine::EngineOptions{.manualClock = false});
    // The game's own rate (the boot sets it) paces the frames unless --fps overrides it.
    constexpr int kRateUntilTheGameSetsOne = 60;
    engine::Application::SetTargetFrameRate(options.fps.value_or(kRateUntilTheGameSetsOne));

    engine::SceneObject* statsObject = engine::SceneObject::Create("[FrameStats]");
    engine::SceneManager::DontDestroyOnLoad(statsObject);
    engine::Ref<FrameStats> stats = statsObject->AddComponent<FrameStats>();
    engine::Application::AddQuittingListener([&] {
        if (stats) summary = stats->Summary();
    });

    if (!options.uiSnapshots.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.uiSnapshots, ec);
        if (!std::filesystem::is_directory(options.uiSnapshots, ec)) {
            std::fprintf(stderr, "harbel-client: --ui-snapshots %s is not a folder that can be made\n", options.uiSnapshots.c_str());
            return kExitUsage;
        }
        engine::SceneObject* snapshots = engine::SceneObject::Create("[UiSnapshots]");
        engine::SceneManager::DontDestroyOnLoad(snapshots);
        snapshots->AddComponent<UiSnapshots>(options.uiSnapshots);
    }

    TerminalView terminal(stdout);
    engine::Ref<PreInitView> loadingScreen;
    ErrorWindowInput input(STDIN_FILENO, options.retryAfter);
    TerminalPointer pointer(stdout);
    input.SetLineHandler([&pointer](const std::string& line) { return pointer.Accept(line); });
    CreateClientEventSystem();
    if (options.content.empty()) {
        engine::Resources::RegisterTemplate({.name = "Demo/Scene", .build = BuildDemoScene});
        engine::Resources::Instantiate("Demo/Scene");
    } else {
        const std::filesystem::path catalog = FindCatalog(options.content);
        if (catalog.empty()) {
            std::fprintf(stderr, "harbel-client: no catalog_<version>.json in %s\n", options.content.c_str());
            return kExitUsage;
        }
        startup::BootSceneOptions boot;
        boot.content.packagedCatalog = catalog;
        boot.content.caFile = options.caFile.string();
        startup::BuildBootScene(boot);
        for (PreInitView* view : engine::FindObjectsOfType<PreInitView>(true)) {
            terminal.Attach(*view);
            input.Attach(*view);
            loadingScreen = view;
        }
    }

    std::vector<std::unique_ptr<LuaWatch>> watches;
    for (const auto& folder : options.watch ? options.luaDirs : std::vector<std::filesystem::path>{}) {
        auto& watch = watches.emplace_back(std::make_unique<LuaWatch>(
            folder, [] { if (ApplicationManager* app = ApplicationManager::Instance()) app->NormalRestart(); },
            [](const std::string& line) { engine::Log::Info(line); }));
        if (std::string error; !watch->Start(error)) {
            std::fprintf(stderr, "harbel-client: --watch: %s\n", error.c_str());
            return kExitUsage;
        }
    }
    std::unique_ptr<ProfileOut> profile;
    if (!options.profileOut.empty()) profile = std::make_unique<ProfileOut>(options.profileOut);
    bool scriptsRunning = false;  // for the loading bar's "done" line, once per boot or restart
    std::chrono::steady_clock::time_point lastFrame{};
    if (!options.sdkScript.empty() && !StartSdkScript(options.sdkScript)) return kExitUsage;

    RunOutcome outcome;
    stopsignals::Install();
    int stopSignal = 0;
    bool timedOut = false;
    const auto started = std::chrono::steady_clock::now();
    engine.AddPump([&] {
        // The outcome looks first: a retry read from the input closes the error window at once, and
        // a window opened last frame must have been seen before that.
        const LuaManager* lua = LuaManager::Instance();  // gone after an exit, so noted while it runs
        outcome.Watch(ApplicationManager::Instance(), loadingScreen.Get(), lua && lua->Initialized());
        clientLog.SetFrame(engine::Time::frameCount());
        const bool running = lua && lua->Initialized();
        if (running && !scriptsRunning) terminal.Done();
        scriptsRunning = running;
        for (auto& watch : watches) watch->Poll();
        if (profile) {
            const auto now = std::chrono::steady_clock::now();
            if (lastFrame != std::chrono::steady_clock::time_point{})
                profile->Frame(std::chrono::duration<double>(lastFrame - started).count(), std::chrono::duration<double>(now - lastFrame).count());
            lastFrame = now;
            profile->CollectLaunchSteps();
        }
        input.Poll();
        pointer.Pump();
        if (stopSignal == 0 && (stopSignal = stopsignals::Requested()) != 0) {
            std::printf("signal %d: quitting\n", stopSignal);
            if (ApplicationManager::Instance()) ApplicationManager::Exit();
            else engine::Application::Quit();
        }
        if (!timedOut && options.timeout &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >= *options.timeout) {
            timedOut = true;
            engine::Application::Quit();
        }
    });
    engine.Run({.maxFrames = options.frames, .targetFrameRate = options.fps.value_or(-1)});
    terminal.Finish();
    clientLog.Flush();
    if (profile) {
        profile->CollectLaunchSteps();
        if (std::string error; !profile->Write(error)) std::fprintf(stderr, "harbel-client: --profile-out: %s\n", error.c_str());
        else std::printf("profile: %s and %s.csv\n", options.profileOut.c_str(), options.profileOut.c_str());
    }
    if (stats) summary = stats->Summary();
    const bool exited = ApplicationManager::IsShuttingDown && stopSignal == 0;
    if (!options.content.empty() && !exited) outcome.FinishWatch(ApplicationManager::Instance());
    std::printf("%s\n", summary.c_str());
    const char* ending = stopSignal ? "stopped by a signal" : exited ? "the game exited" : timedOut ? "timeout reached" : "frame limit reached";
    if (!options.content.empty())
        std::printf("scripts %s; %s; %d Lua exceptions\n", outcome.scriptsRan() ? "ran" : "not started", ending, outcome.luaExceptions());
    return outcome.Status(!options.content.empty(), exited, stopSignal, timedOut);
}
