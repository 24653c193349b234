// The loading screen as the boot drives it: states, bar, texts from the built-in tables, the
// network error window and its buttons, the debug line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "boot/debug_info.h"
#include "boot/loading_slider.h"
#include "boot/pre_init_localization.h"
#include "boot/pre_init_text.h"
#include "boot/pre_init_view.h"
#include "boot/project_config.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/tween.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

// Fixture for the loading screen on a fresh engine. The language source, user id encoder, client
// version and preference store are static, so SetUp and TearDown both reset shared state to keep
// one test's settings out of the next.
class LoadingScreenTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The path is set before the store is reset, so the shared store opened next lives under
        // this test's temp folder.
        engine::Paths::SetPersistentDataPath(dir.path() / "persistent");
        engine::PreferenceStore::ResetSharedForTests();
        PreInitLocalization::ResetForTests();
        ProjectConfig::SetCLIENT_CODE_VERSION("");
    }
    void TearDown() override {
        // Tweens are stopped first, while the views they animate still exist. The engine then goes
        // before the tables, preferences and paths are reset, so nothing it still holds runs
        // against reset services.
        engine::Tweens::KillAll();
        engine_.reset();
        PreInitLocalization::ResetForTests();
        DebugInfo::SetUserIdEncoder(nullptr);
        engine::PreferenceStore::ResetSharedForTests();
        engine::Paths::ResetForTests();
        EngineTest::TearDown();
    }

    // Builds a view on its own scene object, which owns it, so the returned pointer is valid until
    // that object or the engine goes. The listener appends to the shared list; tests that check
    // notifications clear it just before the step of interest.
    PreInitView* MakeView() {
        engine::SceneObject* root = engine::SceneObject::Create("LoadingScene");
        PreInitView* v = root->AddComponent<PreInitView>();
        v->changed.Add([this](PreInitView&, PreInitView::Change c) { changes.push_back(c); });
        return v;
    }
    // Compares whole log lines, so a state whose name merely begins with the given one is not
    // counted. The sum adds 1 for a match and 0 otherwise.
    int StateLines(const std::string& state) const {
        int n = 0;
        for (const std::string& line : Logged(engine::LogType::Log))
            n += line == "[PreInitView]Update state -> " + state;
        return n;
    }

    // As a member, the folder outlives TearDown, which still closes the services that use paths
    // inside it.
    testsupport::TempDir dir;
    std::vector<PreInitView::Change> changes;
};

// ------------------------------------------------------------------------------ built-in texts

TEST_F(LoadingScreenTest, KeysAreNormalisedAndFormattedFromThePlayersTable) {
    // The key is trimmed and lower-cased before the lookup. This first lookup is also what loads a
    // table, so the table name is checked after it; with no language stored, the English one is
    // chosen.
    EXPECT_EQ(PreInitLocalization::GetText(" Init_Download ", {1.5, 3.0, "MB"}), "Downloading 1.5MB / 3.0MB");
    EXPECT_EQ(PreInitLocalization::LoadedTableName(), "preinit_text_en");
    EXPECT_EQ(PreInitLocalization::GetText("initialize_init_desc", {2, 3}), "Initializing (2/3)");
    EXPECT_EQ(PreInitLocalization::GetText("INITIALIZE_INIT_FINISH"), "Entering the game...");
    // A key the table lacks shows itself, lower-cased, with its arguments after ", ".
    EXPECT_EQ(PreInitLocalization::GetText(" No_Such_Key "), "no_such_key");
    // A default FormatArg prints as nothing but keeps its separator, hence the two commas in a
    // row.
    EXPECT_EQ(PreInitLocalization::GetText("No_Such_Key", {2, 3, FormatArg(), "x"}), "no_such_key, 2, 3, , x");
}

