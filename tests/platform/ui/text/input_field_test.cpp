// The input field on a canvas, driven by real touches through the event system: focus by a tap,
// typing into its text, the caret placed by a tap, submit, end of edit, placeholder, passwords.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/node.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"
#include "platform/render/golden_image.h"
#include "platform/render/graphics.h"
#include "platform/ui/events/event_fixture.h"
#include "text_fixture.h"

namespace {

class InputFieldTest : public uitest::EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        TEXTTEST_REQUIRE_FONTS();
        canvas_ = MakeCanvas();
        // A 300 x 40 field at the screen's centre, its text filling it, a placeholder.
        field_object_ = MakeRect("Field", &canvas_->sceneObject(), {300, 40});
        field_object_->AddComponent<ui::Image>();
        text_ = MakeRect("Text", field_object_, {300, 40})->AddComponent<ui::Text>();
        text_->SetFont(texttest::LatinWithCjkFallback());
        text_->SetFontSize(20);
        text_->SetAlignment(ui::TextAnchor::MiddleLeft);
        text_->SetRaycastTarget(false);
        placeholder_ = MakeRect("Placeholder", field_object_, {300, 40})->AddComponent<ui::Text>();
        placeholder_->SetRaycastTarget(false);
        field_ = field_object_->AddComponent<ui::InputField>();
        field_->SetTextComponent(text_);
        field_->SetPlaceholder(placeholder_);
        field_->onValueChanged.AddListener([this](const std::string& v) { changed_.push_back(v); });
        field_->onEndEdit.AddListener([this](const std::string& v) { ended_.push_back(v); });
        field_->onSubmit.AddListener([this](const std::string& v) { submitted_.push_back(v); });
        Frame();
    }
    static constexpr float CENTRE = kScreen / 2.0f;

    ui::Canvas* canvas_ = nullptr;
    engine::SceneObject* field_object_ = nullptr;
    ui::Text* text_ = nullptr;
    ui::Text* placeholder_ = nullptr;
    ui::InputField* field_ = nullptr;
    std::vector<std::string> changed_, ended_, submitted_;
};

TEST_F(InputFieldTest, ATapFocusesTypingShowsAndEnterSubmits) {
    EXPECT_TRUE(placeholder_->enabled());
    field_->ProcessText("ignored");  // not focused yet
    EXPECT_EQ(field_->text(), "");
    Tap({CENTRE, CENTRE});
    ASSERT_TRUE(field_->isFocused());
    field_->ProcessText("hello");
    EXPECT_EQ(text_->text(), "hello");
    EXPECT_FALSE(placeholder_->enabled());
    field_->ProcessKey(ui::InputField::Key::Backspace);
    EXPECT_EQ(changed_, (std::vector<std::string>{"hello", "hell"}));
    field_->ProcessKey(ui::InputField::Key::Enter);
    EXPECT_EQ(submitted_, (std::vector<std::string>{"hell"}));
    EXPECT_EQ(ended_, (std::vector<std::string>{"hell"}));
    EXPECT_FALSE(field_->isFocused());
}

