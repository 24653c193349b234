// The localized components as scripts use them, through a real Lua environment: a TextFit that
// repairs its lines and a LocalizationComponent that fills a label from its key.
#include <gtest/gtest.h>

#include <memory>

#include "localization/game_text_model.h"
#include "localization/localization_component_bindings.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/lua_exception.h"
#include "platform/render/bind/render_bindings.h"
#include "platform/ui/bind/ui_bindings.h"
#include "platform/ui/bind/ui_event_bindings.h"
#include "platform/ui/bind/ui_layout_bindings.h"
#include "platform/ui/bind/ui_text_bindings.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text/text_fixture.h"
#include "platform/ui/ui_fixture.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "support/temp_dir.h"
#include "util/singleton_registry.h"

namespace {

class LocalizationComponentBindingsTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TEXTTEST_REQUIRE_FONT(texttest::NOTO_SANS_CJK);
        // The path is set before the shared store is reset, so that a store opened from here on
        // belongs to this test's folder.
        engine::Paths::SetPersistentDataPath(dir_.path() / "persistent");  // the preferences in a temp folder
        engine::PreferenceStore::ResetSharedForTests();
        lua::EnvOptions options;
        options.registeredBindings = false;
        options.bindings = {[](lua::Binder& b) {  // the asset layer's, as the client has them
                                // Asset is bound before the two classes that name it as their
                                // base.
                                b.Class<content::Asset>("Engine.Asset");
                                b.Class<content::Texture2D>("Engine.Texture2D").Base<content::Asset>();
                                b.Class<content::Sprite>("Engine.Sprite").Base<content::Asset>();
                            },
                            render::BindRender, ui::BindUi, ui::BindUiEvents, ui::BindUiLayout, ui::BindUiText, BindLocalizationComponents};
        env = std::make_unique<lua::LuaEnv>(options);
        env->SetGlobal("NOTO", texttest::NOTO_SANS_CJK);
    }
    void TearDown() override {
        // Lua goes first, while the scene objects its globals refer to still exist; the engine
        // follows, and the singletons and the preference store last.
        env.reset();
        engine_.reset();
        SingletonRegistry::ResetAllForTests();
        engine::PreferenceStore::ResetSharedForTests();
        UiTest::TearDown();
    }
    testsupport::TempDir dir_;
    std::unique_ptr<lua::LuaEnv> env;
};

TEST_F(LocalizationComponentBindingsTest, ScriptsAddTheComponents) {
    ui::Canvas* canvas = MakeCanvas();
    GameTextModel* text = engine::SceneObject::Create("GameText")->AddComponent<GameTextModel>();
    // The table's key is lower case while the script sets "Title": the label text checked at the
    // end shows that the lookup ignores case.
    ASSERT_TRUE(text->LoadText(R"({"title": "读《书》"})"));
    env->SetGlobal("fitObject", MakeRect("Fit", &canvas->sceneObject(), {400, 200}));
    env->SetGlobal("labelObject", MakeRect("Label", &canvas->sceneObject(), {400, 200}));
    // In this raw string the \n reaches Lua as two characters, and Lua makes the line feed of it.
    // The fields fit and loc are globals because the second chunk runs later and could not see
    // this chunk's locals; for the same reason that chunk fetches the label again through
    // labelObject.
    env->DoString(R"(
        local font = Engine.Font.LoadFile(NOTO)
        fit = TextFit.Add(fitObject)
        assert(TextFit.Get(fitObject) == fit and TextFit.kMaxPasses == 32)
        assert(TextFit.strRegex:find("《", 1, true))
        fit.font = font
        fit.fontSize = 20
        fit.text = "我们一起\n，读书"
        local label = Engine.UI.Text.Add(labelObject)
        label.font = font
        loc = LocalizationComponent.Add(labelObject)
        loc.TextCmp = label
        loc:SetKey("Title")
        assert(loc.m_key == "Title" and loc.m_localizeFont and not loc.bestFit)
    )");
    // One second of frames, time for the fit to do its delayed pass and for the label to be filled
    // from its key.
    Frames(30, 1.0f / 30.0f);
    // The comma stood first on the second line. The repair drops the line feed before it and
    // breaks before 起 instead, so 起 now leads that line; one pass is enough, as no other line
    // starts with a mark.
    env->DoString(R"(
        assert(fit.text == "我们一\n起，读书", fit.text)
        assert(fit.passCount == 1)
        assert(Engine.UI.Text.Get(labelObject).text == "读《书》")
    )");
    // A missing object has to reach the caller as a Lua error, not end the process.
    EXPECT_THROW(env->DoString("LocalizationComponent.Add(nil)"), lua::LuaException);
}

}  // namespace
