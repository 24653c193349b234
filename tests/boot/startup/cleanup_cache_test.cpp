// The boot's optional cache clean-up: with a clean-up version set, a device whose newest cached
// catalog is older loses its catalog cache and its bundle cache before the asset package starts,
// so the boot runs on the packaged content; anything else is left alone.
#include <gtest/gtest.h>

#include "boot_fixture.h"
#include "platform/content/bundle_cache.h"
#include "support/closed_port.h"

namespace boottest {
namespace {

struct CleanupRow {
    const char* name;
    std::vector<std::string> cachedVersions;  // catalog pairs of these versions in the catalog cache
    bool seedHotUpdate;                       // the device holds a real earlier hot update (catalog and bundles)
    const char* cleanupVersion;
    bool deletes;
    std::vector<std::string> lines;           // the clean-up's log lines, in order
    const char* marker;                       // the code the boot runs
};

void PrintTo(const CleanupRow& row, std::ostream* os) { *os << row.name; }

const std::vector<std::string> kDeleted{"Deleting catalogs", "Cleaning up cache", "Clear cache done"};

std::vector<std::string> Lines(std::initializer_list<std::string> head, bool deleted) {
    std::vector<std::string> out(head);
    if (deleted) out.insert(out.end(), kDeleted.begin(), kDeleted.end());
    return out;
}

class CleanupPreviousCacheTest : public BootTest, public ::testing::WithParamInterface<CleanupRow> {
protected:
    // The clean-up's own lines, in the order they were written.
    std::vector<std::string> CleanupLines() const {
        std::vector<std::string> out;
        for (const auto& [type, line] : log_)
            for (const char* prefix : {"Get Catalog version in cache: ", "Current version: ", "Deleting catalogs",
                                       "Cleaning up cache", "Clear cache done", "exception when clear cache"})
                if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
    std::size_t FilesBelow(const fs::path& folder) const {
        std::error_code ec;
        std::size_t n = 0;
        if (!fs::exists(folder, ec)) return 0;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            n += it->is_regular_file();
        return n;
    }
};

std::string Inpack(std::string text) {
    const std::string token = "<inpack>";
    if (const auto at = text.find(token); at != std::string::npos) text.replace(at, token.size(), ProjectConfig::CLIENT_INPACK_VERSION);
    return text;
}

TEST_P(CleanupPreviousCacheTest, DeletesOnlyCachesOlderThanTheCleanupVersion) {
    CleanupRow row = GetParam();
    const std::string cleanupVersion = Inpack(row.cleanupVersion);
    for (auto& line : row.lines) line = Inpack(line);
    testsupport::ClosedPort closed;
    PointNetworkAt("http://127.0.0.1:" + std::to_string(closed.Port()));
    const ContentVersion packaged = BuildVersion(dir.path() / "v1", "v1", true);

    for (const std::string& v : row.cachedVersions) {
        WriteText(CatalogCache() / ("catalog_" + v + ".json"), "{}");
        WriteText(CatalogCache() / ("catalog_" + v + ".hash"), "0123456789abcdef0123456789abcdef");
    }
    // Something in the bundle cache in every row, as any device that ever downloaded has.
    WriteText(BundleCache() / content::BundleCache::FolderName("extras") / "00112233445566778899aabbccddeeff" / "__data", "old");
    if (row.seedHotUpdate) {
        // What an earlier hot update left: the newer catalog of this client version and its bundles.
        const ContentVersion remote = BuildVersion(dir.path() / "v2", "v2", false);
        const std::string stem = std::string("catalog_") + ProjectConfig::CLIENT_INPACK_VERSION;
        fs::create_directories(CatalogCache());
        fs::copy_file(remote.out / (stem + ".json"), CatalogCache() / (stem + ".json"));
        fs::copy_file(remote.out / (stem + ".hash"), CatalogCache() / (stem + ".hash"));
        for (const auto& b : remote.bundles) {
            const fs::path entry = BundleCache() / content::BundleCache::FolderName(b.name) / b.hash / "__data";
            fs::create_directories(entry.parent_path());
            fs::copy_file(remote.out / b.file, entry);
        }
    }
    const std::size_t catalogFiles = FilesBelow(CatalogCache());
    const std::size_t bundleFiles = FilesBelow(BundleCache());

    BuildScene(packaged, cleanupVersion);
    ASSERT_TRUE(RunUntilScripts()) << "the boot goes on in every row";
    EXPECT_EQ(CleanupLines(), row.lines);
    EXPECT_EQ(Count(std::string("[BootTest] Awake on ") + row.marker), 1);
    if (row.deletes) {
        EXPECT_EQ(FilesBelow(CatalogCache()), 0u);
        // The old entries are gone; the package may have begun a fresh cache since.
        EXPECT_FALSE(fs::exists(BundleCache() / content::BundleCache::FolderName("extras") / "00112233445566778899aabbccddeeff"));
        for (const std::string& v : row.cachedVersions) EXPECT_FALSE(fs::exists(CatalogCache() / ("catalog_" + v + ".hash"))) << v;
    } else {
        EXPECT_EQ(FilesBelow(CatalogCache()), catalogFiles);
        EXPECT_EQ(FilesBelow(BundleCache()), bundleFiles);
    }
    EXPECT_TRUE(Logged(engine::LogType::Exception).empty());
    EXPECT_FALSE(LoggedContains(engine::LogType::Error, "exception when clear cache"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CleanupPreviousCacheTest,
    ::testing::Values(
        CleanupRow{"Older", {"1.45.9"}, false, "1.46.0", true,
                   Lines({"Get Catalog version in cache: 1.45.9", "Current version: 1.46.0"}, true), "v1"},
        CleanupRow{"Equal", {"1.46.0"}, false, "1.46.0", false,
                   Lines({"Get Catalog version in cache: 1.46.0", "Current version: 1.46.0"}, false), "v1"},
        CleanupRow{"Newer", {"1.46.1"}, false, "1.46.0", false,
                   Lines({"Get Catalog version in cache: 1.46.1", "Current version: 1.46.0"}, false), "v1"},
        CleanupRow{"NoCatalog", {}, false, "1.46.0", false, Lines({"Get Catalog version in cache: "}, false), "v1"},
        // The newest of several decides.
        CleanupRow{"NewestOfSeveralOlder", {"1.44.0", "1.45.9"}, false, "1.46.0", true,
                   Lines({"Get Catalog version in cache: 1.45.9", "Current version: 1.46.0"}, true), "v1"},
        CleanupRow{"NewestOfSeveralNewer", {"1.45.9", "1.46.1"}, false, "1.46.0", false,
                   Lines({"Get Catalog version in cache: 1.46.1", "Current version: 1.46.0"}, false), "v1"},
        // Numbers, not text: 1.100.0 is newer than 1.46.0.
        CleanupRow{"NumericCompare", {"1.100.0"}, false, "1.46.0", false,
                   Lines({"Get Catalog version in cache: 1.100.0", "Current version: 1.46.0"}, false), "v1"},
        // A device with an earlier hot update: without clean-up (or with an older clean-up
        // version) the boot runs the cached newer code; a newer clean-up version sends it back to
        // the packaged content, because the clean-up runs before the package reads its cache.
        CleanupRow{"HotUpdatedNoCleanup", {}, true, "", false, {}, "v2"},
        // ("<inpack>" stands for the client's packaged version.)
        CleanupRow{"HotUpdatedKept", {}, true, "<inpack>", false,
                   Lines({"Get Catalog version in cache: <inpack>", "Current version: <inpack>"}, false), "v2"},
        CleanupRow{"HotUpdatedCleaned", {}, true, "99.0.0", true,
                   Lines({"Get Catalog version in cache: <inpack>", "Current version: 99.0.0"}, true), "v1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace boottest
