// The text classes as scripts use them, through a real Lua environment.
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/lua_exception.h"
#include "platform/render/bind/render_bindings.h"
#include "platform/ui/bind/ui_event_bindings.h"
#include "platform/ui/bind/ui_layout_bindings.h"
#include "platform/ui/bind/ui_text_bindings.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "text_fixture.h"
#include "platform/ui/ui_fixture.h"

namespace {

// Each test runs its checks inside Lua: a failed assert raises an error that leaves DoString.
// Objects created in C++ reach the scripts as globals.
class UiTextBindingsTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TEXTTEST_REQUIRE_FONTS();
        lua::EnvOptions options;
        options.registeredBindings = false;
        // The first binder gives the texture and sprite classes a name and nothing more, ahead of
        // the binders that follow in the list.
        options.bindings = {[](lua::Binder& b) {
                                b.Class<content::Texture2D>("Engine.Texture2D");
                                b.Class<content::Sprite>("Engine.Sprite");
                            },
                            render::BindRender, ui::BindUiEvents, ui::BindUiLayout, ui::BindUiText};
        env = std::make_unique<lua::LuaEnv>(options);
        // The font paths are passed as globals, so the scripts load the same files as the C++
        // tests.
        env->SetGlobal("DEJAVU", texttest::DEJAVU_SANS);
        env->SetGlobal("NOTO", texttest::NOTO_SANS_CJK);
    }
    void TearDown() override {
        // The Lua state goes first, while the engine objects its values refer to still exist.
        env.reset();
        UiTest::TearDown();
    }
    std::unique_ptr<lua::LuaEnv> env;
};

