// The game text table: loading from the content, combining, lookups and their formatting.
#include <vector>

#include "boot/project_config.h"
#include "localization_fixture.h"
#include "storage/player_prefs.h"

namespace loctest {
namespace {

// Boot initialises the language model before the text model, because the file name GameText_en
// comes from the config entry of the current language. The operation count back at its baseline
// shows that the table's asset is not held once its texts are read.
TEST_F(LocalizationTest, InitLoadsTheLanguagesTableAndReleasesTheAsset) {
    DefaultTables();
    MakeModels();
    Boot();
    EXPECT_EQ(text->curLoadedLocalTextFileName(), "GameText_en");
    EXPECT_EQ(text->GetText("hello"), "Hello");
    EXPECT_EQ(text->GetText("greet", {"Ann"}), "Hi Ann");
    EXPECT_EQ(text->GetCdnTextFileKey(), "Text/GameText/GameText_en.json");
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);

    // The same table again: no load, the callback hears true.
    int heard = -1;
    ASSERT_TRUE(Run(text->LoadLocalTextAsync([&](bool ok) { heard = ok; })));
    // heard starts at -1 so that three outcomes stay apart: not called (-1), called with false (0)
    // and called with true (1).
    EXPECT_EQ(heard, 1);
}

// GetText trims and lower-cases the key it is given, and a miss returns that normalised key, not
// the caller's spelling.
TEST_F(LocalizationTest, LookupsNormaliseFormatAndFallBackToTheKey) {
    DefaultTables();
    MakeModels();
    Boot();
    // LoadText adds to the table that Boot loaded, so "hello" and "greet" stay available to the
    // lookups below.
    ASSERT_TRUE(text->LoadText(R"({"Two": "{0} and {1}", "Nbsp": "a\u00a0b\u00a0c", " Padded": "never found",
                                   "Empty": "", "Fmt": "{0:F1} MB"})"));
    EXPECT_EQ(text->GetText("  HeLLo  "), "Hello");
    EXPECT_EQ(text->GetText("  Missing_Key "), "missing_key");
    EXPECT_EQ(text->GetText("empty"), "empty") << "an empty text shows its key";
    EXPECT_EQ(text->GetText("greet"), "Hi {0}") << "no arguments: the format item stays";
    // The half is rounded away from zero: 1.25 gives 1.3, where printf with one decimal would
    // round the same value to 1.2.
    EXPECT_EQ(text->GetText("fmt", {1.25}), "1.3 MB");
    EXPECT_EQ(text->GetText("nbsp"), "a b c");
    EXPECT_EQ(text->GetText(" padded"), "padded") << "lookups trim, the table keeps the blank";
    // HasText lower-cases but does not trim. " PADDED" therefore meets the stored " padded", while
    // "  hello" misses "hello".
    EXPECT_TRUE(text->HasText(" PADDED"));
    EXPECT_FALSE(text->HasText("  hello"));
    EXPECT_TRUE(text->HasText("HELLO"));

    // One argument cannot fill two items, so the unformatted text comes back and the error names
    // the lower-cased key.
    EXPECT_EQ(text->GetText("Two", {1}), "{0} and {1}");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "GameTextError: two\nIndex (zero based)"));
}

TEST_F(LocalizationTest, TablesAreCombinedAndClearForgetsThem) {
    DefaultTables();
    MakeModels();
    Boot();
    // "HELLO" and the first table's "Hello" fold to the same key, so the later text replaces the
    // earlier one.
    ASSERT_TRUE(text->LoadText(R"({"HELLO": "Hello again", "new": "New"})"));
    EXPECT_EQ(text->GetText("hello"), "Hello again");
    EXPECT_EQ(text->GetText("only_en"), "English only") << "keys only the first table has stay";
    EXPECT_EQ(text->GetText("new"), "New");
    EXPECT_TRUE(text->LoadText(""));

    const std::size_t before = text->Count();
    // The inputs fail at different points: an array as root, a number as value, a null after a
    // valid entry, a truncated object and plain text. The third would leave "a" behind if entries
    // were added while reading.
    for (const char* bad : {"[1,2]", "{\"a\": 1}", "{\"a\": \"x\", \"b\": null}", "{\"a\": ", "not json"}) {
        EXPECT_FALSE(text->LoadText(bad)) << bad;
        EXPECT_EQ(text->Count(), before) << bad << ": refused whole";
    }
    EXPECT_EQ(text->GetText("a"), "a");

    text->Clear();
    EXPECT_EQ(text->Count(), 0u);
    // Clear also empties the recorded file name. Init therefore loads GameText_en again instead of
    // taking it for loaded.
    EXPECT_EQ(text->curLoadedLocalTextFileName(), "");
    ASSERT_TRUE(Run(text->Init()));
    EXPECT_EQ(text->GetText("hello"), "Hello");
    EXPECT_EQ(text->GetText("new"), "new");
}