// Language codes are matched exactly, including case: "JA" selects the jp table, while "ja" and
// the unknown "42" fall back to English. Two lookups after Clear must ask the source once.
TEST_F(LoadingScreenTest, TheStoredLanguageChoosesTheTable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"JA", "preinit_text_jp"}, {"ZH_TW", "preinit_text_tw"}, {"KO", "preinit_text_ko"},
        {"ES", "preinit_text_es"}, {"FR", "preinit_text_fr"},    {"DE", "preinit_text_de"},
        {"PT", "preinit_text_pt"}, {"IT", "preinit_text_it"},    {"EN_US", "preinit_text_en"},
        {"ja", "preinit_text_en"}, {"", "preinit_text_en"},      {"42", "preinit_text_en"},
    };
    for (const auto& [language, table] : cases) {
        int asked = 0;
        // The source holds a reference to this iteration's counter, so it must be replaced before
        // the next lookup outside the iteration; the next round and the JA source after the loop
        // both do that before calling Clear. The language is copied by an init capture because
        // C++17 does not let a lambda capture a structured binding directly.
        PreInitLocalization::SetLanguageSource([&, lang = language] {
            ++asked;
            return lang;
        });
        PreInitLocalization::Clear();
        PreInitLocalization::GetText("init_retry");
        PreInitLocalization::GetText("init_exit");
        EXPECT_EQ(PreInitLocalization::LoadedTableName(), table) << language;
        EXPECT_TRUE(PreInitLocalization::HasTable()) << language;
        EXPECT_EQ(asked, 1) << "the table is loaded once until Clear";
    }
    PreInitLocalization::SetLanguageSource([] { return std::string("JA"); });
    PreInitLocalization::Clear();
    EXPECT_EQ(PreInitLocalization::GetText("init_retry"), "再試行");
}

// With no language source installed, the lookup falls back to the LanguageKey preference. It has
// to be stored before the first GetText, since the chosen table then stays until Clear.
TEST_F(LoadingScreenTest, WithoutASourceTheStoredPreferenceIsRead) {
    engine::PreferenceStore::Shared().SetString("LanguageKey", "DE");
    EXPECT_EQ(PreInitLocalization::GetText("init_exit"), "Beenden");
    EXPECT_EQ(PreInitLocalization::LoadedTableName(), "preinit_text_de");
}

// A failed load still counts as loaded: HasTable turns false while IsLoaded turns true, and this
// pair is what stops a new attempt, and a new error line, at each lookup.
TEST_F(LoadingScreenTest, AMissingOrDamagedTableShowsKeys) {
    PreInitLocalization::RegisterTextResource("Text/preinit_text_en", "");
    EXPECT_EQ(PreInitLocalization::GetText("Initialize_Init_Desc", {2, 3}), "initialize_init_desc, 2, 3");
    EXPECT_FALSE(PreInitLocalization::HasTable());
    EXPECT_TRUE(PreInitLocalization::IsLoaded());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[PreInitLocalization] no such file - preinit_text_en"));
    // Tried once: no second error until Clear.
    PreInitLocalization::GetText("x");
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 1u);

    // The JSON breaks off after the colon, so it fails to parse. Clear must follow the
    // registration, because the earlier failed attempt would otherwise still stand and the new
    // text would not be read.
    PreInitLocalization::RegisterTextResource("Text/preinit_text_en", "{\"init_retry\": ");
    PreInitLocalization::Clear();
    EXPECT_EQ(PreInitLocalization::GetText("Init_Retry"), "init_retry");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[PreInitLocalization] damaged table - preinit_text_en"));
}

TEST_F(LoadingScreenTest, ATableEntryMissingLeavesTheOthersAndBadFormatsStayUnformatted) {
    // Three faults in one table: a key left out, a format that asks for {3} although three
    // arguments reach only {2}, and a number in place of a text. Each spoils its own entry and
    // "Done" still comes through.
    PreInitLocalization::RegisterTextResource("Text/preinit_text_en",
                                              R"({"initialize_init_finish":"Done","init_download":"{0} of {3}","n":5})");
    EXPECT_EQ(PreInitLocalization::GetText("initialize_init_desc", {2, 3}), "initialize_init_desc, 2, 3");
    EXPECT_EQ(PreInitLocalization::GetText("initialize_init_finish"), "Done");
    // The raw format is returned rather than a half-filled one, and the mismatch is logged under
    // the entry's key.
    EXPECT_EQ(PreInitLocalization::GetText("init_download", {1, 2, "KB"}), "{0} of {3}");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[PreInitLocalization] text of init_download does not fit its arguments"));
    EXPECT_EQ(PreInitLocalization::GetText("n"), "n");  // a value that is no text counts as missing
}

