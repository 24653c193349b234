// The game data lists as the start-up loads them, and the lists' lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/addressable_loader.h"
#include "assets/data_resource.h"
#include "assets/res_config.h"
#include "boot/project_config.h"
#include "packaged_content.h"
#include "util/singleton_registry.h"

namespace {

// Makes a list with one entry, whose short name is the given name. For "UIPrefabConfig" the file
// key is "Assets/Prefabs/UIPrefabConfig.prefab", and the reference is the same 32 digits for each
// list. The name goes into the JSON unescaped, so it must hold no quote or backslash.
std::string ListJson(const std::string& shortName) {
    return R"({"resConfigList": [{"shortName": ")" + shortName + R"(", "fileKey": "Assets/Prefabs/)" + shortName +
           R"(.prefab", "assetReference": "0123456789abcdef0123456789abcdef"}]})";
}

// Runs the load against a package built inside each test. A test calls Package first, then Load,
// and reads the outcome from DataResource's static state and from the log.
class DataResourceTest : public packtest::PackagedContentTest {
protected:
    // The lists are dropped first, while the loader and the engine they came through still exist,
    // and the base class goes last. DataResource's state is static, so without Clear the next test
    // would start with these lists.
    void TearDown() override {
        DataResource::Clear();
        AddressableLoader::ResetForTests();
        engine_.reset();
        SingletonRegistry::ResetAllForTests();
        PackagedContentTest::TearDown();
    }

    // Every list, as the content build lays them out (".asset" files default to "text").
    std::vector<packtest::Entry> AllLists() {
        std::vector<packtest::Entry> out;
        // The types alternate along the list order: "text" for lists 0, 2, 4 and 6, "data" for 1,
        // 3 and 5. One load therefore has to cope with both.
        int i = 0;
        for (const char* name : DataResource::LIST_NAMES)
            out.push_back({std::string("Assets/DataConfig/") + name + ".asset", i++ % 2 ? "data" : "text", ListJson(name)});
        return out;
    }
    // Returns whether the task finished; what the load itself reported goes to result. The two
    // differ on purpose, since a load that fails still finishes.
    bool Load(bool& result) {
        // The lambda captures nothing and takes a pointer, because a coroutine keeps its
        // parameters in its frame but not the lambda's captures. The bool behind the pointer must
        // outlive the task.
        auto run = [](bool* out) -> engine::Task<void> { *out = co_await DataResource::LoadDataConfig(); };
        const engine::TaskHandle h = engine::StartTask(run(&result));
        return Finish(h);
    }
    // Keeps the log's order, so a test can compare both which lists were started and in what
    // sequence.
    std::vector<std::string> LoadingLines() const {
        std::vector<std::string> out;
        for (const std::string& line : Logged(engine::LogType::Log))
            if (line.rfind("DataResource loading ", 0) == 0) out.push_back(line);
        return out;
    }
};

TEST_F(DataResourceTest, LoadsTheSevenListsInOrder) {
    Package(AllLists());
    bool ok = false;
    ASSERT_TRUE(Load(ok));
    EXPECT_TRUE(ok);
    ASSERT_EQ(DataResource::ConfigMap.size(), 7u);
    std::vector<std::string> expected;
    for (const char* name : DataResource::LIST_NAMES) expected.push_back(std::string("DataResource loading Assets/DataConfig/") + name + ".asset");
    EXPECT_EQ(LoadingLines(), expected);

    ResConfigList* ui = DataResource::GetList("UIPrefabConfig");
    ASSERT_NE(ui, nullptr);
    // The odd spelling is deliberate: the entry is stored as "UIPrefabConfig" and the lookup
    // ignores case.
    const ResConfig* c = ui->GetConfig("uiprefabCONFIG");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->fileKey, "Assets/Prefabs/UIPrefabConfig.prefab");
    EXPECT_EQ(c->assetReference.AssetGUID(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(ui->name(), "UIPrefabConfig");
}

TEST_F(DataResourceTest, AListThatCannotLoadStopsTheLoadWithFalse) {
    struct Case {
        const char* list;
        const char* data;  // null: missing from the content
    };
    // Three kinds of damage: an entry missing from the package, valid JSON with a number where the
    // array belongs, and text that is no JSON.
    for (const Case& broken : {Case{"AudioFileConfig", nullptr}, Case{"AudioFileConfig", "{\"resConfigList\": 5}"},
                               Case{"UIPrefabConfig", "not json"}}) {
        // Without this, the messages of the previous round would satisfy the checks of this one.
        log_.clear();
        std::vector<packtest::Entry> lists;
        // AllLists returns a fresh vector for each round, so changing an entry here does not reach
        // the next case.
        for (packtest::Entry& e : AllLists()) {
            if (e.address.find(broken.list) != std::string::npos) {
                if (!broken.data) continue;
                e.data = broken.data;
            }
            lists.push_back(e);
        }
        // Each case gets its own package name, such as packaged_AudioFileConfig_missing, so the
        // rounds do not share one.
        Package(lists, std::string("packaged_") + broken.list + (broken.data ? "_damaged" : "_missing"));
        // Starts as true, so a false afterwards must have come from the load.
        bool ok = true;
        ASSERT_TRUE(Load(ok));
        EXPECT_FALSE(ok) << broken.list;
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, std::string("DataResource load config assets failed exception: Assets/DataConfig/") +
                                                               broken.list + ".asset"));
        const std::vector<std::string> lines = LoadingLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(broken.list), std::string::npos) << "nothing after the failed list is loaded";
        EXPECT_EQ(DataResource::GetList(broken.list), nullptr);
        DataResource::Clear();
        // Lists loaded before the broken one may still hold operations until Clear. Being back at
        // the baseline shows that neither they nor the failed load left one open.
        EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);
    }
}

