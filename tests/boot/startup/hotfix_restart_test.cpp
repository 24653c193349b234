// The hot-update restart in process against a loopback content network that serves a newer
// content version of the same client version: failures and their retry, the loading screen's
// states, the reset of the running game, and restarts asked for while one runs.
#include <gtest/gtest.h>

#include <memory>

#include "assets/addressable_bi.h"
#include "assets/asset_ref_container.h"
#include "assets/game_object_pool.h"
#include "assets/hotfix_cdn.h"
#include "boot_fixture.h"
#include "net/net_lib_manager.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/tween.h"
#include "support/closed_port.h"
#include "support/http_server.h"
#include "telemetry/cs_error_monitor.h"

namespace boottest {
namespace {

using hotfixtest::FileKind;

class HotfixRestartTest : public BootTest {
protected:
    void SetUp() override {
        BootTest::SetUp();
        packaged = BuildVersion(dir.path() / "v1", "v1", true);
        remote = BuildVersion(dir.path() / "v2", "v2", false);
        cdn = std::make_unique<hotfixtest::MultiHostCdn>(2);
        cdn->Publish(ProjectConfig::CLIENT_INPACK_VERSION, remote.out);
        // Game server and collector unreachable: only the content network matters here.
        PointNetworkAt("http://127.0.0.1:" + std::to_string(closed.Port()), cdn->Origins());
        BuildScene(packaged);
        ASSERT_TRUE(RunUntilScripts());
        ASSERT_EQ(Count("[BootTest] Awake on v1"), 1);
        states.clear();
    }
    void TearDown() override {
        BootTest::TearDown();  // the engine (and the network library) first, then the servers
        cdn.reset();
    }

