// Bundle records from the asset package's provider events.
#include <gtest/gtest.h>

#include "profiling/asset_bundle_profiler.h"
#include "profiling/profiler_fixture.h"

namespace {

using Harbel::Profiling::AssetBundleProfiler;

// Feeds provider events to the bundle profiler by hand, without a content package. A start creates
// or reuses the record for an id and gives it a new time stamp, a completion sets the outcome and
// the longest time, and a destroy marks the bundle as unloaded. Tests move the fixture's clock
// between start and completion, so load times are exact. The bundles pointer refers to a part of
// the profiler and is valid only as long as that lives.
class AssetBundleProfilerTest : public testsupport::ProfilerTest {
protected:
    void SetUp() override {
        ProfilerTest::SetUp();
        profiler = MakeProfiler();
        bundles = &profiler->assetBundleProfiler();
    }
    // The flag true marks the location as a bundle; locations with false are ignored. The default
    // size is half of 1048576 bytes, which stamp names show as 0.50MB. The id is passed as a view,
    // so its text must outlive the call that uses the location.
    static AssetBundleProfiler::ProviderLocation Bundle(std::string_view id, std::int64_t size = 524288) {
        return {id, true, size};
    }
    Harbel::Profiling::HarbelProfiler* profiler = nullptr;
    AssetBundleProfiler* bundles = nullptr;
};

TEST_F(AssetBundleProfilerTest, ALoadMakesARecordWithAStampedLoad) {
    const std::string id = "https://cdn.example/content/Android/ui_atlas_0a1b2c.bundle";
    bundles->OnProviderStarted(Bundle(id));
    ASSERT_EQ(bundles->assetbundleCount(), 1);
    const auto* r = bundles->GetAssetBundleInfo(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->internalId, id);
    EXPECT_EQ(r->filename, "ui_atlas_0a1b2c.");  // the name without its last six characters
    EXPECT_EQ(r->size, 524288);
    EXPECT_FALSE(r->loaded);
    EXPECT_EQ(r->loadCount, 1);
    ASSERT_NE(r->timeStamp, nullptr);
    EXPECT_EQ(r->timeStamp->name(), "ui_atlas_0a1b2c.[0.50MB]");
    EXPECT_EQ(r->timeStamp->tag(), "assetbundle");
    // On the first load both fields hold the same stamp; they part at the next start.
    EXPECT_EQ(r->firstTimeStamp, r->timeStamp);
    // A bundle that has started but not completed is not counted as loaded.
    EXPECT_EQ(bundles->loadedAssetbundleCount(), 0);

    clock.Advance(0.4);
    bundles->OnProviderCompleted(Bundle(id), true, "");
    EXPECT_TRUE(r->loaded);
    EXPECT_EQ(r->loadCount, 2);
    EXPECT_EQ(r->failedCount, 0);
    EXPECT_NEAR(r->maxTime, 0.4f, 1e-5);
    EXPECT_EQ(profiler->GetLoadedAssetbundleCount(), 1);
    EXPECT_EQ(bundles->GetAssetBundleInfo(id), r);
    // The lookup takes the full file name, although the record keeps the shortened one.
    EXPECT_EQ(bundles->GetAssetBundleInfoByFileName("ui_atlas_0a1b2c.bundle"), r);
    EXPECT_EQ(bundles->GetAssetBundleInfoByFileName("other.bundle"), nullptr);
    // An index past the end, a negative index and an unknown id all give null.
    EXPECT_EQ(bundles->GetAssetBundleInfo(1), nullptr);
    EXPECT_EQ(bundles->GetAssetBundleInfo(-1), nullptr);
    EXPECT_EQ(bundles->GetAssetBundleInfo("missing"), nullptr);
}

TEST_F(AssetBundleProfilerTest, AFailedLoadStaysUnloadedButCounts) {
    bundles->OnProviderStarted(Bundle("packaged/heroes_123456"));
    clock.Advance(2);
    bundles->OnProviderCompleted(Bundle("packaged/heroes_123456"), false, "CRC mismatch");
    const auto* r = bundles->GetAssetBundleInfo(0);
    EXPECT_FALSE(r->loaded);
    EXPECT_EQ(r->failedCount, 1);
    EXPECT_EQ(r->error, "CRC mismatch");
    // A failed load is timed too: the 2 s up to the failure become the maximum.
    EXPECT_NEAR(r->maxTime, 2.0f, 1e-5);
    EXPECT_EQ(r->filename, "heroes_");
}

TEST_F(AssetBundleProfilerTest, ReloadingKeepsOneRecordTheFirstStampAndTheLongerTime) {
    const std::string id = "bundles/maps_abcdef";
    bundles->OnProviderStarted(Bundle(id));
    clock.Advance(1.5);
    bundles->OnProviderCompleted(Bundle(id), true, "");
    // Holds the stamp itself, so it can be compared after the reload has replaced timeStamp in the
    // record.
    const auto first = bundles->GetAssetBundleInfo(0)->firstTimeStamp;
    bundles->OnProviderDestroyed(Bundle(id));
    EXPECT_FALSE(bundles->GetAssetBundleInfo(0)->loaded);
    bundles->OnProviderStarted(Bundle(id));
    clock.Advance(0.5);
    bundles->OnProviderCompleted(Bundle(id), true, "");
    ASSERT_EQ(bundles->assetbundleCount(), 1);
    const auto* r = bundles->GetAssetBundleInfo(0);
    EXPECT_EQ(r->firstTimeStamp, first);
    EXPECT_NE(r->timeStamp, first);
    // The second load took 0.5 s, less than the 1.5 s of the first, so the maximum stays.
    EXPECT_NEAR(r->maxTime, 1.5f, 1e-5);
    // Two starts and two completions; the destroy between them does not count.
    EXPECT_EQ(r->loadCount, 4);
    EXPECT_TRUE(r->loaded);
}

TEST_F(AssetBundleProfilerTest, OtherLocationsAndUnknownBundlesAreIgnored) {
    bundles->OnProviderStarted({"Assets/Prefabs/Hero.prefab", false, 0});
    bundles->OnProviderCompleted({"Assets/Prefabs/Hero.prefab", false, 0}, true, "");
    // Only a start makes a record, so a completion or destroy for an id never started leaves the
    // list empty.
    bundles->OnProviderCompleted(Bundle("never/started"), true, "");
    bundles->OnProviderDestroyed(Bundle("never/started"));
    EXPECT_EQ(bundles->assetbundleCount(), 0);
    bundles->OnProviderStarted(Bundle("x", 0));  // short names and no size
    EXPECT_EQ(bundles->GetAssetBundleInfo(0)->filename, "");
    EXPECT_EQ(bundles->GetAssetBundleInfo(0)->timeStamp->name(), "[0.00MB]");
    // The directory goes first, then six characters. "c" is shorter than that and gives an empty
    // name, while the twelve characters of "name_0123456" leave "name_0".
    EXPECT_EQ(AssetBundleProfiler::FileNameOf("a/b/c"), "");
    EXPECT_EQ(AssetBundleProfiler::FileNameOf("dir/name_0123456"), "name_0");
}

}  // namespace
