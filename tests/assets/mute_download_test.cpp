// The background ("mute") download: batches, giving way to the game's loading, failures.
#include <gtest/gtest.h>

#include "assets/addressable_loader.h"
#include "assets/addressable_manager.h"
#include "boot/project_config.h"
#include "hotfix_fixture.h"
#include "platform/content/bundle_cache.h"
#include "platform/engine/preference_store.h"

namespace hotfixtest {
namespace {

const std::string PACKAGED = ProjectConfig::CLIENT_INPACK_VERSION;

// The tests call Build, then set up faults or preferences, then call Start, so that the content
// system meets those conditions from its first request. The hot update test does without both and
// fills cdn_ from two versions of its own.
class MuteDownloadTest : public HotfixTest {
protected:
    // Twelve assets labelled "Bg", each in its own remote bundle, two more sharing one bundle
    // (label "Shared"), a slow scene and a slow text in bundles of their own.
    void Build() {
        std::vector<PackBundle> bundles;
        std::vector<PackAsset> assets;
        for (int i = 0; i < 12; ++i) {
            bundles.push_back({"bg" + std::to_string(i), true});
            assets.push_back({"Assets/Bg/Item" + std::to_string(i) + ".txt", "bg" + std::to_string(i), Filler(2048, static_cast<char>(i)), {"Bg"}});
        }
        // The label resolves to two locations but only one bundle, which is what the test of
        // shared bundles relies on.
        bundles.push_back({"shared", true});
        assets.push_back({"Assets/Shared/A.txt", "shared", "a", {"Shared"}});
        assets.push_back({"Assets/Shared/B.txt", "shared", "b", {"Shared"}});
        bundles.push_back({"scene", true});
        assets.push_back({"Assets/Scenes/Battle.scene.json", "scene", R"({"name":"Battle","roots":[{"name":"Arena"}]})", {"Scenes"}});
        bundles.push_back({"slow", true});
        assets.push_back({"Assets/Slow/Story.txt", "slow", Filler(4096, 's'), {"Slow"}});
        version_ = BuildPack(dir_.path() / "bg", PACKAGED, bundles, assets);
        cdn_ = std::make_unique<MultiHostCdn>(3);
        cdn_->Publish(PACKAGED, version_.folder);
    }
    // Needs Build first, because it dereferences cdn_ and reads version_. A failed ASSERT in here
    // returns from this helper only, and the calling test goes on.
    void Start() {
        StartNetwork(*cdn_);
        CreateManager();
        ASSERT_TRUE(InitContent(version_));
    }
    void TearDown() override {
        // The network was started on *cdn_, so the base fixture is torn down before the CDN is
        // destroyed.
        HotfixTest::TearDown();
        cdn_.reset();
    }

    // Collects each callback's result, so comparing with {true} checks both the outcome and that
    // there was exactly one call. The callback has to arrive no later than the moment
    // IsMuteDownloading turns false.
    std::vector<bool> Mute(const std::string& key) {
        std::vector<bool> results;
        manager_->MuteDownload(key, [&](bool ok) { results.push_back(ok); });
        EXPECT_TRUE(RunUntil([&] { return !manager_->IsMuteDownloading(); }));
        return results;
    }

    // Sizes of the batches, from the "Add [...]" lines (a batch's lines come together).
    std::vector<int> Batches() const {
        // A run of "Add [" lines makes one batch, and another "[MuteDownload]" line ends it. Lines
        // without that prefix are skipped and do not split a batch. For example, Add, Add, a
        // different mute line, Add gives {2, 1}.
        std::vector<int> sizes;
        bool inBatch = false;
        for (const auto& [type, line] : log_) {
            if (line.rfind("[MuteDownload]Add [", 0) == 0) {
                // Opens a batch at zero; the increment below then counts this first line as well.
                if (!inBatch) sizes.push_back(0);
                ++sizes.back();
                inBatch = true;
            } else if (line.rfind("[MuteDownload]", 0) == 0) {
                inBatch = false;
            }
        }
        return sizes;
    }
    // Looks through the whole log, so callers that care about timing must combine it with the
    // loading state at the moment of the call.
    bool AnyAdd() const {
        for (const auto& [type, line] : log_)
            if (line.rfind("[MuteDownload]Add [", 0) == 0) return true;
        return false;
    }

