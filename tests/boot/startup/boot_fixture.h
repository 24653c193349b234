// Shared set-up of the boot tests that run the whole client in process: content versions built by
// the content tool from small folders written into the test's temp folder, the boot scene on a
// fresh engine, the address table pointed at loopback servers, and helpers to run frames until
// something happens (real time deadlines, never sleeps on the main thread's behalf).
//
// The content: bundles "builtin" (data lists, localization, text tables; label Default), "lua"
// (the code packs; label Lua) and "extras" (one text asset; label Default). A packaged version
// keeps builtin and lua inside the app and leaves extras on the network, as a game does with
// content the first screens do not need: the first boot works offline, while every hot update has
// something to fetch. A remote version has every bundle on the network.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/addressable_loader.h"
#include "assets/addressable_manager.h"
#include "assets/data_resource.h"
#include "boot/pre_init_view.h"
#include "boot/project_config.h"
#include "boot/startup/application_manager.h"
#include "boot/startup/boot_scene.h"
#include "boot/url_config_initializer.h"
#include "content_build.h"
#include "lua/lua_manager.h"
#include "platform/content/addressables.h"
#include "platform/content/assets.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/web_request.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"
#include "util/singleton.h"

namespace boottest {

namespace fs = std::filesystem;

// The entry module of a test content version. Every line it prints starts with "[BootTest]"; the
// version marker is "[BootTest] Awake on <version>". It registers one per-frame function (so a
// reset has registrations to clear), and raises one Lua error in the frame after the host asks
// for it through HostCallLuaMethod("test", "FailNextUpdate").
inline std::string MainLua(const std::string& version) {
    return "local Main = {}\n"
           "local failNext = false\n"
           "function Awake()\n"
           "  print('[BootTest] Awake on " + version + "')\n"
           "  local config = require('BootConfig')\n"
           "  print('[BootTest] config ' .. config.name)\n"
           "  LuaManager.Instance:RegisterUpdate(function(dt) end)\n"
           "end\n"
           "function LuaUpdate(dt)\n"
           "  if failNext then failNext = false; error('scripted failure') end\n"
           "end\n"
           "function LuaLateUpdate() end\n"
           "function LuaDestroy() print('[BootTest] LuaDestroy " + version + "') end\n"
           "function OnLowMemory() end\n"
           "function LuaOnApplicationFocus(hasFocus) print('[BootTest] focus ' .. tostring(hasFocus)) end\n"
           "function LuaOnApplicationPause(paused) print('[BootTest] pause ' .. tostring(paused)) end\n"
           "function CreateLuaComponentByName(sceneObject, typeName) return nil end\n"
           "function HostCallLuaMethod(script, func, argv)\n"
           "  if func == 'FailNextUpdate' then failNext = true end\n"
           "end\n"
           "return Main\n";
}

inline void WriteText(const fs::path& path, const std::string& text) { testsupport::WriteFile(path, text); }

struct ContentVersion {
    fs::path out;      // catalog, hash and bundles/ as the content tool writes them
    fs::path catalog;  // out / catalog_<version>.json
    std::string catalogHash;
    struct Bundle {
        std::string name, file, hash;  // file below out
    };
    std::vector<Bundle> bundles;
};

// Writes a content folder for `marker` and builds it for the client's packaged version.
// `packaged`: builtin and lua inside the app (extras remote); otherwise every bundle remote.
// `mainLua` replaces the entry module (MainLua(marker) when empty).
inline ContentVersion BuildVersion(const fs::path& work, const std::string& marker, bool packaged, const std::string& mainLua = {}) {
    const fs::path src = work / "src";
    fs::remove_all(work);
    for (const char* list : DataResource::LIST_NAMES)
        WriteText(src / "DataConfig" / (std::string(list) + ".asset"), "{\"resConfigList\":[]}");
    WriteText(src / "Localization" / "LocalizationConfig.json",
              "{\"m_config\": [{\"language\": \"EN_US\", \"abbreviation\": \"en\", \"textShortName\": \"GameText_en\", "
              "\"fontAsset\": \"NotoSans\"}]}");
    WriteText(src / "Text" / "GameText" / "GameText_en.json", "{\"title\": \"Boot test " + marker + "\"}");
    WriteText(src / "Lua" / "Main.lua", mainLua.empty() ? MainLua(marker) : mainLua);
    WriteText(src / "LuaConfig" / "BootConfig.lua", "return { name = 'config of " + marker + "' }\n");
    WriteText(src / "Extras" / "Notes.txt", "extras of the boot tests\n");
    const std::string local = packaged ? "false" : "true";
    WriteText(src / "manifest.json",
              "{\"bundles\": [{\"name\": \"builtin\", \"remote\": " + local + "}, {\"name\": \"lua\", \"remote\": " + local +
                  "}, {\"name\": \"extras\", \"remote\": true}],\n"
                  " \"assets\": [\n"
                  "  {\"folder\": \"DataConfig\", \"addressPrefix\": \"Assets/DataConfig/\", \"bundle\": \"builtin\", "
                  "\"labels\": [\"Default\"], \"extensions\": [\".asset\"], \"type\": \"text\"},\n"
                  "  {\"address\": \"Assets/Localization/LocalizationConfig.json\", \"file\": \"Localization/LocalizationConfig.json\", "
                  "\"bundle\": \"builtin\", \"labels\": [\"Default\"], \"type\": \"text\"},\n"
                  "  {\"folder\": \"Text/GameText\", \"addressPrefix\": \"Assets/Text/GameText/\", \"bundle\": \"builtin\", "
                  "\"labels\": [\"Default\"], \"extensions\": [\".json\"]},\n"
                  "  {\"address\": \"Assets/Extras/Notes.txt\", \"file\": \"Extras/Notes.txt\", \"bundle\": \"extras\", "
                  "\"labels\": [\"Default\"], \"type\": \"text\"}],\n"
                  " \"luaPacks\": [\n"
                  "  {\"address\": \"Assets/Scripts/Lua/Lua.bytes\", \"folder\": \"Lua\", \"bundle\": \"lua\", \"labels\": [\"Lua\"]},\n"
                  "  {\"address\": \"Assets/Scripts/Lua/LuaConfig.bytes\", \"folder\": \"LuaConfig\", \"bundle\": \"lua\", \"labels\": [\"Lua\"]},\n"
                  "  {\"address\": \"Assets/Scripts/Lua/LuaUpdate.bytes\", \"bundle\": \"lua\", \"labels\": [\"Lua\"]}]}\n");
    pack::BuildOptions build;
    build.contentDir = src;
    build.manifest = src / "manifest.json";
    build.outDir = work / "out";
    build.version = ProjectConfig::CLIENT_INPACK_VERSION;  // a hot update keeps the client version
    build.remoteLoadPath = pack::DefaultRemoteLoadPath();
    pack::BuildReport report;
    std::string error;
    ContentVersion v;
    if (!pack::BuildContent(build, report, error)) {
        ADD_FAILURE() << "content build failed: " << error;
        return v;
    }
    v.out = build.outDir;
    v.catalog = report.catalogPath;
    v.catalogHash = report.catalogHash;
    for (const auto& b : report.bundles) v.bundles.push_back({b.name, b.file, b.hash});
    return v;
}

class BootTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Keep the capture, and let a test watch lines the moment they are written.
        engine::Log::SetSink([this](engine::LogType type, std::string_view line) {
            log_.emplace_back(type, std::string(line));
            if (onLine) onLine(type, log_.back().second);
        });
        engine::Paths::SetPersistentDataPath(Persistent());
        engine::PreferenceStore::ResetSharedForTests();
        content::Addressables::ResetForTests();
        content::AssetDecoding::ResetForTests();
        AddressableLoader::ResetForTests();
        AddressableManager::ResetRetryState();
        AddressableManager::IsReInstallOrGetHotfixFolderNetError = false;
        ProjectConfig::SetCLIENT_CODE_VERSION("");
    }

    void TearDown() override {
        onLine = nullptr;
        DataResource::Clear();
        engine_.reset();
        engine::WebRequests::ShutdownForTests();
        content::Addressables::ResetForTests();
        content::AssetDecoding::ResetForTests();
        AddressableLoader::ResetForTests();
        AddressableManager::ResetRetryState();
        UrlConfigInitializer::ClearOverride();
        engine::PreferenceStore::ResetSharedForTests();
        engine::Paths::ResetForTests();
        SingletonRegistry::ResetAllForTests();
        ApplicationManager::IsShuttingDown = false;
        ProjectConfig::SetCLIENT_CODE_VERSION("");
        EngineTest::TearDown();
    }

    fs::path Persistent() const { return dir.path() / "persistent"; }
    fs::path CatalogCache() const { return Persistent() / "content_catalogs"; }
    fs::path BundleCache() const { return Persistent() / "bundle_cache"; }

    // Every channel at `origin`, the hot-update hosts ("HT") at `hotfixHosts` (origin when empty),
    // the datagram channel at a port where nothing answers.
    void PointNetworkAt(const std::string& origin, std::vector<std::string> hotfixHosts = {}) {
        UrlConfigContent table;
        for (const char* key : UrlConfigContent::keys) table.Set(key, {origin});
        table.Set("BL-UDP", {"udp://127.0.0.1:9"});
        table.Set("HT", hotfixHosts.empty() ? std::vector<std::string>{origin} : hotfixHosts);
        ASSERT_TRUE(UrlConfigInitializer::SetOverride(table));
    }

    // Builds the boot scene on `packaged` (its boot starts with the next frame) and records the
    // loading screen's states as they change.
    void BuildScene(const ContentVersion& packaged, const std::string& cleanupCacheVersion = "") {
        startup::BootSceneOptions options;
        options.content.packagedCatalog = packaged.catalog;
        options.content.catalogTimeoutMs = 20000;
        options.content.bundleTimeoutMs = 20000;
        options.content.bundleRetryCount = 1;
        options.cleanupCacheVersion = cleanupCacheVersion;
        app = startup::BuildBootScene(options);
        ASSERT_NE(app, nullptr);
        auto views = engine::FindObjectsOfType<PreInitView>(true);
        ASSERT_EQ(views.size(), 1u);
        view = views[0];
        view->changed.Add([this](PreInitView& v, PreInitView::Change c) {
            if (c == PreInitView::Change::State && (states.empty() || states.back() != v.state())) states.push_back(v.state());
        });
    }

    static bool ScriptsRunning() {
        LuaManager* lua = LuaManager::Instance();
        return lua && lua->Initialized();
    }

    // Frames until pred() holds; false after `seconds` of real time. Between frames it waits (at
    // most a few milliseconds) for web traffic, so downloads progress without spinning.
    bool RunUntil(const std::function<bool()>& pred, double seconds = 120) { return FramesUntil(pred, seconds); }
    bool RunUntilScripts(double seconds = 120) { return RunUntil(ScriptsRunning, seconds); }
    // Frames until the running restart (if any) has ended.
    bool RunUntilRestartEnds(double seconds = 120) {
        return RunUntil([this] { return !app->restarting(); }, seconds);
    }

    int Count(const std::string& fragment) const {
        return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const auto& l) {
            return l.second.find(fragment) != std::string::npos;
        }));
    }
    // Index of the first captured line at or after `from` containing `fragment`; -1 when none.
    int IndexOf(const std::string& fragment, int from = 0) const {
        for (int i = std::max(0, from); i < static_cast<int>(log_.size()); ++i)
            if (log_[static_cast<std::size_t>(i)].second.find(fragment) != std::string::npos) return i;
        return -1;
    }
    std::vector<std::string> Exceptions() const { return Logged(engine::LogType::Exception); }

    testsupport::TempDir dir;
    ApplicationManager* app = nullptr;
    PreInitView* view = nullptr;
    std::vector<PreInitState> states;
    std::function<void(engine::LogType, const std::string&)> onLine;
};

}  // namespace boottest
