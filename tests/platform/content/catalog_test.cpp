/*
 * Exercises the catalog from its JSON text to the lookup of assets, and then the bundle cache on
 * disk. The catalog tests start from Sample(): they serialise it, parse it back, and hand catalogs
 * to a ResourceLocator that turns keys into locations with their bundles. The refusal test edits
 * the same serialised text, so Sample() and the search strings there have to change together. The
 * cache tests share the static state of BundleCache, which their fixture points at a temporary
 * folder and resets afterwards.
 */
#include "platform/content/catalog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/content/bundle_cache.h"
#include "platform/content/digest.h"
#include "platform/content/resource_locator.h"
#include "support/temp_dir.h"

using namespace content;

namespace {

// One remote bundle and one packaged bundle, told apart by the form of their load paths. The first
// asset depends on the second, which lives in the other bundle, so locating it has to cross
// bundles. Both assets carry the label Lua, while only the second is a texture; the tests below
// count on these overlaps.
Catalog Sample() {
    Catalog c;
    c.version = "1.45.1";
    c.remoteHashUrl = "https://harbel-remote/remoteLoadFolder/catalog_1.45.1.hash";
    c.remoteJsonUrl = "https://harbel-remote/remoteLoadFolder/catalog_1.45.1.json";
    c.bundles.push_back({"lua", "https://harbel-remote/remoteLoadFolder/bundles/lua.bundle", std::string(32, 'a'), 10});
    c.bundles.push_back({"builtin", "bundles/builtin.bundle", std::string(32, 'b'), 0});
    c.assets.push_back({"Assets/Scripts/Lua/Lua.bytes", std::string(32, '1'), "text", "lua", "Assets/Scripts/Lua/Lua.bytes", {"Lua"}, {"Assets/a.png"}});
    c.assets.push_back({"Assets/a.png", std::string(32, '2'), "texture", "builtin", "a", {"Default", "Lua"}, {}});
    return c;
}

TEST(CatalogTest, RoundTripAndLocations) {
    const std::string json = SerializeCatalog(Sample());
    Catalog back;
    std::string error;
    ASSERT_TRUE(ParseCatalog(json, back, &error)) << error;
    // Comparing the second serialisation with the first covers every field that gets written,
    // without naming them one by one.
    EXPECT_EQ(SerializeCatalog(back), json);
    EXPECT_EQ(back.assets[1].entry, "a");

    const ResourceLocator locator(back, "/pkg", Md5Hex(json));
    EXPECT_EQ(locator.LocatorId(), "catalog_1.45.1");
    LocationList found;
    ASSERT_TRUE(locator.Locate("Assets/Scripts/Lua/Lua.bytes", {}, found));
    ASSERT_EQ(found.size(), 1u);
    // Own bundle first, then the dependency's bundle.
    ASSERT_EQ(found[0]->dependencies.size(), 2u);
    EXPECT_EQ(found[0]->dependencies[0]->primaryKey, "lua");
    // A relative load path is joined to the root given to the locator: bundles/builtin.bundle
    // under /pkg becomes /pkg/bundles/builtin.bundle. It also makes the bundle count as not
    // remote.
    EXPECT_EQ(found[0]->dependencies[1]->internalId, "/pkg/bundles/builtin.bundle");
    EXPECT_FALSE(found[0]->dependencies[1]->bundle->remote);
    LocationList byLabel;
    ASSERT_TRUE(locator.Locate("Lua", {}, byLabel));
    EXPECT_EQ(byLabel.size(), 2u);
    LocationList textures;
    ASSERT_TRUE(locator.Locate("Lua", "texture", textures));
    // Both assets match the label, but the type filter leaves only Assets/a.png.
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0]->guid, std::string(32, '2'));
    LocationList none;
    EXPECT_FALSE(locator.Locate("nothing", {}, none));
}