TEST_F(UiTextBindingsTest, ScriptsLayOutTextsAndReadTheirLines) {
    ui::Canvas* canvas = MakeCanvas();
    // The width of 80 matters: it is too narrow for "first line" at size 20, which the line checks
    // rely on.
    engine::SceneObject* go = MakeRect("Label", &canvas->sceneObject(), {80, 200});
    env->SetGlobal("go", go);
    // The label and its preferred width are Lua globals on purpose, because the second script
    // reads them. The preferred width is taken before any update has run, so it must not depend on
    // a finished layout.
    env->DoString(R"(
        local font = Engine.Font.LoadFile(DEJAVU)
        font.fallbackFonts = { Engine.Font.LoadFile(NOTO) }
        assert(font.familyName == "DejaVu Sans")
        assert(font:HasCharacter("中") and not font:HasCharacter("\u{2FFFD}"))
        assert(Engine.Font.LoadFile("/nonexistent.ttf") == nil)
        label = Engine.UI.Text.Add(go)
        label.font = font
        label.fontSize = 20
        label.alignment = Engine.UI.TextAnchor.MiddleCenter
        label.text = "first line\nsecond"
        preferred = label.preferredWidth
    )");
    // The line data read next come from the layout, so an update has to run between the two
    // scripts.
    ui::CanvasUpdateRegistry::PerformUpdate();
    // The lines are "first ", "line" and "second", starting at 0, 6 and 11; line numbers count
    // from zero, and one that does not exist gives -1. The same label then serves as the caption
    // of a dropdown, where value 1 is the second option, and as the text of an input field, where
    // "typed" less one backspace leaves "type" with the caret at 4.
    env->DoString(R"(
        assert(label.lineCount == 3, label.lineCount)   -- "first line" wraps at 80
        assert(label:GetLineStart(2) == 11)
        assert(label:GetLineStart(9) == -1)
        assert(preferred > 80 and preferred < 120, preferred)
        local dd = Engine.UI.Dropdown.Add(go)
        dd.captionText = label
        dd.options = { "one", "two" }
        local got
        dd:AddValueChangedListener(function(v) got = v end)
        dd.value = 1
        assert(got == 1 and label.text == "two" and #dd.options == 2)
        local field = Engine.UI.InputField.Add(go)
        field.textComponent = label
        local ended
        field:AddEndEditListener(function(t) ended = t end)
        field:ActivateInputField()
        field:ProcessText("typed")
        field:ProcessKey(Engine.UI.InputField.Key.Backspace)
        assert(field.isFocused and label.text == "type" and field.caretPosition == 4)
        field:DeactivateInputField()
        assert(ended == "type")
    )");
}

TEST_F(UiTextBindingsTest, ScriptsReadRichTextInfoAndListenToChanges) {
    engine::SceneObject* go = engine::SceneObject::Create("Rich", {.rect = true});
    env->SetGlobal("go", go);
    // "Buy gems now" has 12 characters once the tags are gone. The link's first character index is
    // 4, counted from zero, and the script adds 1 because Lua arrays start at 1. OffsetCharacter
    // refuses index 3, a space without a quad, and 99, which is past the end. The listener is
    // removed before the second mesh update, so exactly one change is counted, and editing
    // vertices adds none.
    env->DoString(R"(
        local asset = Rivo.RivoFontAsset.LoadFile(DEJAVU)
        local rich = Rivo.RivoText3D.Add(go)
        rich.font = asset
        rich.fontSize = 24
        changes = 0
        local token = rich:AddTextChangedListener(function() changes = changes + 1 end)
        rich.text = "Buy <link=gem>gems</link> now"
        rich:ForceMeshUpdate()
        local info = rich.textInfo
        assert(info.characterCount == 12, info.characterCount)
        assert(info.linkCount == 1 and info.linkInfo[1]:GetLinkID() == "gem" and info.linkInfo[1]:GetLinkText() == "gems")
        local c = info.characterInfo[info.linkInfo[1].linkTextfirstCharacterIndex + 1]
        assert(c.character == "g")
        assert(rich:FindIntersectingLink((c.origin + c.xAdvance) / 2, (c.ascender + c.descender) / 2) == 0)
        assert(info.wordCount == 3)
        assert(rich:OffsetCharacter(0, 0, 5) and not rich:OffsetCharacter(3, 0, 5) and not rich:OffsetCharacter(99, 0, 0))
        assert(rich:SetCharacterColor(1, Engine.Color32(255, 0, 0, 255)))
        rich:UpdateVertexData()
        rich:RemoveTextChangedListener(token)
        rich:ForceMeshUpdate()
        assert(changes == 1)
    )");
}

TEST_F(UiTextBindingsTest, ScriptsEditThroughTheInputModelAndJudgeUnits) {
    // The inserted text has six UTF-16 units, since the emoji is a surrogate pair, and the
    // validator sees each unit in turn. Returning 0 drops the "1", which leaves five units and the
    // caret at 5. The first MoveLeft passes "c" and the second passes the whole pair, so the caret
    // goes to 4 and then 2. A line feed submits the text and is not inserted, the integer type
    // drops the "x", and a malformed pattern is turned down with false.
    env->DoString(R"(
        local m = Engine.UI.InputFieldModel()
        m.characterLimit = 6
        local seen = {}
        m:SetOnValidateInput(function(text, index, unit)
            seen[#seen + 1] = unit
            if unit == 0x31 then return 0 end      -- refuse "1"
            return unit
        end)
        local submitted
        m:SetOnSubmit(function(t) submitted = t end)
        m:Insert("a1b\u{1F600}c")
        assert(m.text == "ab\u{1F600}c", m.text)
        assert(#seen == 6 and seen[4] == 0xD83D and seen[5] == 0xDE00)
        assert(m.caretPosition == 5)
        m:MoveLeft(); m:MoveLeft()
        assert(m.caretPosition == 2)
        m:Insert("\n")
        assert(submitted == "ab\u{1F600}c")
        m.contentType = Engine.UI.InputContentType.IntegerNumber
        m.text = ""
        m:Insert("-4x2")
        assert(m.text == "-42")
        assert(m:SetValidationPattern("(") == false)
    )");
}

}  // namespace