TEST_F(InputFieldTest, ATapPlacesTheCaretAtTheNearestCharacter) {
    field_->SetText("abcdef");
    ui::CanvasUpdateRegistry::PerformUpdate();
    const auto& chars = text_->cachedTextGenerator().characters();
    ASSERT_EQ(chars.size(), 7u);
    // Between "c" and "d": the text's origin is the field's centre on screen.
    const float x = CENTRE + chars[3].cursorPos.x + 1;
    Tap({x, CENTRE});
    ASSERT_TRUE(field_->isFocused());
    EXPECT_EQ(field_->model().caretPosition(), 3);
    EXPECT_NEAR(field_->caretRect().x, chars[3].cursorPos.x, 0.01);
    field_->ProcessText("X");
    EXPECT_EQ(field_->text(), "abcXdef");
    // The caret is drawn there before the canvas updates.
    Frame();
    ui::Graphic* caret = field_->caretGraphic();
    ASSERT_NE(caret, nullptr);
    EXPECT_TRUE(caret->enabled());
    ASSERT_TRUE(text_->cachedTextGenerator().characters().size() > 4);
    EXPECT_NEAR(caret->rectTransform()->localPosition().x, text_->cachedTextGenerator().characters()[4].cursorPos.x + 1, 0.01);
    EXPECT_EQ(caret->rectTransform()->sizeDelta.y, static_cast<float>(text_->cachedTextGenerator().lines()[0].height));
    // It blinks: off in the second half of a period, on again after an edit.
    field_->caretBlinkRate = 1;
    Frame();  // settles the blink's start
    for (int i = 0; i < 36; ++i) Frame();  // 0.6 s of 1/60 s frames
    EXPECT_FALSE(caret->enabled());
    field_->ProcessKey(ui::InputField::Key::Right);
    Frame();
    EXPECT_TRUE(caret->enabled());
    field_->ProcessKey(ui::InputField::Key::Left);
    Frame();
    // Tapping outside deselects: the edit ends.
    Tap({5, 5});
    EXPECT_FALSE(field_->isFocused());
    EXPECT_EQ(ended_, (std::vector<std::string>{"abcXdef"}));
    Frame();
    EXPECT_FALSE(caret->enabled()) << "no caret without focus";
}

TEST_F(InputFieldTest, PasswordsShowAsterisksAndANonInteractableFieldTakesNothing) {
    field_->model().SetContentType(ui::InputContentType::Password);
    field_->ActivateInputField();
    field_->ProcessText("s\xF0\x9F\x98\x80" "c");
    EXPECT_EQ(text_->text(), "***");
    EXPECT_EQ(field_->text(), "s\xF0\x9F\x98\x80" "c");
    // The caret after the pair (unit 3) is drawn after the second asterisk; a tap there puts it back.
    field_->model().SetCaret(3);
    Frame();
    const auto& stars = text_->cachedTextGenerator().characters();
    EXPECT_NEAR(field_->caretRect().x, stars[2].cursorPos.x, 0.01);
    Tap({CENTRE + stars[2].cursorPos.x, CENTRE});
    EXPECT_EQ(field_->model().caretPosition(), 3);
    field_->DeactivateInputField();
    field_->SetInteractable(false);
    field_->ActivateInputField();
    field_->ProcessText("more");
    EXPECT_FALSE(field_->isFocused());
    EXPECT_EQ(field_->text(), "s\xF0\x9F\x98\x80" "c");
    // Without a text component the field still edits.
    field_->SetInteractable(true);
    field_->SetTextComponent(nullptr);
    field_->SetTextWithoutNotify("quiet");
    EXPECT_EQ(field_->text(), "quiet");
    EXPECT_EQ(field_->caretRect().height, 0);
}

TEST_F(InputFieldTest, GoldenFocusedFieldWithItsCaret) {
    // A fresh atlas: the picture must not depend on which glyphs earlier tests placed.
    const auto font = texttest::LoadFont(texttest::DEJAVU_SANS);
    text_->SetFont(font);
    placeholder_->SetFont(font);
    placeholder_->SetText("Name");
    text_->SetColor({0.1f, 0.1f, 0.3f, 1});
    Tap({CENTRE, CENTRE});
    field_->ProcessText("Player 1");
    field_->ProcessKey(ui::InputField::Key::Left);
    field_->ProcessKey(ui::InputField::Key::Left, true);
    field_->ProcessKey(ui::InputField::Key::Left, true);
    Frame();
    ASSERT_NE(field_->selectionGraphic(), nullptr);
    EXPECT_TRUE(field_->selectionGraphic()->enabled());
    EXPECT_EQ(field_->model().selectedText(), "r ");
    const render::FrameBuffer& screen = render::Screen::buffer();
    EXPECT_EQ(rendertest::MatchGoldenIn("tests/platform/ui/golden/text", "input_field_caret", screen.width(), screen.height(), screen.color()), "");
}

}  // namespace
