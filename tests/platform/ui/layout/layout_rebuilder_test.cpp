// The rebuilder: a rebuild follows adding, disabling and deactivating children; a steady frame
// rebuilds nothing; marking many children queues their root once; immediate rebuilds.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "layout_fixture.h"
#include "platform/engine/engine.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/layout_element_component.h"
#include "platform/ui/layout_rebuilder.h"
#include "platform/ui/layout_utility.h"
#include "platform/ui/vertical_layout_group.h"

namespace {

using engine::RectNode;
using ui::LayoutRebuilder;

class Rebuilds : public layouttest::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        list = &MakeRect("List", nullptr, {100, 400});
        group = list->sceneObject().AddComponent<ui::VerticalLayoutGroup>();
        group->SetChildForceExpandHeight(false);
        group->SetSpacing(10);
        for (int i = 0; i < 3; ++i) rows.push_back(&AddRow(30));
    }
    RectNode& AddRow(float height) {
        RectNode& r = MakeRect("Row" + std::to_string(rows.size()), list);
        r.sceneObject().AddComponent<ui::LayoutElement>()->SetPreferredHeight(height);
        return r;
    }
    RectNode* list = nullptr;
    ui::VerticalLayoutGroup* group = nullptr;
    std::vector<RectNode*> rows;
};

TEST_F(Rebuilds, AddedDisabledAndDeactivatedChildrenReflow) {
    UiFrame();
    EXPECT_BOX(*rows[2], 0, 80, 100, 30);

    rows.push_back(&AddRow(50));
    UiFrame();
    EXPECT_BOX(*rows[3], 0, 120, 100, 50);

    rows[1]->sceneObject().SetActive(false);  // left out of the layout
    UiFrame();
    EXPECT_BOX(*rows[2], 0, 40, 100, 30);
    EXPECT_BOX(*rows[3], 0, 80, 100, 50);

    rows[1]->sceneObject().SetActive(true);
    rows[2]->sceneObject().GetComponent<ui::LayoutElement>()->SetEnabled(false);  // its sizes no longer count
    UiFrame();
    EXPECT_BOX(*rows[2], 0, 80, 100, 0);
    EXPECT_BOX(*rows[3], 0, 90, 100, 50);

    rows[3]->sceneObject().GetComponent<ui::LayoutElement>()->SetIgnoreLayout(true);
    const layouttest::Box before = layouttest::BoxOf(*rows[3]);
    UiFrame();
    EXPECT_FLOAT_EQ(layouttest::BoxOf(*rows[3]).top, before.top);  // no longer placed
    EXPECT_EQ(group->rectChildren().size(), 3u);

    engine::DestroyImmediate(&rows[0]->sceneObject());
    UiFrame();
    EXPECT_BOX(*rows[1], 0, 0, 100, 30);
}

TEST_F(Rebuilds, ASteadyFrameRebuildsNothingAndOneRootIsQueuedOnce) {
    UiFrame();
    UiFrame();
    const auto before = LayoutRebuilder::countersForTests();
    UiFrame();
    EXPECT_EQ(LayoutRebuilder::countersForTests().rebuilds, before.rebuilds);

    for (RectNode* r : rows) r->sceneObject().GetComponent<ui::LayoutElement>()->SetPreferredHeight(20);
    UiFrame();
    EXPECT_EQ(LayoutRebuilder::countersForTests().rebuilds, before.rebuilds + 1);
    EXPECT_BOX(*rows[2], 0, 60, 100, 20);
}

// An element whose size changes without a setter of ours, as a text's does when its string changes.
class GrowingElement : public engine::Behaviour, public ui::ILayoutElement {
public:
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return -1; }
    float preferredWidth() const override { return -1; }
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return -1; }
    float preferredHeight() const override { return height; }
    float flexibleHeight() const override { return -1; }
    int layoutPriority() const override { return 2; }
    float height = 30;
};

TEST_F(Rebuilds, TheCoresLayoutDirtyHookQueuesTheRoot) {
    auto* grow = rows[0]->sceneObject().AddComponent<GrowingElement>();
    UiFrame();
    grow->height = 70;
    UiFrame();
    EXPECT_BOX(*rows[1], 0, 40, 100, 30);  // nobody said anything: unchanged
    ui::MarkLayoutDirty(*rows[0]);          // what a graphic or a text calls
    UiFrame();
    EXPECT_BOX(*rows[1], 0, 80, 100, 30);
}

TEST_F(Rebuilds, ForceRebuildImmediateAndNestedRoot) {
    RectNode& outer = MakeRect("Outer", nullptr, {300, 300});
    outer.sceneObject().AddComponent<ui::VerticalLayoutGroup>();
    list->SetParent(&outer, false);
    auto* fit = list->sceneObject().AddComponent<ui::ContentSizeFitter>();
    fit->SetVerticalFit(ui::ContentSizeFitter::FitMode::PreferredSize);
    LayoutRebuilder::ForceRebuildLayoutImmediate(&outer);
    // Outer gives List its preferred height 3 x 30 + 2 x 10 = 110 (the group controls it).
    EXPECT_FLOAT_EQ(list->size().y, 110);
    EXPECT_BOX(*rows[2], 0, 80, 300, 30);
    LayoutRebuilder::ForceRebuildLayoutImmediate(nullptr);  // nothing, no crash
}

TEST_F(Rebuilds, NaNSizesAreLoggedAndDoNotSpread) {
    rows[0]->sceneObject().GetComponent<ui::LayoutElement>()->SetPreferredHeight(std::numeric_limits<float>::quiet_NaN());
    UiFrame();
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "NaN layout size"));
    EXPECT_BOX(*rows[0], 0, 0, 100, 0);  // the NaN is ignored: no size set
    EXPECT_BOX(*rows[1], 0, 10, 100, 30);

    list->sizeDelta.x = std::numeric_limits<float>::quiet_NaN();  // the group's own size is broken
    UiFrame();
    UiFrame();
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "non-finite placement"));
    EXPECT_FLOAT_EQ(rows[1]->size().y, 30);  // the other axis still laid out
    const auto before = LayoutRebuilder::countersForTests();
    UiFrame();  // a NaN size does not look changed every frame
    EXPECT_EQ(LayoutRebuilder::countersForTests().rebuilds, before.rebuilds);
}

}  // namespace
