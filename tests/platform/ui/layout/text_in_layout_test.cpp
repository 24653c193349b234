// Texts in a layout: a text's preferred height sizes its row, and changing the text lays the list
// out again (the text reports its change through the UI's layout-dirty hook).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "layout_fixture.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_utility.h"
#include "platform/ui/text.h"
#include "platform/ui/vertical_layout_group.h"

namespace {

class TextInLayout : public layouttest::LayoutTest {};

TEST_F(TextInLayout, ATextThatGrowsPushesTheNextRowDown) {
    std::string error;
    std::shared_ptr<ui::Font> font = ui::Font::LoadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &error);
    ASSERT_TRUE(font) << error;
    engine::RectNode& list = MakeRect("List", nullptr, {200, 400});
    auto* group = list.sceneObject().AddComponent<ui::VerticalLayoutGroup>();
    group->SetChildForceExpandHeight(false);
    engine::RectNode& first = MakeRect("First", &list);
    auto* text = first.sceneObject().AddComponent<ui::Text>();
    text->SetFont(font);
    text->SetFontSize(16);
    text->SetText("one line");
    engine::RectNode& second = MakeRect("Second", &list);
    auto* next = second.sceneObject().AddComponent<ui::Text>();
    next->SetFont(font);
    next->SetText("below");
    UiFrame();
    const float oneLine = first.size().y;
    EXPECT_GT(oneLine, 10);
    EXPECT_FLOAT_EQ(oneLine, ui::LayoutUtility::GetPreferredHeight(first));
    EXPECT_BOX(second, 0, oneLine, 200, second.size().y);

    text->SetText("one line\ntwo lines\nthree lines");
    UiFrame();
    EXPECT_GT(first.size().y, 2.5f * oneLine);
    EXPECT_BOX(second, 0, first.size().y, 200, second.size().y);
}

}  // namespace
