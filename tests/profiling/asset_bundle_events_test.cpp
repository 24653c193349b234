// The bundle profiler follows the real asset package: its provider events for packaged and
// downloaded bundles.
#include <gtest/gtest.h>

#include "platform/content/addressables.h"
#include "platform/content/assets.h"
#include "platform/content/content_fixture.h"
#include "platform/engine/scene_object.h"
#include "profiling/harbel_profiler.h"
#include "util/singleton_registry.h"

namespace {

using content::Addressables;
using content::OperationStatus;
using content::TextAsset;
using Harbel::Profiling::HarbelProfiler;

// Runs the profiler against the real content package instead of hand-made events. SetUp creates
// the profiler and builds a version with a packaged bundle, "builtin", and a downloaded one,
// "default", each holding one text asset. A test sets up its CDN if it needs one, calls
// InitPackage, loads an asset by key, and then reads the record the profiler built from the
// provider events. The records stay in the profiler across loads, so a test can hold one pointer
// and watch it change.
class AssetBundleEventsTest : public contenttest::ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        profiler = engine::SceneObject::Create("profiler")->AddComponent<HarbelProfiler>();
        profiler->Init();
        version = contenttest::BuildVersion(dir_ / "packaged", "1.0.0", {{"builtin", false}, {"default", true}},
                                            {{"Assets/Data/local.txt", "text", "builtin", "packaged text", {"Builtin"}},
                                             {"Assets/Data/hello.txt", "text", "default", "hello", {"Default"}}});
    }
    // The base fixture is torn down while the singletons still exist. They are reset last, so the
    // next test starts without this one's.
    void TearDown() override {
        ContentTest::TearDown();
        SingletonRegistry::ResetAllForTests();
    }
    void InitPackage() {
        auto init = Addressables::InitializeAsync(SettingsFor(version));
        ASSERT_TRUE(Finish(init));
        ASSERT_EQ(init.Status(), OperationStatus::Succeeded);
        init.Release();
    }
    // Returns a value, so it must use EXPECT: the ASSERT macros only work in void functions such
    // as InitPackage.
    OperationStatus Load(const std::string& key) {
        auto h = Addressables::LoadAssetAsync<TextAsset>(key);
        EXPECT_TRUE(Finish(h));
        // The status is read before Release gives the handle up.
        const OperationStatus status = h.Status();
        h.Release();
        return status;
    }

    HarbelProfiler* profiler = nullptr;
    contenttest::BuiltVersion version;
};

TEST_F(AssetBundleEventsTest, APackagedBundleLoadedAndReleased) {
    InitPackage();
    auto h = Addressables::LoadAssetAsync<TextAsset>("Assets/Data/local.txt");
    ASSERT_TRUE(Finish(h));
    ASSERT_EQ(h.Status(), OperationStatus::Succeeded);
    const auto& bundles = profiler->assetBundleProfiler();
    ASSERT_EQ(bundles.assetbundleCount(), 1);  // the asset's location itself is not a bundle
    const auto* r = bundles.GetAssetBundleInfo(0);
    EXPECT_EQ(r->internalId, (dir_ / "packaged" / version.bundleFile.at("builtin")).string());
    // The lookup goes by file name without a directory, so the first eight characters of the
    // stored path are cut off.
    EXPECT_EQ(bundles.GetAssetBundleInfoByFileName(version.bundleFile.at("builtin").substr(8)), r);
    EXPECT_TRUE(r->loaded);
    EXPECT_EQ(profiler->GetLoadedAssetbundleCount(), 1);
    // One load counts twice, once when the provider starts and once when it completes.
    EXPECT_EQ(r->loadCount, 2);
    EXPECT_EQ(r->size, static_cast<std::int32_t>(version.bundleBytes.at("builtin").size()));
    ASSERT_NE(r->timeStamp, nullptr);
    EXPECT_TRUE(r->timeStamp->isValid());
    EXPECT_EQ(r->timeStamp->tag(), "assetbundle");
    h.Release();
    // The bundle is not unloaded within Release itself, so frames are run until the record shows
    // it, up to the limit.
    RunUntil([&] { return !r->loaded; }, 5);
    EXPECT_FALSE(r->loaded);
    EXPECT_EQ(Load("Assets/Data/local.txt"), OperationStatus::Succeeded);
    EXPECT_EQ(bundles.assetbundleCount(), 1);
    // The second load adds a start and a completion to the same record: 2 + 2 = 4.
    EXPECT_EQ(r->loadCount, 4);
    EXPECT_NE(r->timeStamp, r->firstTimeStamp);
}

TEST_F(AssetBundleEventsTest, AFailedDownloadCountsAsAFailedLoad) {
    contenttest::Cdn cdn(dir_ / "packaged");
    UseCdn(cdn);
    cdn.failStatus = 404;
    // Initialization has to succeed although the CDN already answers 404, so the bundle download
    // is the step that fails.
    InitPackage();
    EXPECT_EQ(Load("Assets/Data/hello.txt"), OperationStatus::Failed);
    const auto* r = profiler->assetBundleProfiler().GetAssetBundleInfo(0);
    ASSERT_NE(r, nullptr);
    // rfind from position 0 returns 0 only if the id begins with the remote prefix.
    EXPECT_EQ(r->internalId.rfind(contenttest::REMOTE, 0), 0u) << r->internalId;
    EXPECT_FALSE(r->loaded);
    EXPECT_EQ(r->failedCount, 1);
    EXPECT_FALSE(r->error.empty());
    EXPECT_GE(r->maxTime, 0.0f);

    cdn.failStatus = 0;
    EXPECT_EQ(Load("Assets/Data/hello.txt"), OperationStatus::Succeeded);
    EXPECT_EQ(profiler->assetBundleProfiler().assetbundleCount(), 1);
    // A later success clears the error text but keeps the count of failures.
    EXPECT_EQ(r->failedCount, 1);
    EXPECT_EQ(r->error, "");
}

TEST_F(AssetBundleEventsTest, ADestroyedProfilerStopsListening) {
    InitPackage();
    // The profiler pointer dangles from here on and must not be used again in this test.
    engine::DestroyImmediate(&profiler->sceneObject());
    Frames(1);  // the profiler's memory is gone now; a provider event must not reach it
    EXPECT_EQ(Load("Assets/Data/local.txt"), OperationStatus::Succeeded);
}

}  // namespace
