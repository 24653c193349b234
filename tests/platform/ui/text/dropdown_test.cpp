// The dropdown on a canvas, driven by real touches: a tap opens the list, a tap on an item chooses
// it and closes the list, the caption follows.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/node.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "platform/ui/events/event_fixture.h"
#include "text_fixture.h"

namespace {

class DropdownTest : public uitest::EventFixture {};

TEST_F(DropdownTest, ATapOpensTheListAndATapOnAnItemChoosesIt) {
    TEXTTEST_REQUIRE_FONTS();
    ui::Canvas* canvas = MakeCanvas();
    engine::SceneObject* object = MakeRect("Dropdown", &canvas->sceneObject(), {200, 30}, {0, 100});
    object->AddComponent<ui::Image>();
    auto* caption = MakeRect("Label", object, {200, 30})->AddComponent<ui::Text>();
    caption->SetFont(texttest::LatinWithCjkFallback());
    caption->SetRaycastTarget(false);
    auto* dropdown = object->AddComponent<ui::Dropdown>();
    dropdown->SetCaptionText(caption);
    dropdown->AddOptions({"Easy", "Normal", "Hard"});
    std::vector<int> told;
    dropdown->AddValueChangedListener([&](int v) { told.push_back(v); });
    Frame();
    const float cx = kScreen / 2.0f, cy = kScreen / 2.0f + 100;
    Tap({cx, cy});
    ASSERT_TRUE(dropdown->isExpanded());
    ASSERT_EQ(dropdown->list()->node().ChildCount(), 3);
    Frame();
    // The list hangs below: items of 30 from the dropdown's bottom edge down.
    Tap({cx, cy - 15 - 30 * 2 - 15});  // "Hard"
    EXPECT_EQ(told, (std::vector<int>{2}));
    EXPECT_EQ(caption->text(), "Hard");
    EXPECT_FALSE(dropdown->isExpanded());
    Frame();
    Tap({cx, cy});
    Tap({cx, cy});  // a second tap closes it again
    EXPECT_FALSE(dropdown->isExpanded());
    dropdown->SetInteractable(false);
    Tap({cx, cy});
    EXPECT_FALSE(dropdown->isExpanded());
}

}  // namespace
