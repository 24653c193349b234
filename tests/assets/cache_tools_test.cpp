// Version comparison, size formatting and the bundle and catalog cache tools.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "assets/addressable_manager.h"
#include "hotfix_fixture.h"
#include "platform/content/bundle_cache.h"
#include "platform/engine/time.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace hotfixtest {
namespace {

// Components compare as numbers, so 1.45.10 ranks above 1.45.9, where a plain text comparison
// would give the opposite. When one version runs out first, the shorter one is lower: 1.45 against
// 1.45.0 gives -1. Components that are not numbers are still ordered, and a leading zero is not
// ignored, since 01.0 ranks above 1.0. The result must be exactly -1, 0 or 1, not just any value
// with the right sign.
TEST(CompareVersion, Table) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.45.10", "1.45.9", 1}, {"1.45.9", "1.45.10", -1}, {"1.45", "1.45.0", -1}, {"1.45.0", "1.45", 1},
        {"1.45.1", "1.45.1", 0},  {"1.10.0", "1.9.0", 1},    {"1.2", "1.2.0", -1},    {"2.0.0", "10.0.0", -1},
        {"1.0.a", "1.0.b", -1},   {"", "", 0},                {"1", "", 1},           {"01.0", "1.0", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressableManager::CompareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// MB is used only above 1048576 bytes: exactly that many still reads 1024 KB, while three times as
// many reads 3 MB. There is no step to a larger unit in the table, so 5 GiB reads 5120 MB. The
// factors are written as doubles because 5 * 1024 * 1048576 would overflow a 32-bit int.
TEST(FormattedDownloadSize, Table) {
    struct Case {
        double bytes;
        double value;
        const char* unit;
    };
    const Case cases[] = {
        {0, 0, "KB"},
        {1536, 1.5, "KB"},
        {1048576, 1024, "KB"},
        {3 * 1048576.0, 3, "MB"},
        {1280, 1.2, "KB"},           // 1.25 KB: the half goes to the even digit
        {1331.2, 1.3, "KB"},
        {5.0 * 1024 * 1048576, 5120, "MB"},  // above 2 GiB
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a call that failed to set the unit could not pass with the one
        // left by the case before.
        std::string unit;
        EXPECT_DOUBLE_EQ(AddressableManager::GetFormattedDownloadSize(c.bytes, unit), c.value) << c.bytes;
        EXPECT_EQ(unit, c.unit) << c.bytes;
    }
}

class CacheToolsTest : public HotfixTest {
protected:
    // The bundle cache path is set before the manager is created, so the manager never exists
    // while the cache still points elsewhere.
    void SetUp() override {
        HotfixTest::SetUp();
        content::BundleCache::SetPath(BundleCacheFolder());
        CreateManager();
    }
    // The content is irrelevant; only name, place and length matter here. Callers rely on missing
    // parent folders being created along with the file.
    void Touch(const fs::path& file, std::size_t bytes = 3) { testsupport::WriteFile(file, std::string(bytes, 'x')); }
    fs::path Catalogs() const { return AddressableManager::CacheCatalogFolder(); }
};

TEST_F(CacheToolsTest, TheCatalogCacheFolderIsThePackagesOne) {
    EXPECT_EQ(AddressableManager::CacheCatalogFolder(), content::Addressables::CatalogCacheFolder());
}

TEST_F(CacheToolsTest, LatestVersionInCache) {
    EXPECT_EQ(manager_->GetLatestVersionInCache(), std::nullopt);  // no folder
    fs::create_directories(Catalogs());
    EXPECT_EQ(manager_->GetLatestVersionInCache(), std::nullopt);  // no file
    // The highest version is written neither first nor last, and in text order 1.45.9 would win,
    // so only a numeric comparison over all the files yields 1.45.10.
    Touch(Catalogs() / "catalog_1.45.1.hash");
    Touch(Catalogs() / "catalog_1.45.10.hash");
    Touch(Catalogs() / "catalog_1.45.9.hash");
    Touch(Catalogs() / "catalog_1.99.0.json");     // not a hash file
    Touch(Catalogs() / "catalog_2.0.hash");        // not three numbers
    Touch(Catalogs() / "sub" / "catalog_9.9.9.hash");  // not top-level
    EXPECT_EQ(manager_->GetLatestVersionInCache(), std::optional<std::string>("1.45.10"));
}

TEST_F(CacheToolsTest, DeleteCatalogCacheOfOneVersionOrAll) {
    // With an unconfirmed update of 1.45.1: its kept catalog and marker go with the version.
    for (const char* name : {"catalog_1.45.1.hash", "catalog_1.45.1.json", "catalog_1.45.1.previous-hash", "catalog_1.45.1.previous-json",
                             "catalog_1.45.1.unconfirmed", "catalog_1.45.10.hash", "catalog_1.45.10.json"})
        Touch(Catalogs() / name);
    EXPECT_EQ(manager_->GetLatestVersionInCache(), std::optional<std::string>("1.45.10"));
    manager_->DeleteCatalogCache(std::string("1.45.1"));
    for (const char* name : {"catalog_1.45.1.hash", "catalog_1.45.1.json", "catalog_1.45.1.previous-hash", "catalog_1.45.1.previous-json",
                             "catalog_1.45.1.unconfirmed"})
        EXPECT_FALSE(fs::exists(Catalogs() / name)) << name;
    EXPECT_TRUE(fs::exists(Catalogs() / "catalog_1.45.10.hash"));
    EXPECT_TRUE(fs::exists(Catalogs() / "catalog_1.45.10.json"));
    manager_->DeleteCatalogCache(std::nullopt);
    EXPECT_TRUE(fs::is_empty(Catalogs()));
    Touch(Catalogs() / "catalog_1.45.2.json");
    manager_->DeleteCatalogCache(std::string());
    EXPECT_TRUE(fs::is_empty(Catalogs()));
}

TEST_F(CacheToolsTest, ClearCacheEmptiesBothCaches) {
    Touch(BundleCacheFolder() / "64656661756c74" / "0123456789abcdef0123456789abcdef" / "__data");
    Touch(BundleCacheFolder() / "6c7561" / "fedcba9876543210fedcba9876543210" / "__data");
    Touch(Catalogs() / "catalog_1.45.1.hash");
    manager_->ClearCache();
    // The bundle folder itself must survive, because is_empty throws on a missing path. The
    // catalog folder, by contrast, is removed entirely, whereas DeleteCatalogCache only empties
    // it.
    EXPECT_TRUE(fs::is_empty(BundleCacheFolder()));
    EXPECT_FALSE(fs::exists(Catalogs()));
    EXPECT_EQ(manager_->GetLatestVersionInCache(), std::nullopt);
    manager_->ClearCache();  // nothing there: no error
}

TEST_F(CacheToolsTest, CachedAssetBundleInfoListsEveryBundle) {
    EXPECT_EQ(manager_->GetCachedAssetBundleInfo(), "0,");
    Touch(BundleCacheFolder() / "64656661756c74" / "0123456789abcdef0123456789abcdef" / "__data", 10);
    Touch(BundleCacheFolder() / "6c7561" / "FEDCBA9876543210FEDCBA9876543210" / "__data", 7);
    Touch(BundleCacheFolder() / "6c7561" / "fedcba9876543210fedcba9876543210" / "__data.tmp", 5);  // a write cut short
    Touch(BundleCacheFolder() / "not-hex" / "0123" / "__data", 4);
    // The total of 21 is 10 + 7 + 4: the __data file below not-hex counts towards the size
    // although it gets no entry, and the 5 bytes of __data.tmp count nowhere. Each entry is
    // folder_hash:size with a trailing comma, and the hash keeps the letter case it has on disk.
    EXPECT_EQ(manager_->GetCachedAssetBundleInfo(),
              "21,64656661756c74_0123456789abcdef0123456789abcdef:10,6c7561_FEDCBA9876543210FEDCBA9876543210:7,");
    EXPECT_EQ(manager_->GetCachedAssetBundlesSize(), 21);
    // The log line gives megabytes without a fraction, so 21 bytes show as 0MB.
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "Cache " + BundleCacheFolder().string() + ": 0MB"));
}