TEST_F(DataResourceTest, LoadingAgainOnEveryRestartHoldsOneReferencePerList) {
    Package(AllLists());
    bool ok = false;
    ASSERT_TRUE(Load(ok));
    ASSERT_TRUE(ok);
    // Taken after one complete load, as the level that later loads must not exceed. If each
    // restart left its 7 operations open, the count would be 140 higher after 20 rounds.
    const int held = content::Addressables::ActiveOperationCount();
    EXPECT_GT(held, baselineOperations);
    for (int restart = 0; restart < 20; ++restart) {
        ASSERT_TRUE(Load(ok));
        ASSERT_TRUE(ok);
    }
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), held);
    EXPECT_EQ(DataResource::ConfigMap.size(), 7u);
    DataResource::Clear();
    // Gives releases that are put off to a later frame time to happen before the count is read.
    Frames(2);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);
}

TEST(ResConfigListTest, LooksUpShortNamesWithoutRegardToCase) {
    auto list = ResConfigList::Create("UIPrefabConfig", {{"HeroView", "Assets/Prefabs/HeroView.prefab", AssetReference("a")},
                                                         {"Shop", "Assets/Prefabs/Shop.prefab", AssetReference("b")}});
    EXPECT_EQ(list->GetConfig("heroview")->fileKey, "Assets/Prefabs/HeroView.prefab");
    EXPECT_EQ(list->GetConfig("SHOP")->assetReference.AssetGUID(), "b");
    EXPECT_TRUE(list->HasConfig("HEROVIEW"));
    EXPECT_FALSE(list->HasConfig(""));
    // A name must match as a whole; "Hero" is only the beginning of "HeroView".
    EXPECT_FALSE(list->HasConfig("Hero"));
    EXPECT_EQ(list->TryGetResConfigListIndexByShortName("shop"), 1);
    EXPECT_EQ(list->TryGetResConfigListIndexByShortName("Absent"), -1);
}

class ResConfigLogTest : public testsupport::EngineTest {};

// Short names that differ only in case count as duplicates. The first entry keeps the name, and
// the second is reported along with its file key.
TEST_F(ResConfigLogTest, ADuplicateShortNameIsLoggedAndTheFirstStays) {
    auto list = ResConfigList::Create("UIPrefabConfig", {{"Hero", "Assets/A.prefab", {}}, {"hero", "Assets/B.prefab", {}},
                                                         {"Other", "Assets/C.prefab", {}}});
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "UIPrefabConfig 中的 shortName 重复：hero, fileKey：Assets/B.prefab"));
    EXPECT_EQ(list->GetConfig("HERO")->fileKey, "Assets/A.prefab");
    EXPECT_EQ(list->TryGetResConfigListIndexByShortName("HeRo"), 0);
    // The refused duplicate still takes up index 1, so the entry after it is at 2.
    EXPECT_EQ(list->TryGetResConfigListIndexByShortName("other"), 2);

    EXPECT_EQ(list->GetConfig("missing"), nullptr);
    // The null result does not depend on the build, but the log line does: it must appear exactly
    // when IS_TEST_MODE is set.
    EXPECT_EQ(LoggedContains(engine::LogType::Error, "UIPrefabConfig no config for: missing"), ProjectConfig::IS_TEST_MODE);
}

TEST(ResConfigListTest, RefusesADamagedList) {
    // Wrong shapes at each level: no text, an array as root, no list, an object as list, a number
    // as entry, and a number or null where a string belongs.
    for (const char* bad : {"", "[]", "{}", R"({"resConfigList": {}})", R"({"resConfigList": [1]})",
                            R"({"resConfigList": [{"shortName": 1}]})", R"({"resConfigList": [{"fileKey": null}]})"}) {
        std::string error;
        EXPECT_EQ(ResConfigList::FromJson("L", bad, &error), nullptr) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    std::string error;
    // The text starts with the UTF-8 byte order mark, EF BB BF, which must be skipped. It also
    // leaves out fileKey: an absent field reads as empty, whereas one of the wrong type is refused
    // above.
    auto ok = ResConfigList::FromJson("L", "\xEF\xBB\xBF{\"resConfigList\": [{\"shortName\": \"A\"}]}", &error);
    ASSERT_NE(ok, nullptr) << error;
    EXPECT_EQ(ok->GetConfig("a")->fileKey, "");
}

}  // namespace