TEST_F(LoadingScreenTest, PreInitTextTakesItsKeysText) {
    // The object starts inactive so the key can be set before the component first becomes active.
    // The text is expected as soon as SetActive returns, without running a frame.
    engine::SceneObject* o = engine::SceneObject::Create("Retry", {.active = false});
    PreInitText* t = o->AddComponent<PreInitText>();
    t->key = "init_retry";
    o->SetActive(true);
    EXPECT_EQ(t->text.text, "Retry");
}

// ------------------------------------------------------------------------------------- states

TEST_F(LoadingScreenTest, TheSameStateTwiceChangesNothingAndLogsOnce) {
    PreInitView* v = MakeView();
    EXPECT_EQ(v->state(), PreInitState::None);
    v->UpdateState(PreInitState::BeginInit);
    v->UpdateSliderDescText("set by a script");
    changes.clear();
    v->UpdateState(PreInitState::BeginInit);
    EXPECT_EQ(StateLines("BeginInit"), 1);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(v->progressText().text, "set by a script");
}

// For each state, checks whether the bar jumps to the start value and what the description line
// becomes. DownLoadUpdate and None leave the bar alone, so a running display is not pulled back.
TEST_F(LoadingScreenTest, EachStateSetsTheBarAndTheDescriptionLine) {
    struct Row {
        PreInitState state;
        bool jumps;
        const char* desc;  // null: left as it was
    };
    const std::vector<Row> rows = {
        {PreInitState::BeginInit, true, ""},
        {PreInitState::CheckGrayRelease, true, "Initializing (1/3)"},
        {PreInitState::CheckUpdate, true, "Initializing (2/3)"},
        {PreInitState::DownLoadUpdate, false, ""},
        {PreInitState::HotfixFinish, true, "Initializing (3/3)"},
        {PreInitState::SwitchScene, true, "Entering the game..."},
        {PreInitState::None, false, nullptr},
    };
    PreInitView* v = MakeView();
    for (const Row& row : rows) {
        // Leave the state, so every row is a change: a bar at 0.6 real / 0.4 shown, a stale line.
        v->UpdateState(row.state == PreInitState::BeginInit ? PreInitState::CheckUpdate : PreInitState::BeginInit);
        v->SetSliderInitializeValue(0.25f);
        // Sets both values to 0.4, after which SetValue moves the real one alone to 0.6. The gap
        // lets the checks below tell the two values apart.
        v->GetSlider().SetValueAndDisplay(0.4f);
        v->GetSlider().SetValue(0.6f);
        v->UpdateSliderDescText("stale");
        v->UpdateSliderText("stale");

        v->UpdateState(row.state);
        EXPECT_EQ(v->state(), row.state);
        // At least one line rather than exactly one, because BeginInit and CheckUpdate also serve
        // as detours and so are logged more than once.
        EXPECT_EQ(StateLines(ToString(row.state)) >= 1, true) << ToString(row.state);
        // The percentage is written before the bar moves: 0.4 on display gives "40 %", even in
        // rows where the bar then jumps to 0.25.
        EXPECT_EQ(v->sliderText().text, "40 %") << "the text shows the value on display before the jump";
        if (row.jumps) {
            EXPECT_FLOAT_EQ(v->GetSlider().GetValue(), 0.25f) << ToString(row.state);
            EXPECT_FLOAT_EQ(v->GetSlider().GetValueForDisplay(), 0.25f) << ToString(row.state);
        } else {
            EXPECT_FLOAT_EQ(v->GetSlider().GetValue(), 0.6f) << ToString(row.state);
            EXPECT_FLOAT_EQ(v->GetSlider().GetValueForDisplay(), 0.4f) << ToString(row.state);
        }
        EXPECT_EQ(v->progressText().text, row.desc ? row.desc : "stale") << ToString(row.state);
    }
}