TEST_F(CacheToolsTest, SizesAboveTwoGibibytesStayCorrect) {
    const fs::path file = BundleCacheFolder() / "626967" / "0123456789abcdef0123456789abcdef" / "__data";
    Touch(file, 1);
    // This is 3221225477, above the signed 32-bit limit of 2147483647; narrowed to 32 bits it
    // would come out as -1073741819. The ull suffix makes the shift itself happen in 64 bits.
    const std::uintmax_t big = (3ull << 30) + 5;  // sparse: costs no disk space
    fs::resize_file(file, big);
    EXPECT_EQ(manager_->GetCachedAssetBundlesSize(), static_cast<std::int64_t>(big));
    EXPECT_EQ(manager_->GetCachedAssetBundleInfo(), std::to_string(big) + ",626967_0123456789abcdef0123456789abcdef:" + std::to_string(big) + ",");
    const auto list = manager_->ListCachedAssetBundles();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].size, static_cast<std::int64_t>(big));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, ": 3072MB"));
}

TEST_F(CacheToolsTest, CachingReadyEndsAtOnceOrAfterItsTimeout) {
    // Ready: ends during the call.
    engine::TaskHandle ready = engine::StartTask(manager_, manager_->CachingReady(5));
    EXPECT_FALSE(ready.IsRunning());
    // Not ready: waits frame by frame for the timeout, also while the game's time stands still.
    fs::remove_all(BundleCacheFolder());
    // With the scale at 0 a wait counted in game time would never end, and the loop below would
    // stop only at its cap of 100 frames.
    engine::Time::SetTimeScale(0);
    engine::TaskHandle waiting = engine::StartTask(manager_, manager_->CachingReady(0.5f));
    int frames = 0;
    while (waiting.IsRunning() && frames < 100) {
        Frames(1, 0.1f);
        ++frames;
    }
    // 0.5 seconds in steps of 0.1 is five frames; a sixth is allowed because the sum of float
    // steps may fall just short of the timeout.
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 6);
    // The scale is global engine state, so it is put back before the next wait starts.
    engine::Time::SetTimeScale(1);
    // The cache folder appearing ends the wait.
    engine::TaskHandle appears = engine::StartTask(manager_, manager_->CachingReady(100));
    Frames(3);
    EXPECT_TRUE(appears.IsRunning());
    fs::create_directories(BundleCacheFolder());
    // One frame has to be enough, which means the wait looks at the folder again every frame
    // rather than only when the timeout runs out.
    Frames(1);
    EXPECT_FALSE(appears.IsRunning());
}

}  // namespace
}  // namespace hotfixtest