// Keys that name the same asset more than once (a label repeated in one asset, an address that is
// also a label, a list that already holds some results) still give each location once, in order.
TEST(CatalogTest, LocateGivesEachLocationOnceWhateverOverlaps) {
    Catalog c = Sample();
    c.assets[1].labels = {"Default", "Lua", "Default"};
    c.assets.push_back({"Lua", std::string(32, '3'), "text", "lua", "x", {"Lua"}, {}});  // an address equal to a label
    const ResourceLocator locator(c, "/pkg", "h");
    // Joins the primary keys in list order, so one string comparison catches a duplicate, a
    // missing location and a wrong order alike.
    auto keys = [](const LocationList& list) {
        std::string out;
        for (const auto& l : list) out += l->primaryKey + ";";
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::string> before;  // keys located into the list first
        std::string key;
        std::string type;
        std::string expected;
    };
    // The asset with the address Lua is added last but expected first, because a match by address
    // goes ahead of matches by label. Label matches then follow in catalog order. Locations
    // already in the list keep their place, and new ones are appended behind them.
    const Case cases[] = {
        {"label repeated inside one asset", {}, "Default", "", "Assets/a.png;"},
        {"address that is also a label", {}, "Lua", "", "Lua;Assets/Scripts/Lua/Lua.bytes;Assets/a.png;"},
        {"guid", {}, std::string(32, '2'), "", "Assets/a.png;"},
        {"list already holding part of the label", {"Assets/a.png"}, "Lua", "", "Assets/a.png;Lua;Assets/Scripts/Lua/Lua.bytes;"},
        {"the same label twice", {"Lua"}, "Lua", "", "Lua;Assets/Scripts/Lua/Lua.bytes;Assets/a.png;"},
        {"type filter", {}, "Lua", "text", "Lua;Assets/Scripts/Lua/Lua.bytes;"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        LocationList out;
        for (const auto& b : k.before) ASSERT_TRUE(locator.Locate(b, {}, out));
        // The result tells whether the key matched, not whether the list grew: in the case of the
        // same label twice, the second call adds nothing and must still return true.
        ASSERT_TRUE(locator.Locate(k.key, k.type, out));
        EXPECT_EQ(keys(out), k.expected);
    }
    ASSERT_NE(locator.FindBundle("builtin"), nullptr);
    EXPECT_EQ(locator.FindBundle("builtin")->internalId, "/pkg/bundles/builtin.bundle");
    EXPECT_EQ(locator.FindBundle("nope"), nullptr);
}

// Each case damages a single spot of a good catalog and expects the parser to refuse the whole of
// it with a fitting reason.
TEST(CatalogTest, InvalidCatalogsAreRefusedWhole) {
    struct Case {
        const char* what;
        // Has to match the serialiser's output to the character, including spaces and line breaks,
        // as in the dependency case that spans a newline and its indentation.
        std::string from;
        std::string to;
        const char* reason;
    };
    const std::string good = SerializeCatalog(Sample());
    // Some edits break a second rule too. Renaming the bundle builtin to lua also leaves
    // Assets/a.png naming a bundle that no longer exists, yet the error must speak of the
    // repetition.
    const Case cases[] = {
        {"traversal", "\"bundles/builtin.bundle\"", "\"../../etc/passwd\"", "neither an http(s) URL nor a relative path"},
        {"absolute", "\"bundles/builtin.bundle\"", "\"/etc/passwd\"", "neither an http(s) URL"},
        {"backslash", "\"bundles/builtin.bundle\"", "\"bundles\\\\..\\\\x\"", "neither an http(s) URL"},
        {"bad hash", std::string("\"") + std::string(32, 'a') + "\"", "\"xyz\"", "hash is not 32"},
        {"negative size", "\"size\": 10", "\"size\": -1", "size is not a non-negative integer"},
        {"unknown bundle", "\"bundle\": \"builtin\"", "\"bundle\": \"nope\"", "is not in the catalog"},
        {"missing dependency", "\"Assets/a.png\"\n      ]", "\"Assets/zzz.png\"\n      ]", "dependency \"Assets/zzz.png\""},
        {"duplicate bundle", "\"name\": \"builtin\"", "\"name\": \"lua\"", "repeated"},
        {"bad version", "\"version\": \"1.45.1\"", "\"version\": \"1.45\"", "three dot-separated"},
        {"future format", "\"formatVersion\": 1", "\"formatVersion\": 2", "not supported"},
        {"separator in a name", "\"name\": \"builtin\"", "\"name\": \"a/b\"", "path separator"},
        {"remote catalog not http", "https://harbel-remote/remoteLoadFolder/catalog_1.45.1.hash", "file:///x", "http(s) URLs"},
    };
    for (const auto& c : cases) {
        std::string json = good;
        // Only the first occurrence is replaced. If the serialised layout changes, the assertion
        // stops here with the name of the case, before replace would throw on npos.
        const auto at = json.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        json.replace(at, c.from.size(), c.to);
        Catalog out;
        // A marker that must survive the failed parse: a refused catalog leaves the caller's
        // object as it was, not half filled.
        out.version = "untouched";
        std::string error;
        EXPECT_FALSE(ParseCatalog(json, out, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(out.version, "untouched");
    }
    Catalog out;
    std::string error;
    // Text that is not one complete JSON object is refused as well: cut off, followed by extra
    // text, an array at the top level, or empty.
    EXPECT_FALSE(ParseCatalog("{\"formatVersion\": 1", out, &error));
    EXPECT_FALSE(ParseCatalog(good + "garbage", out, &error));
    EXPECT_FALSE(ParseCatalog("[]", out, &error));
    EXPECT_FALSE(ParseCatalog("", out, &error));
}

TEST(CatalogTest, Versions) {
    EXPECT_TRUE(IsContentVersion("1.45.1"));
    EXPECT_TRUE(IsContentVersion("0.0.0"));
    // A version is exactly three groups of digits, with no sign, no empty group and no trailing
    // space. The last entry shows that a group of ten digits is refused too.
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "1..2", "a.b.c", "1.2.3 ", "-1.2.3", "1234567890.1.1"}) EXPECT_FALSE(IsContentVersion(bad)) << bad;
}

// The cache path is static, so each test sets its own folder and resets the path before the
// temporary folder goes away with the fixture.
class BundleCacheTest : public ::testing::Test {
protected:
    void SetUp() override { BundleCache::SetPath(dir_ / "cache"); }
    void TearDown() override { BundleCache::ResetPathForTests(); }
    testsupport::TempDir dir_;
};

// The steps build on each other: each one starts from the entries that the step before left in the
// cache, so they can't be reordered freely.
TEST_F(BundleCacheTest, LayoutVerificationAndPruning) {
    const std::string v1 = "bundle bytes v1", v2 = "bundle bytes v2!";
    const std::string h1 = Md5Hex(v1), h2 = Md5Hex(v2);
    EXPECT_TRUE(BundleCache::ready());
    // The folder name is the bundle name in hex, byte by byte: u is 75 and i is 69, which gives
    // 7569.
    EXPECT_EQ(BundleCache::FolderName("ui"), "7569");
    EXPECT_EQ(BundleCache::EntryFile("ui", h1), dir_ / "cache" / "7569" / h1 / "__data");

    bool checkFailed = false;
    std::string error;
    // Offers the 16 bytes of v2 under the hash and the size of v1, which is 15 bytes. The check
    // runs before anything is written, so not even the bundle's folder may appear.
    EXPECT_FALSE(BundleCache::Store("ui", h1, static_cast<std::int64_t>(v1.size()), v2, &error, &checkFailed));
    EXPECT_TRUE(checkFailed);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "cache" / "7569"));
    // Here the hash is right and only the stated size is wrong, so the size check alone has to
    // refuse the bytes.
    EXPECT_FALSE(BundleCache::Store("ui", h1, 3, v1, &error, &checkFailed));
    EXPECT_NE(error.find("size 15 instead of 3"), std::string::npos) << error;

    ASSERT_TRUE(BundleCache::Store("ui", h1, static_cast<std::int64_t>(v1.size()), v1, &error)) << error;
    EXPECT_TRUE(BundleCache::IsCached("ui", h1, static_cast<std::int64_t>(v1.size())));
    EXPECT_EQ(BundleCache::OccupiedBytes(), static_cast<std::int64_t>(v1.size()));
    std::string read;
    EXPECT_EQ(BundleCache::ReadVerified("ui", h1, static_cast<std::int64_t>(v1.size()), read), BundleCache::ReadResult::Ok);
    EXPECT_EQ(read, v1);

    // A new hash of the bundle replaces the old one.
    ASSERT_TRUE(BundleCache::Store("ui", h2, static_cast<std::int64_t>(v2.size()), v2, &error));
    // Without a list of hashes to keep, a successful store removes the bundle's other entries, so
    // the occupied size is that of v2 alone.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "cache" / "7569" / h1));
    EXPECT_EQ(BundleCache::OccupiedBytes(), static_cast<std::int64_t>(v2.size()));

    // Damage after the fact: detected and removed.
    testsupport::WriteFile(BundleCache::EntryFile("ui", h2), "bundle bytes v2?");
    EXPECT_TRUE(BundleCache::IsCached("ui", h2, static_cast<std::int64_t>(v2.size())));  // same size: the cheap check passes
    EXPECT_EQ(BundleCache::ReadVerified("ui", h2, static_cast<std::int64_t>(v2.size()), read, &error), BundleCache::ReadResult::Damaged);
    EXPECT_NE(error.find("hash"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(BundleCache::EntryFile("ui", h2)));
    // The damaged read above deleted the entry, so a second read finds nothing and reports Missing
    // instead of Damaged.
    EXPECT_EQ(BundleCache::ReadVerified("ui", h2, 1, read), BundleCache::ReadResult::Missing);

    // A hash the caller keeps (the catalogs in use name it) survives the store of another.
    ASSERT_TRUE(BundleCache::Store("ui", h2, static_cast<std::int64_t>(v2.size()), v2, &error));
    ASSERT_TRUE(BundleCache::Store("ui", h1, static_cast<std::int64_t>(v1.size()), v1, &error, nullptr, {h2})) << error;
    EXPECT_TRUE(BundleCache::IsCached("ui", h1, static_cast<std::int64_t>(v1.size())));
    EXPECT_TRUE(BundleCache::IsCached("ui", h2, static_cast<std::int64_t>(v2.size())));

    // The same bytes under a second bundle name give Clear more than one bundle folder to remove.
    ASSERT_TRUE(BundleCache::Store("a", h1, static_cast<std::int64_t>(v1.size()), v1));
    EXPECT_TRUE(BundleCache::Clear());
    EXPECT_EQ(BundleCache::OccupiedBytes(), 0);
    // Clear empties the cache folder but keeps the folder itself; is_empty would throw if the path
    // were gone.
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "cache"));
}

