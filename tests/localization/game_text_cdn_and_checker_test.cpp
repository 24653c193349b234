// The CDN copy of a text table over the packaged one, and the test-build checker of keys that
// other languages' tables lack.
#include <filesystem>
#include <fstream>

#include "boot/project_config.h"
#include "localization_fixture.h"
#include "platform/engine/paths.h"
#include "storage/path_helper.h"
#include "storage/player_prefs.h"

namespace loctest {
namespace {

class GameTextCdnTest : public LocalizationTest {
protected:
    void SetUp() override {
        LocalizationTest::SetUp();
        engine::Paths::SetPersistentDataPath(dir_ / "persistent");
    }
    void WriteCdn(const std::string& key, const std::string& text) {
        // The key is joined on as plain text, so it has to be the whole relative path with its
        // extension.
        const std::filesystem::path path = PathHelper::GetCdnPath() + key;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a model reads it.
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(GameTextCdnTest, TheCdnTableOverridesThePackagedOneAndAMissingFileIsIgnored) {
    DefaultTables();
    MakeModels();
    Boot();
    EXPECT_FALSE(text->LoadCdnText()) << "no CDN file yet";
    EXPECT_EQ(text->GetText("hello"), "Hello") << "the packaged table stays";

    // The capital HELLO replaces the packaged "Hello" entry, since keys are compared in lower
    // case.
    WriteCdn("Text/GameText/GameText_en.json", R"({"HELLO": "Hello from the CDN", "cdn_only": "New"})");
    EXPECT_TRUE(text->LoadCdnText());
    EXPECT_EQ(text->GetText("hello"), "Hello from the CDN");
    EXPECT_EQ(text->GetText("cdn_only"), "New");
    EXPECT_EQ(text->GetText("only_en"), "English only") << "keys only the packaged table has stay";

    // JSON cut off in the middle. The text expected afterwards is the earlier CDN one, not the
    // packaged one: a failed load neither clears nor rolls back what was merged before.
    WriteCdn("Text/GameText/GameText_en.json", "{\"hello\": ");
    EXPECT_FALSE(text->LoadCdnText());
    EXPECT_EQ(text->GetText("hello"), "Hello from the CDN") << "a damaged CDN copy changes nothing";
}

TEST_F(GameTextCdnTest, WithoutLoadedSettingsThereIsNoCdnTable) {
    DefaultTables();
    MakeModels(nullptr);
    // Laid out as bait: a path built from an empty table name would end up at this file.
    WriteCdn(".json", R"({"hello": "wrong"})");
    ASSERT_TRUE(Run(model->Init()));
    EXPECT_FALSE(text->LoadCdnText());
    // Only the localization model was initialised, so an empty table shows that the refused CDN
    // load added nothing.
    EXPECT_EQ(text->Count(), 0u);
}

class CheckerTest : public LocalizationTest {
protected:
    void CheckingBoot() {
        Package({{"GameText_en", R"({"Hello": "Hello", "only_en": "x", "İd": "Id"})"},
                 {"GameText_de", R"({"hello": "Hallo", "shared": "y"})"},
                 {"GameText_ja", R"({"hello": "こんにちは", "shared": "z"})"}});
        // The switch is stored before the models boot; without it a boot makes no checker, as the
        // last test shows.
        Vantio::PlayerPrefsT::SetInt(GameTextModel::TestCheckRuntimeLanguageKey, 1);
        MakeModels();
        Boot();
        ASSERT_TRUE(text->languageChecker());
        // The checker's tables may still be loading when Boot returns. Asking before all three are
        // in could give an answer that lacks a language.
        ASSERT_TRUE(RunUntil([&] { return text->languageChecker()->LanguageCount() == 3; }));
    }
};

TEST_F(CheckerTest, MissingKeysAreReportedInTheLanguagesOrder) {
    if (!ProjectConfig::IS_TEST_MODE) GTEST_SKIP() << "release build: no checker";
    CheckingBoot();
    const RuntimeLanuageChecker& checker = *text->languageChecker();
    // Missing languages are listed in the order of the configuration, en, de, ja, which is not
    // alphabetical. An empty answer means that no language lacks the key.
    EXPECT_EQ(checker.GetLackTextKeyInfo("hello"), "");
    EXPECT_EQ(checker.GetLackTextKeyInfo("only_en"), "de, ja");
    EXPECT_EQ(checker.GetLackTextKeyInfo("shared"), "en");
    EXPECT_EQ(checker.GetLackTextKeyInfo("nowhere"), "en, de, ja");

    // The key is trimmed and lower-cased before the lookup, and the log line below names it in
    // that form.
    EXPECT_EQ(text->GetText(" Only_EN "), "x");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "<color=orange>only_en</color>: 文案key缺失， 缺失的语言：de, ja"));
    // Drops the report about only_en, which would otherwise make the last check fail.
    log_.clear();
    EXPECT_EQ(text->GetText("hello"), "Hello");
    EXPECT_FALSE(LoggedContains(engine::LogType::Error, "文案key缺失")) << "a key every language has is not reported";
}

TEST_F(CheckerTest, TheCheckerLowerCasesLikeTheTable) {
    if (!ProjectConfig::IS_TEST_MODE) GTEST_SKIP() << "release build: no checker";
    CheckingBoot();
    // Invariant rules: the dotted capital I lower-cases the same way in the table and the
    // checker, so the key found in English is not reported missing in English.
    EXPECT_EQ(text->GetText("İD"), "Id");
    EXPECT_EQ(text->languageChecker()->GetLackTextKeyInfo("İD"), "de, ja");
}

TEST_F(CheckerTest, NoCheckerWithoutTheSwitchAndBadTablesAreRefused) {
    DefaultTables();
    MakeModels();
    Boot();
    EXPECT_FALSE(text->languageChecker());
    RuntimeLanuageChecker checker;
    // Refused tables: one is an array instead of an object, the other has a number where a text
    // belongs. Neither may count as a language.
    EXPECT_FALSE(checker.LoadText("en", "[1]"));
    EXPECT_FALSE(checker.LoadText("en", R"({"a": 1})"));
    EXPECT_EQ(checker.LanguageCount(), 0u);
    EXPECT_TRUE(checker.LoadText("en", R"({"a": "A"})"));
    // Loading en a second time adds no second language, and the new key is then found, also when
    // asked for in capitals.
    EXPECT_TRUE(checker.LoadText("en", R"({"b": "B"})"));
    EXPECT_EQ(checker.LanguageCount(), 1u);
    EXPECT_EQ(checker.GetLackTextKeyInfo("B"), "");
}

}  // namespace
}  // namespace loctest
