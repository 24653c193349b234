// LocalizationComponent on a canvas with the real models: the text from its key and arguments,
// the bold style of a bolder language, and the fitting of Korean plain texts (up to the best-fit
// maximum, down to the minimum) while English keeps the engine's best fit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "localization/game_text_model.h"
#include "localization/localization_component.h"
#include "localization/localization_config.h"
#include "localization/localization_model.h"
#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/task.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/text.h"
#include "platform/ui/text/text_fixture.h"
#include "platform/ui/ui_fixture.h"
#include "storage/player_prefs.h"
#include "support/temp_dir.h"
#include "util/singleton_registry.h"
#include "platform/engine/paths.h"

namespace {

constexpr const char* kConfig = R"({"m_config": [
  {"language": "EN_US", "abbreviation": "en", "textShortName": "GameText_en"},
  {"language": "KO", "abbreviation": "ko", "textShortName": "GameText_ko", "bolder": true}]})";

class LocalizationComponentTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TEXTTEST_REQUIRE_FONT(texttest::NOTO_SANS_CJK);
        engine::Paths::SetPersistentDataPath(dir_.path() / "persistent");  // the preferences in a temp folder
        engine::PreferenceStore::ResetSharedForTests();
        engine::Device::SetSystemLanguage(engine::SystemLanguage::English);
        canvas_ = MakeCanvas();
    }
    void TearDown() override {
        engine_.reset();
        SingletonRegistry::ResetAllForTests();
        engine::PreferenceStore::ResetSharedForTests();
        UiTest::TearDown();
    }
    void Models(const char* language) {
        Vantio::PlayerPrefsT::SetString(LocalizationModel::LANGUAGE_KEY, language);
        model_ = engine::SceneObject::Create("Localization")->AddComponent<LocalizationModel>();
        model_->SetLocalizationConfig(LocalizationConfig::FromJson(kConfig));
        const engine::TaskHandle init = engine::StartTask(model_->Init());
        ASSERT_TRUE(FramesUntil([&] { return !init.IsRunning(); }, 5));
        ASSERT_TRUE(model_->Isloaded());
        text_ = engine::SceneObject::Create("GameText")->AddComponent<GameTextModel>();
        ASSERT_TRUE(text_->LoadText(R"({"greet": "안녕하세요 {0}", "long": "가나다라마바사 아자차카타파하 가나다라마바사 아자차카타파하"})"));
    }
    // A plain text with best fit from 10 to 40 and its component, not yet started.
    std::pair<ui::Text*, LocalizationComponent*> Make(engine::Vector2 size, const std::string& key) {
        engine::SceneObject* o = MakeRect("Label", &canvas_->sceneObject(), size);
        auto* t = o->AddComponent<ui::Text>();
        t->SetFont(texttest::Cjk());
        t->SetFontSize(20);
        t->SetResizeTextForBestFit(true);
        t->SetResizeTextMinSize(10);
        t->SetResizeTextMaxSize(40);
        auto* c = o->AddComponent<LocalizationComponent>();
        c->SetTextCmp(t);
        c->m_key = key;
        return {t, c};
    }
    testsupport::TempDir dir_;
    ui::Canvas* canvas_ = nullptr;
    LocalizationModel* model_ = nullptr;
    GameTextModel* text_ = nullptr;
};

TEST_F(LocalizationComponentTest, KoreanTextsFitTheirBoxUpToTheMaximumAndDownToTheMinimum) {
    Models("KO");
    auto [t, c] = Make({300, 60}, "long");
    Frames(2);
    EXPECT_EQ(t->text(), text_->GetText("long"));
    EXPECT_EQ(t->fontStyle(), ui::FontStyle::Bold) << "Korean is bolder";
    EXPECT_TRUE(c->bestFit());
    EXPECT_FALSE(t->resizeTextForBestFit()) << "the component owns the size";
    const int fitted = t->fontSize();
    EXPECT_LE(t->preferredHeight(), 60.f);
    EXPECT_GT(fitted, 10);
    EXPECT_LT(fitted, 40);
    t->SetFontSize(fitted + 1);
    EXPECT_GT(t->preferredHeight(), 60.f) << "the largest size that fits";
    t->SetFontSize(fitted);

    // The box grows: the next frame gives a larger size, up to the maximum.
    t->rectTransform()->sizeDelta = {300, 2000};
    Frames(1);
    EXPECT_EQ(t->fontSize(), 40);
    // A box too small for anything: down to the minimum, and no further.
    t->rectTransform()->sizeDelta = {300, 5};
    Frames(1);
    EXPECT_EQ(t->fontSize(), 10);
    // Nothing changed: nothing is measured again (a size set by hand stays).
    t->SetFontSize(17);
    Frames(2);
    EXPECT_EQ(t->fontSize(), 17);
}

TEST_F(LocalizationComponentTest, EnglishKeepsTheEnginesBestFitAndArgumentsFillTheText) {
    Models("EN_US");
    text_->LoadText(R"({"greet": "Hello {0}"})");
    auto [t, c] = Make({300, 60}, " GREET ");
    c->m_params = {"Ann"};
    Frames(2);
    EXPECT_EQ(t->text(), "Hello Ann");
    EXPECT_FALSE(c->bestFit());
    EXPECT_TRUE(t->resizeTextForBestFit());
    EXPECT_EQ(t->fontSize(), 20);
    EXPECT_EQ(t->fontStyle(), ui::FontStyle::Normal);
}

TEST_F(LocalizationComponentTest, OrvoBestFitAndAnEmptyKeyLeaveTheTextAsAuthored) {
    Models("KO");
    auto [t, c] = Make({300, 2000}, "");
    t->SetText("authored");
    c->m_useOrvoBestFit = true;
    Frames(2);
    EXPECT_EQ(t->text(), "authored");
    EXPECT_TRUE(c->bestFit());
    EXPECT_TRUE(t->resizeTextForBestFit()) << "the engine's own best fit stays in charge";
    EXPECT_EQ(t->fontSize(), 20);
}

TEST_F(LocalizationComponentTest, WithoutATargetItLogs) {
    Models("KO");
    engine::SceneObject* o = MakeRect("Bare", &canvas_->sceneObject(), {10, 10});
    auto* c = o->AddComponent<LocalizationComponent>();
    c->m_key = "greet";
    Frames(2);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "no text on Bare"));
    EXPECT_FALSE(c->bestFit());
}

}  // namespace
