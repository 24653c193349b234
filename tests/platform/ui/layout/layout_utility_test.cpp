// Which layout element wins: priority, equal priorities, unset values, disabled elements.
#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "platform/ui/layout_element_component.h"
#include "platform/ui/layout_utility.h"

namespace {

// A second element on the same object, reporting fixed values (as an image or a text would).
class FixedElement : public engine::Behaviour, public ui::ILayoutElement {
public:
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return min; }
    float preferredWidth() const override { return preferred; }
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return -1; }
    float preferredHeight() const override { return -1; }
    float flexibleHeight() const override { return -1; }
    int layoutPriority() const override { return priority; }
    float min = -1, preferred = 80;
    int priority = 0;
};

class Priority : public layouttest::LayoutTest {};

TEST_F(Priority, HighestPriorityWinsEqualPrioritiesTakeTheLargest) {
    engine::RectNode& r = MakeRect("Item", nullptr);
    auto* fixed = r.sceneObject().AddComponent<FixedElement>();
    auto* element = r.sceneObject().AddComponent<ui::LayoutElement>();
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(r), 80);  // the LayoutElement's is unset
    element->SetPreferredWidth(50);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(r), 50);  // priority 1 over 0
    fixed->priority = 2;
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(r), 80);
    fixed->priority = 1;
    element->SetPreferredWidth(90);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(r), 90);  // equal: the larger
    element->SetMinWidth(120);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(r), 120);  // never below min
    element->SetEnabled(false);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(r), 80);
    ui::ILayoutElement* source = nullptr;
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetLayoutProperty(r, [](ui::ILayoutElement& e) { return e.minWidth(); }, 7, &source), 7);
    EXPECT_EQ(source, nullptr);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetFlexibleWidth(r), 0);
}

}  // namespace