    PackedVersion version_;
    // Owned here because the network works on the CDN for the length of a test; see TearDown for
    // the order.
    std::unique_ptr<MultiHostCdn> cdn_;
};

TEST_F(MuteDownloadTest, TwelveLocationsGoInBatchesOfFiveFiveAndTwo) {
    Build();
    Start();
    EXPECT_EQ(manager_->maxMuteDownloadCnt(), 5);
    EXPECT_EQ(Mute("Bg"), std::vector<bool>{true});
    // 12 locations with a limit of 5: two full batches, and the remaining 12 - 10 = 2 in the last.
    EXPECT_EQ(Batches(), (std::vector<int>{5, 5, 2}));
    for (int i = 0; i < 12; ++i) {
        const std::string name = "bg" + std::to_string(i);
        // The lookup takes name, hash and size together, so a bundle of the same name from another
        // version would not count.
        EXPECT_TRUE(content::BundleCache::IsCached(name, version_.bundleHash.at(name), version_.bundleSize.at(name))) << name;
    }
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[MuteDownload]Label [Bg] download size is "));
    // No event is reported for a download that succeeds; the failed batch test expects exactly
    // one.
    EXPECT_TRUE(bi_.empty());
}

TEST_F(MuteDownloadTest, ABadBatchSizeCannotStallTheQueue) {
    Build();
    // Stored before Start, because the manager is created there and must meet the bad value as it
    // comes up.
    engine::PreferenceStore::Shared().SetInt(AddressableManager::MaxMuteDownloadCountKey, 0);
    Start();
    EXPECT_EQ(manager_->maxMuteDownloadCnt(), 5);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "MaxMuteDownloadCount = 0 is not a batch size"));
    // A negative size is refused and the current value stays.
    manager_->SetMaxMuteDownloadCnt(-3);
    EXPECT_EQ(manager_->maxMuteDownloadCnt(), 5);
    manager_->SetMaxMuteDownloadCnt(7);
    EXPECT_EQ(Mute("Bg"), std::vector<bool>{true});
    // The accepted limit of 7 splits the 12 locations into 7 and 12 - 7 = 5.
    EXPECT_EQ(Batches(), (std::vector<int>{7, 5}));
}

TEST_F(MuteDownloadTest, LocationsSharingABundleQueueOnce) {
    Build();
    Start();
    EXPECT_EQ(Mute("Shared"), std::vector<bool>{true});
    // Two locations queue as a single entry, so there is one batch of one and, below, one request
    // for the bundle file.
    EXPECT_EQ(Batches(), std::vector<int>{1});
    EXPECT_EQ(cdn_->RequestsEndingWith(version_.bundleFile.at("shared")).size(), 1u);
}