// Deferred stores are whole at once (a killed process finds them complete) and stay listed until
// the batch's sync; a store that fails its check lists nothing.
TEST_F(BundleCacheTest, DeferredStoresAreWholeAndListedUntilTheBatchSync) {
    const std::string a = "first deferred bundle", b = "second deferred bundle";
    // The list of unsynced stores is static too, so the count of 2 below only holds if it starts
    // from zero.
    ASSERT_EQ(BundleCache::UnsyncedCount(), 0u);
    std::string error;
    ASSERT_TRUE(BundleCache::Store("a", Md5Hex(a), static_cast<std::int64_t>(a.size()), a, &error, nullptr, {},
                                   BundleCache::Durability::Deferred)) << error;
    ASSERT_TRUE(BundleCache::Store("b", Md5Hex(b), static_cast<std::int64_t>(b.size()), b, &error, nullptr, {},
                                   BundleCache::Durability::Deferred)) << error;
    // The size is that of the bytes, but the hash belongs to the other bundle, so only the hash
    // check can fail here.
    EXPECT_FALSE(BundleCache::Store("c", Md5Hex(a), static_cast<std::int64_t>(b.size()), b, &error, nullptr, {},
                                    BundleCache::Durability::Deferred));
    EXPECT_EQ(BundleCache::UnsyncedCount(), 2u);
    std::string read;
    EXPECT_EQ(BundleCache::ReadVerified("a", Md5Hex(a), static_cast<std::int64_t>(a.size()), read), BundleCache::ReadResult::Ok);
    EXPECT_EQ(read, a);
    // No temporary file may remain beside the entry, even though the batch has not been synced
    // yet.
    EXPECT_FALSE(std::filesystem::exists(BundleCache::EntryFile("a", Md5Hex(a)).string() + ".tmp"));
    EXPECT_TRUE(BundleCache::SyncStored(&error)) << error;
    EXPECT_EQ(BundleCache::UnsyncedCount(), 0u);
    EXPECT_TRUE(BundleCache::IsCached("b", Md5Hex(b), static_cast<std::int64_t>(b.size())));
}

// Two stores of one bundle at once (an older catalog's download finishing while a newer one's
// does): neither removes the folder the other is writing into, so both succeed.
TEST_F(BundleCacheTest, ConcurrentStoresOfOneBundleBothSucceed) {
    const std::string v1(64 * 1024, 'a'), v2(64 * 1024, 'b');
    const std::string h1 = Md5Hex(v1), h2 = Md5Hex(v2);
    // Both threads count into it, hence atomic; it is checked once, after both joins.
    std::atomic<int> failures{0};
    // Neither thread passes a hash to keep, so each store may remove the other's entry. Which of
    // the two is left at the end depends on timing, so only the results of the stores are checked.
    auto storeMany = [&](const std::string& bytes, const std::string& hash) {
        for (int i = 0; i < 100; ++i) {
            std::string error;
            if (!BundleCache::Store("ui", hash, static_cast<std::int64_t>(bytes.size()), bytes, &error)) ++failures;
        }
    };
    // A thread copies its arguments unless they are wrapped in cref. The strings outlive both
    // threads because the joins come before the end of the test.
    std::thread a(storeMany, std::cref(v1), std::cref(h1));
    std::thread b(storeMany, std::cref(v2), std::cref(h2));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