TEST_F(LoadingScreenTest, ProgressDownloadTextAndTheStartValue) {
    PreInitView* v = MakeView();
    // After 1.5 and then -0.1 the start value reads 0, so neither leaves it outside 0 to 1.
    v->SetSliderInitializeValue(1.5f);
    v->SetSliderInitializeValue(-0.1f);
    EXPECT_FLOAT_EQ(v->sliderInitializeValue(), 0.0f);
    v->SetSliderInitializeValue(0.5f);
    EXPECT_FLOAT_EQ(v->sliderInitializeValue(), 0.5f);

    v->GetSlider().SetValueAndDisplay(0.5f);
    v->UpdateProgress(0.7f, "");
    EXPECT_FLOAT_EQ(v->GetSlider().GetValue(), 0.7f);
    // The percentage follows the displayed 0.5, not the real 0.7 just set; the display catches up
    // over later frames.
    EXPECT_EQ(v->sliderText().text, "50 %");
    // The argument is the total size, and the finished part is the displayed share of it: 0.5 of 3
    // MB is 1.5 MB. The real 0.7 would have given 2.1 MB.
    const std::string download = v->GetFormattedDownloadText(3.0 * 1048576);
    EXPECT_EQ(download, "Downloading 1.5MB / 3.0MB");
    v->UpdateProgress(0.7f, download);
    EXPECT_EQ(v->sliderText().text, download);
    // Half of 1536 bytes is 768, or 0.75 KB, which rounds to 0.8 at one decimal. KB is the
    // smallest unit, used even for a size of 0.
    EXPECT_EQ(v->GetFormattedDownloadText(1536), "Downloading 0.8KB / 1.5KB");
    EXPECT_EQ(v->GetFormattedDownloadText(0), "Downloading 0.0KB / 0.0KB");

    // The hook replaces the built-in scaling: it returns the number to print and writes the unit.
    // Dividing by 1000 turns 4000 into 4.0, and its displayed half into 2.0.
    v->SetHooks({.formatDownloadSize = [](double bytes, std::string& unit) {
        unit = "MB";
        return bytes / 1000;
    }});
    EXPECT_EQ(v->GetFormattedDownloadText(4000), "Downloading 2.0MB / 4.0MB");

    v->UpdateSliderDescText("line");
    // Resets more than the start value: the bar's real and displayed values drop to 0 and the
    // description line is cleared.
    v->ResetSliderInitializeValue();
    EXPECT_FLOAT_EQ(v->sliderInitializeValue(), 0.0f);
    EXPECT_FLOAT_EQ(v->GetSlider().GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(v->GetSlider().GetValueForDisplay(), 0.0f);
    EXPECT_EQ(v->progressText().text, "");
}

// The display never moves back and may pass the real 0.3, but it stays at or below
// FAKE_HOLD_PROGRESS until the real value goes on. The 1e-6 margin allows for float rounding over
// the 120 steps.
TEST_F(LoadingScreenTest, TheBarEasesForwardEachFrameAndStopsWhenTimeStops) {
    PreInitView* v = MakeView();
    v->UpdateProgress(0.3f, "");
    changes.clear();
    float last = 0;
    for (int i = 0; i < 120; ++i) {
        Frames(1);
        const float shown = v->GetSlider().GetValueForDisplay();
        EXPECT_GE(shown, last);
        last = shown;
    }
    EXPECT_GT(last, 0.3f) << "the display creeps on towards the hold point";
    EXPECT_LE(last, LoadingSlider::FAKE_HOLD_PROGRESS + 1e-6f);
    EXPECT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), PreInitView::Change::Display);

    // The easing runs on scaled time, so ten frames at scale 0 must leave the display exactly
    // where it was.
    engine_->SetTimeScale(0);
    Frames(10);
    EXPECT_FLOAT_EQ(v->GetSlider().GetValueForDisplay(), last);
    engine_->SetTimeScale(1);
    v->UpdateProgress(1.0f, "");
    Frames(60);
    EXPECT_FLOAT_EQ(v->GetSlider().GetValueForDisplay(), 1.0f);
}

