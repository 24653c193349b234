// The content size fitter and the aspect ratio fitter, with sizes worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layout_fixture.h"
#include "platform/ui/aspect_ratio_fitter.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/layout_element_component.h"
#include "platform/ui/vertical_layout_group.h"

namespace {

using engine::RectNode;
using ui::AspectRatioFitter;
using ui::ContentSizeFitter;

class Fitters : public layouttest::LayoutTest {};

// The group and the fitter sit on the same object: the group works out the sizes its rows ask for,
// the fitter writes them to the list's own rect over the starting 10 x 10, and the rows are placed
// inside the result.
TEST_F(Fitters, ContentSizeFitterTakesTheGroupsPreferredOrMinSize) {
    RectNode& list = MakeRect("List", nullptr, {10, 10});
    auto* v = list.sceneObject().AddComponent<ui::VerticalLayoutGroup>();
    v->SetPadding({4, 4, 4, 4});
    v->SetSpacing(2);
    v->SetChildForceExpandHeight(false);
    const float widths[] = {50, 70, 30};
    for (float w : widths) {
        auto* e = MakeRect("Row", &list).sceneObject().AddComponent<ui::LayoutElement>();
        e->SetPreferredWidth(w);
        e->SetPreferredHeight(20);
        e->SetMinHeight(10);
    }
    auto* fit = list.sceneObject().AddComponent<ContentSizeFitter>();
    fit->SetHorizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fit->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    UiFrame();
    // Width 8 + max(50, 70, 30) = 78; height 8 + 3 x 20 + 2 x 2 = 72.
    EXPECT_FLOAT_EQ(list.size().x, 78);
    EXPECT_FLOAT_EQ(list.size().y, 72);
    // Third row: top is 4 + 2 x (20 + 2) = 48, and its preferred 30 is stretched to the inner
    // width 78 - 8 = 70.
    EXPECT_BOX(*list.GetChild(2)->sceneObject().rectNode(), 4, 48, 70, 20);

    fit->SetVerticalFit(ContentSizeFitter::FitMode::MinSize);
    UiFrame();
    EXPECT_FLOAT_EQ(list.size().y, 8 + 30 + 4);  // min heights 10 each
    // Must come before the width is written, since a PreferredSize fit would bring it back to 78.
    fit->SetHorizontalFit(ContentSizeFitter::FitMode::Unconstrained);
    list.sizeDelta.x = 500;  // left alone from now on
    UiFrame();
    EXPECT_FLOAT_EQ(list.size().x, 500);
}

// The ratio is width over height. The child has ownSize before the fitter runs, which matters in
// the two modes where one side controls the other; the last four fields are the expected box.
struct AspectCase {
    AspectRatioFitter::AspectMode mode;
    float ratio;
    engine::Vector2 ownSize;
    float left, top, width, height;  // in the 400 x 200 parent
};

TEST_F(Fitters, AspectRatioFitterModes) {
    using M = AspectRatioFitter::AspectMode;
    // Every result is centred, so left is (400 - width) / 2 and top is (200 - height) / 2,
    // negative where the child overhangs. In the last case 50 x 1.5 = 75 wide gives left 162.5 and
    // top 75.
    const AspectCase cases[] = {
        {M::FitInParent, 1, {10, 10}, 100, 0, 200, 200},       // height limits: 200 x 200, centred
        {M::FitInParent, 4, {10, 10}, 0, 50, 400, 100},        // width limits: 400 x 100
        {M::EnvelopeParent, 1, {10, 10}, 0, -100, 400, 400},   // covers: 400 x 400
        {M::EnvelopeParent, 4, {10, 10}, -200, 0, 800, 200},   // covers: 800 x 200
        {M::WidthControlsHeight, 2, {160, 10}, 120, 60, 160, 80},  // centred rect keeps its centre
        {M::HeightControlsWidth, 1.5f, {10, 50}, 162.5f, 75, 75, 50},
    };
    for (const AspectCase& c : cases) {
        // All cases share one check and one object name, so the trace is what tells a failing case
        // apart.
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " ratio " << c.ratio);
        RectNode& parent = MakeRect("Parent", nullptr, {400, 200});
        RectNode& child = MakeRect("Child", &parent, c.ownSize);
        auto* fit = child.sceneObject().AddComponent<AspectRatioFitter>();
        fit->SetAspectRatio(c.ratio);
        fit->SetAspectMode(c.mode);
        UiFrame();
        EXPECT_BOX(child, c.left, c.top, c.width, c.height);
        engine::DestroyImmediate(&parent.sceneObject());
    }
}

TEST_F(Fitters, AspectRatioFitterFollowsTheParentAndRefusesABadRatio) {
    RectNode& parent = MakeRect("Parent", nullptr, {400, 200});
    RectNode& child = MakeRect("Child", &parent, {10, 10});
    auto* fit = child.sceneObject().AddComponent<AspectRatioFitter>();
    fit->SetAspectMode(AspectRatioFitter::AspectMode::FitInParent);
    UiFrame();
    // No ratio was set: 200 x 200 in a 400 x 200 parent shows the fitter starts at 1.
    EXPECT_BOX(child, 100, 0, 200, 200);
    parent.sizeDelta = {100, 300};  // noticed by the fitter's per-frame check
    UiFrame();
    UiFrame();
    // Now the width limits: 100 x 100, with top (300 - 100) / 2 = 100.
    EXPECT_BOX(child, 0, 100, 100, 100);
    fit->SetAspectRatio(std::numeric_limits<float>::quiet_NaN());
    UiFrame();
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "unusable aspect ratio"));
    EXPECT_BOX(child, 0, 100, 100, 100);  // left as it was
    // Zero cannot turn a width into a height either, so the last good box has to survive this too.
    fit->SetAspectRatio(0);
    UiFrame();
    EXPECT_BOX(child, 0, 100, 100, 100);
}

}  // namespace