TEST_F(LocalizationTest, AMissingTableCallsBackFalseAndIsNotRetriedUntilReload) {
    Package({});
    MakeModels();
    // Only the language model is initialised, which supplies the file name; the text load is
    // started by hand to watch its callback.
    ASSERT_TRUE(Run(model->Init()));
    int heard = -1;
    ASSERT_TRUE(Run(text->LoadLocalTextAsync([&](bool ok) { heard = ok; })));
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "GameTextModel cannot load Assets/Text/GameText/GameText_en.json"));
    // This count shows later that the second call logs nothing new and that the reload really
    // tries again.
    const auto errors = Logged(engine::LogType::Error).size();
    ASSERT_TRUE(Run(text->LoadLocalTextAsync([&](bool ok) { heard = ok; })));
    EXPECT_EQ(heard, 1) << "the name was recorded: no second attempt";
    EXPECT_EQ(Logged(engine::LogType::Error).size(), errors);

    heard = -1;
    text->ReloadLocalText([&](bool ok) { heard = ok; });
    // ReloadLocalText is not run as a task here, so the callback's change of heard is the only
    // sign that it has ended.
    ASSERT_TRUE(RunUntil([&] { return heard != -1; }));
    EXPECT_EQ(heard, 0);
    EXPECT_GT(Logged(engine::LogType::Error).size(), errors);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);
}

TEST_F(LocalizationTest, ADamagedPackagedTableLeavesTheTableAsItWas) {
    // The value 5 is not a string, so the packaged table is refused as a whole and the text loaded
    // by hand below survives.
    Package({{"GameText_en", R"({"hello": 5})"}});
    MakeModels();
    ASSERT_TRUE(Run(model->Init()));
    ASSERT_TRUE(text->LoadText(R"({"kept": "Kept"})"));
    int heard = -1;
    ASSERT_TRUE(Run(text->LoadLocalTextAsync([&](bool ok) { heard = ok; })));
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(text->GetText("kept"), "Kept");
    EXPECT_EQ(text->GetText("hello"), "hello");
}

TEST_F(LocalizationTest, AThrowingCallbackIsLoggedAndTheLoadStillCounts) {
    DefaultTables();
    MakeModels();
    ASSERT_TRUE(Run(model->Init()));
    // The exception reaches neither the task nor the test: it is logged, and the texts are in the
    // table all the same.
    ASSERT_TRUE(Run(text->LoadLocalTextAsync([](bool) { throw std::runtime_error("script fault"); })));
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "script fault"));
    EXPECT_EQ(text->GetText("hello"), "Hello");
}

TEST_F(LocalizationTest, AModelDestroyedDuringItsLoadEndsQuietly) {
    DefaultTables();
    MakeModels();
    ASSERT_TRUE(Run(model->Init()));
    int heard = -1;
    const engine::TaskHandle h = engine::StartTask(text->LoadLocalTextAsync([&](bool ok) { heard = ok; }));
    // At once: a destroy at the end of the frame would race the load, which can be ready by the
    // first frame when its file read finishes early.
    engine::DestroyImmediate(&text->sceneObject());
    // The task must still come to an end after its model is gone. The two extra frames give a late
    // callback the chance to show itself before heard is checked.
    ASSERT_TRUE(RunUntil([&] { return !h.IsRunning(); }));
    Frames(2);
    EXPECT_EQ(heard, -1);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);
}

TEST_F(LocalizationTest, TheTestSwitchShowsRawKeys) {
    if (!ProjectConfig::IS_TEST_MODE) GTEST_SKIP() << "release build: the switch is not read";
    DefaultTables();
    MakeModels();
    Boot();
    // The switch is read at lookup time: no reload lies between setting it and the changed result.
    // With 1 the key comes back untouched, blanks and case included.
    Vantio::PlayerPrefsT::SetInt(GameTextModel::TestShowTextKey, 1);
    EXPECT_EQ(text->GetText(" HeLLo "), " HeLLo ");
    Vantio::PlayerPrefsT::SetInt(GameTextModel::TestShowTextKey, 0);
    EXPECT_EQ(text->GetText(" HeLLo "), "Hello");
}

}  // namespace
}  // namespace loctest