    testsupport::ClosedPort closed;
    ContentVersion packaged, remote;
    std::unique_ptr<hotfixtest::MultiHostCdn> cdn;
};

// What one hot update ends with, by the kind of request the content network fails.
struct FailingRequestRow {
    const char* name;
    FileKind failing;     // FileKind::Any with failAll false: nothing fails
    bool failAll;
    bool hotfixError;     // the hot update fails (error window, scripts stopped)
    const char* marker;   // the code that runs afterwards ("" none)
};

void PrintTo(const FailingRequestRow& row, std::ostream* os) { *os << row.name; }

class HotfixOutcomeTest : public HotfixRestartTest, public ::testing::WithParamInterface<FailingRequestRow> {};

TEST_P(HotfixOutcomeTest, OnlyAFailedDownloadFailsTheHotUpdate) {
    const FailingRequestRow& row = GetParam();
    if (row.failAll) cdn->AddFaultEverywhere({.kind = row.failing, .status = 500});
    engine::Ref<engine::SceneObject> oldHost = app->m_luaManager;
    app->CheckRemoteHotfixRestart();
    ASSERT_TRUE(RunUntilRestartEnds());
    EXPECT_FALSE(oldHost) << "every restart destroys the running host";
    EXPECT_EQ(app->bHotfixError, row.hotfixError);
    EXPECT_EQ(view->IsNetworkErrorWindowOpen(), row.hotfixError);
    if (row.hotfixError) {
        Frames(10);
        EXPECT_FALSE(ScriptsRunning());
        EXPECT_EQ(Count("[Addressable]Hotfix error, can't start game"), 1);
        EXPECT_EQ(Count("[Addressable]Hotfix download finish"), 0);
        EXPECT_TRUE(app->m_loadingScene->activeSelf()) << "the loading screen stays up";
    } else {
        ASSERT_TRUE(RunUntilScripts());
        EXPECT_EQ(Count(std::string("[BootTest] Awake on ") + row.marker), row.marker == std::string("v1") ? 2 : 1);
        EXPECT_EQ(Count("[Addressable]Hotfix download finish"), 1);
        EXPECT_EQ(Count("[Addressable]Hotfix error"), 0);
    }
    // The extras bundle was asked for in every row: the hot update always had something to fetch.
    EXPECT_FALSE(cdn->RequestsEndingWith(".bundle").empty());
    EXPECT_TRUE(Exceptions().empty()) << Exceptions().front();
}

INSTANTIATE_TEST_SUITE_P(Rows, HotfixOutcomeTest,
                         ::testing::Values(FailingRequestRow{"NothingFails", FileKind::Any, false, false, "v2"},
                                           FailingRequestRow{"EveryRequestFails", FileKind::Any, true, true, ""},
                                           FailingRequestRow{"BundlesFail", FileKind::Bundle, true, true, ""},
                                           // The catalog stays as it is; the packaged catalog's
                                           // remote bundle still downloads, the old code runs.
                                           FailingRequestRow{"CatalogHashFails", FileKind::Hash, true, false, "v1"},
                                           FailingRequestRow{"CatalogFileFails", FileKind::Json, true, false, "v1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotfixRestartTest, FailedHotUpdateKeepsTheScriptsStoppedUntilTheRetrySucceeds) {
    cdn->AddFaultEverywhere({.kind = FileKind::Any, .status = 500});
    app->CheckRemoteHotfixRestart();
    ASSERT_TRUE(RunUntilRestartEnds());
    ASSERT_TRUE(view->IsNetworkErrorWindowOpen());
    ASSERT_TRUE(app->bHotfixError);
    EXPECT_FALSE(ScriptsRunning());
    // Three failed catalog checks, each on the next host.
    EXPECT_EQ(cdn->HostsOf(".hash"), (std::vector<int>{0, 1, 0}));

    // A normal restart while the last hot update failed tears down and starts nothing.
    app->NormalRestart();
    Frames(20);
    EXPECT_FALSE(ScriptsRunning());
    EXPECT_EQ(Count("[Addressable]Hotfix error, can't start game"), 2);
    EXPECT_EQ(Count("[BootTest] Awake on"), 1);
    EXPECT_TRUE(app->bHotfixError) << "only the next hot update clears the error";
    // So does a language switch.
    app->LocalizationRestart();
    ASSERT_TRUE(RunUntilRestartEnds());
    Frames(20);
    EXPECT_FALSE(ScriptsRunning());
    EXPECT_EQ(Count("[Addressable]Hotfix error, can't start game"), 3);
    EXPECT_TRUE(app->m_loadingScene->activeSelf());

    // The network is back; the error window's retry runs the hot update again.
    cdn->ClearFaults();
    cdn->ClearRequests();
    EXPECT_GT(view->maskColor().a, 0.0f);
    view->OnRetryBtnClick();
    EXPECT_FALSE(view->IsNetworkErrorWindowOpen());
    EXPECT_TRUE(app->restarting());
    Frames(30);
    EXPECT_NEAR(view->maskColor().a, 0.0f, 1e-5) << "the restart's reset must not leave the mask over the download";
    ASSERT_TRUE(RunUntilScripts());
    EXPECT_FALSE(app->bHotfixError);
    EXPECT_EQ(Count("[BootTest] Awake on v2"), 1);
    EXPECT_EQ(Count("[BootTest] config config of v2"), 1) << "every pack of the new code is used";
    EXPECT_EQ(Count("[Addressable]Hotfix download finish"), 1);
    EXPECT_EQ(cdn->RequestsEndingWith(".hash").size(), 1u);
    EXPECT_EQ(cdn->RequestsEndingWith(".json").size(), 1u);
    EXPECT_TRUE(Exceptions().empty()) << Exceptions().front();
}

// The error window opens from the download's failure, while the restart is still finishing; a
// retry pressed at once must run when that restart ends, not be dropped with the window closed.
TEST_F(HotfixRestartTest, RetryPressedWhileTheFailedRestartFinishesRunsAfterIt) {
    cdn->AddFaultEverywhere({.kind = FileKind::Bundle, .status = 503});
    app->CheckRemoteHotfixRestart();
    ASSERT_TRUE(RunUntil([&] { return view->IsNetworkErrorWindowOpen(); }));
    ASSERT_TRUE(app->restarting()) << "the window opens before the restart has ended";
    cdn->ClearFaults();
    view->OnRetryBtnClick();
    view->OnRetryBtnClick();  // the window is closed now: a second press does nothing
    EXPECT_EQ(Count("ApplicationManager: retry waits for the running restart to end"), 1);
    ASSERT_TRUE(RunUntilScripts());
    EXPECT_FALSE(app->bHotfixError);
    EXPECT_EQ(Count("[BootTest] Awake on v2"), 1);
    EXPECT_EQ(Count("CheckRemoteHotfixRestart ignored"), 0);
    EXPECT_EQ(app->hotfixRestartCount(), 2);
    EXPECT_TRUE(Exceptions().empty()) << Exceptions().front();
}

// The list of the bundles in memory is sorted by name, whatever order they were loaded in.
TEST_F(HotfixRestartTest, TheLoadedBundlesAreListedByName) {
    app->CheckRemoteHotfixRestart();
    ASSERT_TRUE(RunUntilScripts());
    ASSERT_TRUE(RunUntilRestartEnds());
    auto lua = content::Addressables::LoadAssetAsync<content::TextAsset>("Assets/Scripts/Lua/Lua.bytes");
    ASSERT_TRUE(RunUntil([&] { return lua.IsDone(); }));
    auto extras = content::Addressables::LoadAssetAsync<content::TextAsset>("Assets/Extras/Notes.txt");
    ASSERT_TRUE(RunUntil([&] { return extras.IsDone(); }));
    const std::vector<std::string> order = content::Addressables::LoadedBundleNames();
    ASSERT_GT(std::find(order.begin(), order.end(), "extras") - std::find(order.begin(), order.end(), "lua"), 0) << "lua is loaded first";
    log_.clear();
    app->LogLoadedBundles(false);
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::string expected = "[loaded]" + std::to_string(sorted.size()) + " Loading ~~~";
    for (const std::string& name : sorted) expected += name + "\n";
    EXPECT_EQ(Count(expected), 1) << (log_.empty() ? "" : log_.back().second);
    lua.Release();
    extras.Release();
}

TEST_F(HotfixRestartTest, SuccessfulHotUpdateFromAGrayFolderRunsTheNewCode) {
    const std::string gray = std::string(ProjectConfig::CLIENT_INPACK_VERSION) + "-gray";
    cdn->Publish(gray, remote.out);
    ProjectConfig::SetREMOTE_HOTFIX_FOLDER(gray);
    engine::Ref<engine::SceneObject> oldHost = app->m_luaManager;
    // The game screen is up and the loading screen closed, as the scripts leave them.
    app->EnterGame();
    app->ClosePreInitView();
    ASSERT_FALSE(app->m_loadingScene->activeSelf());
    states.clear();

    app->CheckRemoteHotfixRestart();
    EXPECT_FALSE(oldHost) << "the old host goes at once";
    EXPECT_TRUE(app->m_loadingScene->activeSelf());
    EXPECT_EQ(Count("[BootTest] LuaDestroy v1"), 1);
    ASSERT_TRUE(RunUntilScripts());
    EXPECT_EQ(Count("[BootTest] Awake on v2"), 1);
    EXPECT_EQ(Count("[BootTest] Awake on v1"), 1);
    EXPECT_FALSE(app->bHotfixError);
    EXPECT_FALSE(view->IsNetworkErrorWindowOpen());
    EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), gray);

    std::vector<PreInitState> expected{PreInitState::CheckGrayRelease, PreInitState::CheckUpdate, PreInitState::DownLoadUpdate,
                                       PreInitState::HotfixFinish};
    ASSERT_GE(states.size(), expected.size()) << testing::PrintToString(states);
    EXPECT_EQ(std::vector<PreInitState>(states.begin(), states.begin() + 4), expected);

    // Folder probe, catalog hash and file, then the bundles, all below the gray folder.
    const auto requests = cdn->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(hotfixtest::EndsWith(requests.front().path, "/" + gray)) << requests.front().path;
    int bundles = 0;
    for (const auto& r : requests) {
        EXPECT_NE(r.path.find("/" + gray), std::string::npos) << r.path;
        if (hotfixtest::EndsWith(r.path, ".bundle")) ++bundles;
    }
    EXPECT_EQ(bundles, 3) << "builtin, lua and extras of the new version";
    EXPECT_EQ(Count("[GrayRelease]The remote hotfix folder [" + gray + "] exist，use it!"), 1);
    // The catalog of the new version is what the device keeps now.
    EXPECT_EQ(testsupport::ReadFile(CatalogCache() / (std::string("catalog_") + ProjectConfig::CLIENT_INPACK_VERSION + ".hash")),
              remote.catalogHash);
    EXPECT_TRUE(Exceptions().empty()) << Exceptions().front();
}

// A second restart asked for while one runs (its start-up steps included) is logged and
// ignored, whatever the kinds of both.
struct OverlapRow {
    const char* name;
    void (*first)(ApplicationManager&);
    void (*second)(ApplicationManager&);
    const char* logged;
    const char* marker;    // the code the first restart starts
    int awakes;            // "Awake on <marker>" lines by then (the boot ran v1 once)
    std::size_t hotUpdates;
};

void PrintTo(const OverlapRow& row, std::ostream* os) { *os << row.name; }

class OverlappingRestartTest : public HotfixRestartTest, public ::testing::WithParamInterface<OverlapRow> {};

TEST_P(OverlappingRestartTest, IsLoggedAndIgnored) {
    const OverlapRow& row = GetParam();
    const int destroysBefore = Count("[BootTest] LuaDestroy");
    row.first(*app);
    EXPECT_TRUE(app->restarting());
    row.second(*app);
    EXPECT_EQ(Count(std::string("ApplicationManager: ") + row.logged + " ignored, a restart is under way"), 1);
    ASSERT_TRUE(RunUntilScripts());
    ASSERT_TRUE(RunUntilRestartEnds());
    Frames(20);
    EXPECT_EQ(Count(std::string("[BootTest] Awake on ") + row.marker), row.awakes) << "the scripts start once";
    EXPECT_EQ(Count("[BootTest] LuaDestroy") - destroysBefore, 1) << "the game is torn down once";
    EXPECT_EQ(Count("InitializeManager: Initialize ignored"), 0);
    EXPECT_EQ(cdn->RequestsEndingWith(".hash").size(), row.hotUpdates);
    EXPECT_TRUE(Logged(engine::LogType::Error).empty()) << Logged(engine::LogType::Error).front();
    // Once it has ended, a restart is accepted again.
    app->NormalRestart();
    ASSERT_TRUE(RunUntilScripts());
    EXPECT_EQ(Count(std::string("[BootTest] Awake on ") + row.marker), row.awakes + 1);
}

void HotUpdate(ApplicationManager& a) { a.CheckRemoteHotfixRestart(); }
void Normal(ApplicationManager& a) { a.NormalRestart(); }
void Localization(ApplicationManager& a) { a.LocalizationRestart(); }

INSTANTIATE_TEST_SUITE_P(Rows, OverlappingRestartTest,
                         ::testing::Values(OverlapRow{"HotUpdateThenHotUpdate", HotUpdate, HotUpdate, "CheckRemoteHotfixRestart", "v2", 1, 1},
                                           OverlapRow{"HotUpdateThenNormal", HotUpdate, Normal, "NormalRestart", "v2", 1, 1},
                                           OverlapRow{"HotUpdateThenLocalization", HotUpdate, Localization, "LocalizationRestart", "v2", 1, 1},
                                           // A normal restart is over at once but for its start-up steps.
                                           OverlapRow{"NormalThenNormal", Normal, Normal, "NormalRestart", "v1", 2, 0},
                                           OverlapRow{"NormalThenHotUpdate", Normal, HotUpdate, "CheckRemoteHotfixRestart", "v1", 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the reset of the running game ---------------------------------------------------------------

// Records a moment of the reset when its object goes or comes.
class MomentProbe : public engine::Behaviour {
public:
    std::function<void()> onEnable, onDestroy;

protected:
    void OnEnable() override {
        if (onEnable) onEnable();
    }
    void OnDestroy() override {
        if (onDestroy) onDestroy();
    }
};

// What the reset has done so far, read from the managers themselves.
struct World {
    std::string moment;
    bool downloadRunning = false;
    int tweens = 0;
    int luaExceptions = 0;
    std::size_t pooled = 0;
    bool recycle = false;
    int hostUpdates = -1;  // the host's per-frame registrations; -1 without a host
    bool hostAlive = false;
    bool loadingActive = false;
};

TEST_F(HotfixRestartTest, ResetRunsItsStepsInOrder) {
    // A running game: a foreground download in flight, a tween, a script error counted, a pooled
    // object, a request in flight, the game screen up.
    cdn->AddFaultEverywhere({.kind = FileKind::Bundle, .stall = true});
    bool downloadCalledBack = false;
    AddressableManager::Instance()->TryDownloadAsync(
        {AddressableLabel::Default}, [&](bool) { downloadCalledBack = true; }, [&](float, double) {});
    ASSERT_TRUE(RunUntil([&] { return !cdn->RequestsEndingWith(".bundle").empty(); }, 60));
    ASSERT_TRUE(AddressableManager::downloadCoroutine.IsRunning());

    float tweened = 0;
    bool tweenCompleted = false;
    engine::Tweens::To([&] { return tweened; }, [&](float v) { tweened = v; }, 1.0f, 1000.0f).OnComplete([&] { tweenCompleted = true; });

    LuaManager::Instance()->HostCallLuaMethod("test", "FailNextUpdate");
    Frames(1);
    ASSERT_EQ(CSErrorMonitor::Instance()->luaExceptionCount(), 1);

    GameObjectPool* pool = GameObjectPool::Instance();
    pool->recycleEnabled = true;
    engine::SceneObject* pooled = engine::SceneObject::Create("pooled");
    pooled->AddComponent<AssetRefContainer>()->SetAssetRef(AssetReference("0123456789abcdef0123456789abcdef"));
    pool->Recycle(pooled);
    ASSERT_EQ(pool->PooledCount(), 1u);

    testsupport::HttpServer stalling;
    stalling.Route("", "/*", [](const testsupport::RecordedRequest&) {
        testsupport::HttpReply r;
        r.stall = true;
        return r;
    });
    NetLib::NetLibManager* net = NetLib::NetLibManager::Instance();
    NetLib::GeneralHttpRequest* request = net->CreateGeneralHttpRequest(stalling.Url("/slow"), "GET", 60000, 0);
    ASSERT_NE(request, nullptr);

    app->EnterGame();
    ASSERT_FALSE(app->m_loadingScene->activeSelf());

    std::vector<World> timeline;
    auto snapshot = [&](const std::string& moment) {
        World w;
        w.moment = moment;
        w.downloadRunning = AddressableManager::downloadCoroutine.IsRunning();
        w.tweens = engine::Tweens::ActiveCount();
        w.luaExceptions = CSErrorMonitor::Instance()->luaExceptionCount();
        w.pooled = pool->PooledCount();
        w.recycle = pool->recycleEnabled;
        LuaManager* host = LuaManager::Instance();
        w.hostUpdates = host ? host->UpdateCount() : -1;
        w.hostAlive = static_cast<bool>(app->m_luaManager);
        w.loadingActive = app->m_loadingScene->activeSelf();
        timeline.push_back(w);
    };
    NetLib::ResultCode requestResult = NetLib::ResultCode::Succeeded;
    request->SetCallback([&] {
        requestResult = request->Rcode();
        snapshot("network restarted");
    });
    request->Send();
    ASSERT_TRUE(RunUntil([&] { return stalling.RequestCount() > 0; }, 60));

    MomentProbe* hostProbe = app->m_luaManager->AddComponent<MomentProbe>();
    hostProbe->onDestroy = [&] { snapshot("host destroyed"); };
    engine::SceneObject* marker = engine::SceneObject::Create("loading probe");
    marker->node().SetParent(&app->m_loadingScene->node(), false);
    MomentProbe* loadingProbe = marker->AddComponent<MomentProbe>();
    loadingProbe->onEnable = [&] { snapshot("loading shown"); };
    onLine = [&](engine::LogType, const std::string& line) {
        if (line == "[BootTest] focus false") snapshot("focus lost");
        if (line == "[BootTest] pause true") snapshot("paused");
        if (line.rfind("[BootTest] LuaDestroy", 0) == 0) snapshot("disabled");
    };

    app->NormalRestart();
    onLine = nullptr;

    std::vector<std::string> moments;
    for (const World& w : timeline) moments.push_back(w.moment);
    ASSERT_EQ(moments, (std::vector<std::string>{"focus lost", "paused", "disabled", "network restarted", "host destroyed",
                                                 "loading shown"}));
    const World& focus = timeline[0];
    EXPECT_FALSE(focus.downloadRunning) << "the download is stopped first";
    EXPECT_EQ(focus.tweens, 1);
    EXPECT_EQ(focus.luaExceptions, 1);
    EXPECT_EQ(focus.pooled, 1u);
    EXPECT_TRUE(focus.recycle);
    EXPECT_EQ(focus.hostUpdates, 1) << "the script's registration is still there";
    EXPECT_TRUE(focus.hostAlive);
    EXPECT_FALSE(focus.loadingActive);
    EXPECT_EQ(timeline[1].hostUpdates, 1);
    EXPECT_EQ(timeline[2].hostUpdates, 1) << "registrations are cleared after the host is disabled";
    EXPECT_EQ(timeline[2].luaExceptions, 1);
    const World& network = timeline[3];
    EXPECT_EQ(network.tweens, 0);
    EXPECT_EQ(network.luaExceptions, 0) << "the error monitor is reset before the network restarts";
    EXPECT_EQ(network.pooled, 0u);
    EXPECT_FALSE(network.recycle);
    EXPECT_EQ(network.hostUpdates, 0);
    EXPECT_TRUE(network.hostAlive) << "the host goes after the network restarted";
    EXPECT_FALSE(network.loadingActive);
    EXPECT_FALSE(timeline[4].loadingActive) << "the loading screen comes last";
    EXPECT_FALSE(timeline[5].hostAlive);
    EXPECT_EQ(requestResult, NetLib::ResultCode::Abort);

    // The scripts start again on the content the device has; nothing stopped calls back.
    ASSERT_TRUE(RunUntilScripts());
    Frames(5);
    EXPECT_EQ(Count("[BootTest] Awake on v1"), 2);
    EXPECT_FALSE(downloadCalledBack);
    EXPECT_FALSE(tweenCompleted);
    EXPECT_LT(tweened, 1.0f);
    cdn->ClearFaults();
}

}  // namespace
}  // namespace boottest

namespace boottest {
namespace {

// The content network serves a damaged code bundle: the hot update refuses it (the catalog was
// already stored). The player quits; the next start has no network. It runs the code in use
// before the update, instead of a catalog whose code is neither cached nor downloadable.
TEST_F(HotfixRestartTest, AnUpdateRefusedForADamagedCodeBundleLeavesADeviceThatStartsOffline) {
    const auto lua = std::find_if(remote.bundles.begin(), remote.bundles.end(), [](const auto& b) { return b.name == "lua"; });
    ASSERT_NE(lua, remote.bundles.end());
    std::string bytes = testsupport::ReadFile(remote.out / lua->file);
    bytes[bytes.size() / 2] ^= 0x5a;  // same size, another MD5
    testsupport::WriteFile(remote.out / lua->file, bytes);
    app->CheckRemoteHotfixRestart();
    ASSERT_TRUE(RunUntilRestartEnds());
    EXPECT_TRUE(view->IsNetworkErrorWindowOpen());
    EXPECT_TRUE(app->bHotfixError);
    EXPECT_EQ(testsupport::ReadFile(CatalogCache() / ("catalog_" + std::string(ProjectConfig::CLIENT_INPACK_VERSION) + ".hash")),
              remote.catalogHash) << "the new catalog was stored before its bundles";
    ApplicationManager::Exit();
    Frames(2);

    // A new process, offline.
    BootTest::TearDown();
    cdn.reset();
    BootTest::SetUp();
    log_.clear();
    std::vector<std::string> dropEvents;
    AddressableBI::SetObserverForTests([&](std::string_view event, std::string_view action, std::string_view scene, std::string_view msg) {
        if (event == "net" && action == "addr" && scene == "cat_drop") dropEvents.emplace_back(msg);
    });
    PointNetworkAt("http://127.0.0.1:" + std::to_string(closed.Port()));
    BuildScene(packaged);
    ASSERT_TRUE(RunUntilScripts(60));
    AddressableBI::SetObserverForTests(nullptr);
    EXPECT_EQ(Count("[BootTest] Awake on v1"), 1);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "never got its content, going back to the catalog in use before it"));
    ASSERT_EQ(dropEvents.size(), 1u);
    EXPECT_NE(dropEvents[0].find("never got its content"), std::string::npos) << dropEvents[0];
    EXPECT_FALSE(view->IsNetworkErrorWindowOpen());
}

}  // namespace
}  // namespace boottest