TEST(LoadingSliderTest, ClampsAndEasesByItsRule) {
    LoadingSlider s;
    s.SetValue(1.5f);
    EXPECT_FLOAT_EQ(s.GetValue(), 1.0f);
    s.SetValue(-2);
    EXPECT_FLOAT_EQ(s.GetValue(), 0.0f);
    // With a time step of 0 the display cannot move; the return value tells whether it did.
    EXPECT_FALSE(s.UpdateDisplay(0));

    s.SetValue(0.3f);  // far behind: fast
    EXPECT_DOUBLE_EQ(s.GetProgressSpeed(), LoadingSlider::FAST_PROGRESS_PER_FRAME);
    s.SetValueAndDisplay(0.3f);
    s.SetValue(0.4f);  // 0.1 behind: between slow and fast
    // The expected rate is 1/120 - 1/300 = 0.005 per frame. The tolerance is needed because 0.4f -
    // 0.3f is not exactly 0.1.
    EXPECT_NEAR(s.GetProgressSpeed(), 1.0 / 120 - 0.5 / 150, 1e-6);
    s.SetValueAndDisplay(0.5f);
    s.SetValue(0.2f);  // ahead of the real progress: slow
    EXPECT_DOUBLE_EQ(s.GetProgressSpeed(), LoadingSlider::SLOW_PROGRESS_PER_FRAME);
    s.SetValue(1);
    EXPECT_DOUBLE_EQ(s.GetProgressSpeed(), LoadingSlider::MAX_PROGRESS_PER_FRAME);

    int heard = 0;
    s.consistencyCallback = [&](float) { ++heard; };
    // The display has to cover 0.5 within 40 frames of 1/60 s, an average of at least 0.0125 a
    // frame.
    for (int i = 0; i < 40; ++i) s.UpdateDisplay(1.0f / 60);
    EXPECT_FLOAT_EQ(s.GetValueForDisplay(), 1.0f);
    EXPECT_GE(heard, 1);
    // While paused, the gap from 0 to 0.5 is left open and UpdateDisplay reports no movement.
    // Resume lets the same gap start closing.
    s.Pause();
    s.SetValueAndDisplay(0);
    s.SetValue(0.5f);
    EXPECT_FALSE(s.UpdateDisplay(1.0f / 60));
    s.Resume();
    EXPECT_TRUE(s.UpdateDisplay(1.0f / 60));
}

// ------------------------------------------------------------------------- the error window

TEST_F(LoadingScreenTest, TheErrorWindowOpensRetriesOnceAndExits) {
    PreInitView* v = MakeView();
    int retries = 0, exits = 0;
    // The hooks refer to counters on this test's stack, so no button may be pressed after the body
    // ends, although the view lives on until TearDown.
    v->SetHooks({.retry = [&] { ++retries; }, .exit = [&] { ++exits; }});
    EXPECT_FLOAT_EQ(v->errorWindowScale(), 0.0f);

    v->OnRetryBtnClick();  // a hidden window has no buttons
    v->OnExitBtnClick();
    EXPECT_EQ(retries + exits, 0);

    changes.clear();
    v->OpenNetworkErrorWindow();
    EXPECT_TRUE(v->IsNetworkErrorWindowOpen());
    // Opening announces itself once and at once, before a frame of the animation has run.
    EXPECT_EQ(changes, std::vector<PreInitView::Change>{PreInitView::Change::ErrorWindow});
    Frames(15, 1.0f / 60);  // 0.25 s > 1/6 s
    EXPECT_FLOAT_EQ(v->errorWindowScale(), 1.0f);
    EXPECT_NEAR(v->maskColor().a, PreInitView::MASK_ALPHA, 1e-5);

    v->OnRetryBtnClick();
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(v->IsNetworkErrorWindowOpen());
    EXPECT_FLOAT_EQ(v->errorWindowScale(), 0.0f) << "hidden at once";
    EXPECT_NEAR(v->maskColor().a, 0.0f, 1e-5) << "the mask clears at once";
    // Retry has closed the window, so a second click does nothing and one opening cannot start two
    // retries.
    v->OnRetryBtnClick();
    EXPECT_EQ(retries, 1);

    v->OpenNetworkErrorWindow();
    v->OnExitBtnClick();
    EXPECT_EQ(exits, 1);
}

TEST_F(LoadingScreenTest, ARetryDuringTheOpeningAnimationKeepsTheWindowHidden) {
    PreInitView* v = MakeView();
    int retries = 0;
    v->SetHooks({.retry = [&] { ++retries; }});
    v->OpenNetworkErrorWindow();
    // Three frames are 0.05 s, well inside the 1/6 s opening, so the scale is still growing when
    // retry is pressed.
    Frames(3, 1.0f / 60);
    EXPECT_GT(v->errorWindowScale(), 0.0f);
    v->OnRetryBtnClick();
    // A further 1/3 s would let a surviving opening tween finish and bring the window back.
    // Closing therefore has to stop the animation as well as set the scale to 0.
    Frames(20, 1.0f / 60);
    EXPECT_FLOAT_EQ(v->errorWindowScale(), 0.0f);
    EXPECT_NEAR(v->maskColor().a, 0.0f, 1e-5);
    EXPECT_EQ(retries, 1);
}