TEST_F(MuteDownloadTest, NothingToFetch) {
    Build();
    Start();
    ASSERT_EQ(Mute("Shared"), std::vector<bool>{true});
    // Batches and the request count are cumulative. Both records are emptied so that the checks
    // below see only the second run.
    log_.clear();
    cdn_->ClearRequests();
    // All cached: true without any batch or request.
    EXPECT_EQ(Mute("Shared"), std::vector<bool>{true});
    EXPECT_TRUE(Batches().empty());
    EXPECT_EQ(cdn_->RequestCount(), 0u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[MuteDownload]Label [Shared] download size is 0."));
    // An unknown key counts as nothing to download.
    EXPECT_EQ(Mute("NoSuchLabel"), std::vector<bool>{true});
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[MuteDownload]标签[NoSuchLabel]可能在catalog中不存在，请与程序确认"));
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

TEST_F(MuteDownloadTest, AFailedBatchDoesNotStopTheOthers) {
    Build();
    // The fault answers 500 for the bg3 file on all the hosts, so trying another host cannot
    // rescue it.
    cdn_->AddFaultEverywhere({FileKind::Bundle, 500, false, -1, 0, 0, -1, version_.bundleFile.at("bg3")});
    Start();
    // One failed bundle makes the overall result false even though all three batches still run and
    // bg11 ends up cached.
    EXPECT_EQ(Mute("Bg"), std::vector<bool>{false});
    EXPECT_EQ(Batches(), (std::vector<int>{5, 5, 2}));
    // The whole list is compared, so the failure must be reported once and nothing else may be
    // reported with it.
    EXPECT_EQ(bi_, (std::vector<BIEvent>{{"net", "addr", "mdl_f", "Download failed " + AddressableManager::Reachability()}}));
    EXPECT_TRUE(content::BundleCache::IsCached("bg11", version_.bundleHash.at("bg11"), version_.bundleSize.at("bg11")));
    EXPECT_FALSE(content::BundleCache::IsCached("bg3", version_.bundleHash.at("bg3"), version_.bundleSize.at("bg3")));
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

TEST_F(MuteDownloadTest, ASceneLoadDelaysTheBatches) {
    Build();
    // The scene's bundle is small: it crawls in 16-byte pieces (well over a second), so the
    // background download surely reaches its batches while the scene still loads.
    cdn_->AddFaultEverywhere({FileKind::Bundle, 0, false, -1, 16, 30, -1, version_.bundleFile.at("scene")});
    Start();
    bool loaded = false;
    AddressableLoader::LoadScene(AssetReference(version_.guid.at("Assets/Scenes/Battle.scene.json")), engine::LoadSceneMode::Additive,
                                 [&](const std::optional<content::SceneInstance>& s) { loaded = s.has_value(); });
    // The flag must be up before the background download starts; otherwise there would be nothing
    // to give way to.
    ASSERT_TRUE(AddressableLoader::isLoadingScene());
    std::vector<bool> results;
    manager_->MuteDownload("Bg", [&](bool ok) { results.push_back(ok); });
    bool addedWhileLoading = false;
    ASSERT_TRUE(RunUntil([&] {
        // Latches: once an "Add" line is seen while the scene loads, the flag stays set. Lines
        // that appear after the scene has finished are legitimate and do not count.
        addedWhileLoading = addedWhileLoading || (AddressableLoader::isLoadingScene() && AnyAdd());
        return !AddressableLoader::isLoadingScene();
    }));
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(addedWhileLoading);
    // The count is 0 because a scene load does not show in the number of assets being loaded; the
    // asset test below logs 1 instead.
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[MuteDownload]Wait for other assets loading, cnt 0"));
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(Batches(), (std::vector<int>{5, 5, 2}));
}

TEST_F(MuteDownloadTest, AnAssetLoadDelaysTheBatches) {
    Build();
    // Only the slow text's bundle crawls, so the "Bg" bundles could overtake it if the batches did
    // not wait.
    cdn_->AddFaultEverywhere({FileKind::Bundle, 0, false, -1, 64, 5, -1, version_.bundleFile.at("slow")});
    Start();
    bool loaded = false;
    AddressableLoader::LoadText("Slow/Story.txt", std::nullopt, [&](const std::optional<std::string>& t) { loaded = t.has_value(); });
    ASSERT_EQ(AddressableLoader::assetLoadingCount(), 1);
    std::vector<bool> results;
    manager_->MuteDownload("Bg", [&](bool ok) { results.push_back(ok); });
    bool addedWhileLoading = false;
    ASSERT_TRUE(RunUntil([&] {
        // This loop runs until the background download has answered, not until the text has
        // loaded, so the asset count decides whether an "Add" line came too early.
        addedWhileLoading = addedWhileLoading || (AddressableLoader::assetLoadingCount() > 0 && AnyAdd());
        return !results.empty();
    }));
    // The text must have arrived by the time the background download is done, which confirms the
    // order.
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(addedWhileLoading);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[MuteDownload]Wait for other assets loading, cnt 1"));
    EXPECT_EQ(results, std::vector<bool>{true});
}

TEST_F(MuteDownloadTest, ANewMuteDownloadStopsTheRunningOne) {
    Build();
    // With no file named, the fault slows all bundles, so the first download is still in transfer
    // when it is replaced.
    cdn_->AddFaultEverywhere({FileKind::Bundle, 0, false, -1, 64, 5});  // the package cannot cancel transfers: they crawl, not stall
    Start();
    int firstCalls = 0;
    manager_->MuteDownload("Bg", [&](bool) { ++firstCalls; });
    // Waits for a bundle request to go out, so that a download in mid-transfer is replaced and not
    // one still looking up its locations.
    ASSERT_TRUE(RunUntil([&] { return !cdn_->RequestsEndingWith(".bundle").empty(); }));
    // Lets the second download's requests run at normal speed.
    cdn_->ClearFaults();
    std::vector<bool> results;
    manager_->MuteDownload("Shared", [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    // Gives a late callback of the replaced download time to show itself.
    Frames(2);
    EXPECT_EQ(results, std::vector<bool>{true});
    // A replaced download does not call back at all, not even with false, so its caller must not
    // wait for an answer.
    EXPECT_EQ(firstCalls, 0);
    // The replaced download must still let go of the operations it had started.
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

// A hot update while a background download runs: bundles "bg0" and "bg1" (label "Bg") change
// between the versions; the background download fetches one location per batch and its first
// batch (the older "bg0") crawls until the hot update has stored the newer bundles.
TEST_F(MuteDownloadTest, AHotUpdateDuringABackgroundDownloadKeepsTheNewBundles) {
    // Consecutive seeds give the two items different content: 'a' and 'b' in v1, 'x' and 'y' in
    // v2.
    auto build = [&](const std::string& folder, char seed) {
        return BuildPack(dir_.path() / folder, PACKAGED, {{"bg0", true}, {"bg1", true}},
                         {{"Assets/Bg/Item0.txt", "bg0", Filler(2048, seed), {"Bg"}},
                          {"Assets/Bg/Item1.txt", "bg1", Filler(2048, static_cast<char>(seed + 1)), {"Bg"}}});
    };
    const PackedVersion v1 = build("v1", 'a');
    const PackedVersion v2 = build("v2", 'x');
    // With equal hashes the two versions would share a cache entry and the test would prove
    // nothing.
    ASSERT_NE(v1.bundleHash.at("bg0"), v2.bundleHash.at("bg0"));
    const auto published = dir_.path() / "published";
    // The published folder is all of v2 plus those v1 bundles whose names are not taken. Clients
    // thus see the newer catalog while the older bundle files can still be fetched.
    std::filesystem::copy(v2.folder, published, std::filesystem::copy_options::recursive);
    std::filesystem::copy(v1.folder / "bundles", published / "bundles",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    cdn_ = std::make_unique<MultiHostCdn>(1);
    cdn_->Publish(PACKAGED, published);
    // The 2048 bytes of filler in 32-byte pieces make 64 pieces; at 60 ms each that is 3.84 s, the
    // 4 s noted here.
    cdn_->AddFaultEverywhere({FileKind::Bundle, 0, false, -1, 32, 60, -1, v1.bundleFile.at("bg0")});  // about 4 s
    StartNetwork(*cdn_);
    CreateManager();
    ASSERT_TRUE(InitContent(v1));
    // One location per batch keeps bg1 out of the first batch, so it is still queued when the
    // catalog changes.
    manager_->SetMaxMuteDownloadCnt(1);

    std::vector<bool> results;
    manager_->MuteDownload("Bg", [&](bool ok) { results.push_back(ok); });
    // The request for the older bg0 must be on its way before the update begins; otherwise the
    // background download might start with the new catalog.
    ASSERT_TRUE(RunUntil([&] { return !cdn_->RequestsEndingWith(v1.bundleFile.at("bg0")).empty(); }));

    // The hot update: the newer catalog goes in use and its "Bg" bundles are downloaded.
    auto check = content::Addressables::CheckForCatalogUpdates();
    ASSERT_TRUE(RunUntil([&] { return check.IsDone(); }));
    ASSERT_EQ(check.Result().size(), 1u);
    // The handle is released once its result has been read, as are the two below; the last check
    // expects no active operation.
    check.Release();
    auto update = content::Addressables::UpdateCatalogs();
    ASSERT_TRUE(RunUntil([&] { return update.IsDone(); }));
    ASSERT_EQ(update.Status(), content::OperationStatus::Succeeded);
    update.Release();
    auto download = content::Addressables::DownloadDependenciesAsync(std::vector<std::string>{"Bg"});
    ASSERT_TRUE(RunUntil([&] { return download.IsDone(); }));
    ASSERT_EQ(download.Status(), content::OperationStatus::Succeeded);
    download.Release();
    // Guards the timing: had the older bundle already been stored, the late store that this test
    // is about would not happen.
    ASSERT_TRUE(manager_->IsMuteDownloading()) << "the older bundle must still be on its way";

    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    // The late store of the older bundle removed nothing the catalog in use names ...
    for (const std::string name : {"bg0", "bg1"})
        EXPECT_TRUE(content::BundleCache::IsCached(name, v2.bundleHash.at(name), v2.bundleSize.at(name))) << name;
    // Starts at -1, so a call that leaves it untouched cannot pass for the expected 0.
    std::int64_t left = -1;
    EXPECT_TRUE(content::Addressables::GetDownloadSizeNow({"Bg"}, left));
    EXPECT_EQ(left, 0);
    // ... and the later batch took its location from the new catalog.
    EXPECT_TRUE(cdn_->RequestsEndingWith(v1.bundleFile.at("bg1")).empty());
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[MuteDownload]The catalog in use changed; locating [Bg] again"));
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

}  // namespace
}  // namespace hotfixtest