TEST_F(LoadingScreenTest, AViewDestroyedWhileItsMaskAnimatesLeavesNothingBehind) {
    PreInitView* v = MakeView();
    v->OpenNetworkErrorWindow();
    Frames(2, 1.0f / 60);
    // Destroys the object two frames into the opening. A tween left running would go on writing to
    // a view that no longer exists, so none may remain active.
    engine::Destroy(&v->sceneObject());
    Frames(20, 1.0f / 60);
    EXPECT_EQ(engine::Tweens::ActiveCount(), 0);
}

TEST_F(LoadingScreenTest, WithoutHooksTheButtonsLogInsteadOfFailing) {
    PreInitView* v = MakeView();
    v->OpenNetworkErrorWindow();
    // Exit is pressed first because retry closes the window, and a click on a hidden window is
    // ignored.
    v->OnExitBtnClick();
    v->OnRetryBtnClick();
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[PreInitView]no exit action"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[PreInitView]no retry action"));
}

// A listener's exception is caught and logged inside the view, so the state and the description
// line are still updated and the caller sees no exception.
TEST_F(LoadingScreenTest, AFailingListenerDoesNotStopTheStep) {
    PreInitView* v = MakeView();
    v->changed.Add([](PreInitView&, PreInitView::Change) { throw std::runtime_error("drawing failed"); });
    v->UpdateState(PreInitState::CheckGrayRelease);
    EXPECT_EQ(v->state(), PreInitState::CheckGrayRelease);
    EXPECT_EQ(v->progressText().text, "Initializing (1/3)");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[PreInitView]change listener failed: drawing failed"));
}

// ------------------------------------------------------------------------ fonts, debug line

TEST_F(LoadingScreenTest, RefreshSliderTextFontPlacesTheTextAndTakesFontsWhenThereAreAny) {
    PreInitView* v = MakeView();
    v->RefreshSliderTextFont();
    EXPECT_EQ(v->sliderText().localPosition, (engine::Vector3{0, 4, 0}));
    EXPECT_EQ(v->sliderText().font, "");
    // Fonts are optional: without the hook the text is still placed and its font left alone. The
    // pair's first font goes to the bar's text and the second to the description line.
    v->SetHooks({.fonts = [] { return std::optional<PreInitView::Fonts>({"Latin", "Gothic"}); }});
    v->RefreshSliderTextFont();
    EXPECT_EQ(v->sliderText().font, "Latin");
    EXPECT_EQ(v->progressText().font, "Gothic");
}

TEST_F(LoadingScreenTest, TheDebugLineShowsVersionShortIdAndError) {
    PreInitView* plain = MakeView();
    ASSERT_NE(plain->GetDebugInfo(), nullptr);
    EXPECT_EQ(plain->GetDebugInfo()->infoText.text, std::string("v") + ProjectConfig::CLIENT_INPACK_VERSION);

    engine::PreferenceStore::Shared().SetInt(ProjectConfig::UserIdKey, 12345);
    DebugInfo::SetUserIdEncoder([](int id) { return "ID" + std::to_string(id); });
    ProjectConfig::SetCLIENT_CODE_VERSION("1.46.0");
    // A second view is made once the id, encoder and version are in place, because its text is
    // checked straight after creation with no refresh.
    PreInitView* v = MakeView();
    DebugInfo* info = v->GetDebugInfo();
    EXPECT_EQ(info->infoText.text, "v1.46.0 ID12345");
    info->SetErrorCode("E42");
    EXPECT_EQ(info->infoText.text, "v1.46.0 ID12345\nE42");
    // The info and the error code are kept apart: SetInfo replaces the first line and leaves E42
    // on the second.
    info->SetInfo("custom");
    EXPECT_EQ(info->infoText.text, "custom\nE42");
    info->SetErrorCode("");
    EXPECT_EQ(info->infoText.text, "custom");
}

}  // namespace
