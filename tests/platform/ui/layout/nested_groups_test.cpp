// Nested vertical and horizontal groups with min, preferred and flexible sizes; every expected
// rectangle below was worked out by hand (the working is in the comments).
#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "platform/engine/resources.h"
#include "platform/ui/horizontal_layout_group.h"
#include "platform/ui/layout_element_component.h"
#include "platform/ui/layout_utility.h"
#include "platform/ui/vertical_layout_group.h"

namespace {

using engine::RectNode;
using ui::LayoutElement;

class NestedGroups : public layouttest::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        root = &MakeRect("Root", nullptr, {400, 300});
        auto* v = root->sceneObject().AddComponent<ui::VerticalLayoutGroup>();
        v->SetPadding({10, 10, 10, 10});
        v->SetSpacing(5);
        v->SetChildForceExpandHeight(false);
        header = &MakeRect("Header", root);
        Element(*header)->SetPreferredHeight(40);
        row = &MakeRect("Row", root);
        auto* h = row->sceneObject().AddComponent<ui::HorizontalLayoutGroup>();
        h->SetSpacing(10);
        h->SetChildForceExpandWidth(false);
        h->SetChildForceExpandHeight(false);
        a = &MakeRect("A", row);
        Element(*a)->SetMinWidth(50);
        Element(*a)->SetPreferredWidth(100);
        Element(*a)->SetFlexibleWidth(1);
        Element(*a)->SetPreferredHeight(30);
        b = &MakeRect("B", row);
        Element(*b)->SetPreferredWidth(80);
        Element(*b)->SetFlexibleWidth(2);
        Element(*b)->SetMinHeight(20);
        Element(*b)->SetPreferredHeight(50);
        c = &MakeRect("C", row);
        Element(*c)->SetPreferredWidth(60);
        body = &MakeRect("Body", root);
        Element(*body)->SetMinHeight(20);
        Element(*body)->SetFlexibleHeight(1);
    }
    static LayoutElement* Element(RectNode& r) {
        auto* e = r.sceneObject().GetComponent<LayoutElement>();
        return e ? e : r.sceneObject().AddComponent<LayoutElement>();
    }
    RectNode *root, *header, *row, *a, *b, *c, *body;
};

TEST_F(NestedGroups, SizesFlowUpAndRectanglesFlowDown) {
    UiFrame();
    // Row: min 50+10+0+10+0 = 70, preferred 100+10+80+10+60 = 260, flexible 1+2 = 3.
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetMinWidth(*row), 70);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(*row), 260);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetFlexibleWidth(*row), 3);
    // Row across: min max(0,20,0) = 20, preferred max(30,50,0) = 50.
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetMinHeight(*row), 20);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredHeight(*row), 50);
    // Root down its axis: padding 20 + 0+5+20+5+20 = 70 min; 20 + 40+5+50+5+20 = 140 preferred.
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetMinHeight(*root), 70);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredHeight(*root), 140);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(*root), 280);

    // Width: every child of the root is force-expanded to the inner 380, from x = 10.
    // Height: 300 - 140 = 160 spare, all of it to Body (the only flexible one): 20 + 160 = 180.
    EXPECT_BOX(*header, 10, 10, 380, 40);
    EXPECT_BOX(*row, 10, 55, 380, 50);
    EXPECT_BOX(*body, 10, 110, 380, 180);
    // Row: 380 - 260 = 120 spare over flexible 3 = 40 each: A 100+40, B 80+80, C 60.
    EXPECT_BOX(*a, 0, 0, 140, 30);
    EXPECT_BOX(*b, 150, 0, 160, 50);
    EXPECT_BOX(*c, 320, 0, 60, 0);
}

TEST_F(NestedGroups, BelowPreferredChildrenShareBetweenMinAndPreferred) {
    root->sizeDelta = {200, 300};
    UiFrame();
    // Row is 180 wide: (180 - 70) / (260 - 70) = 11/19 of the way from min to preferred.
    const float t = 11.f / 19.f;
    EXPECT_BOX(*row, 10, 55, 180, 50);
    EXPECT_BOX(*a, 0, 0, 50 + 50 * t, 30);
    EXPECT_BOX(*b, 50 + 50 * t + 10, 0, 80 * t, 50);
    EXPECT_BOX(*c, 50 + 130 * t + 20, 0, 60 * t, 0);
}

TEST_F(NestedGroups, AlignmentPlacesABlockWithoutFlexibleChildren) {
    auto* h = row->sceneObject().GetComponent<ui::HorizontalLayoutGroup>();
    Element(*a)->SetFlexibleWidth(-1);
    Element(*b)->SetFlexibleWidth(-1);
    h->SetChildAlignment(ui::TextAnchor::LowerRight);
    UiFrame();
    // 380 - 260 = 120 spare, no flexible child: the block moves right by all of it; across, each
    // child sits at the bottom of the 50 high row.
    EXPECT_BOX(*a, 120, 20, 100, 30);
    EXPECT_BOX(*b, 230, 0, 80, 50);
    EXPECT_BOX(*c, 320, 50, 60, 0);
    h->SetChildAlignment(ui::TextAnchor::MiddleCenter);
    UiFrame();
    EXPECT_BOX(*a, 60, 10, 100, 30);
}

TEST_F(NestedGroups, UncontrolledChildrenKeepTheirSizeAndReverseArrangement) {
    auto* h = row->sceneObject().GetComponent<ui::HorizontalLayoutGroup>();
    h->SetChildControlWidth(false);
    h->SetChildControlHeight(false);
    h->SetReverseArrangement(true);
    a->sizeDelta = {30, 10};
    b->sizeDelta = {40, 20};
    c->sizeDelta = {50, 30};
    UiFrame();
    // Sizes are the children's own (row preferred 30+40+50+20 = 140); laid out C, B, A.
    EXPECT_BOX(*c, 0, 0, 50, 30);
    EXPECT_BOX(*b, 60, 0, 40, 20);
    EXPECT_BOX(*a, 110, 0, 30, 10);
}

TEST_F(NestedGroups, ChildScaleCountsWhenAsked) {
    auto* h = row->sceneObject().GetComponent<ui::HorizontalLayoutGroup>();
    h->SetChildScaleWidth(true);
    a->SetLocalScale({2, 1, 1});
    Element(*a)->SetFlexibleWidth(-1);
    Element(*b)->SetFlexibleWidth(-1);
    UiFrame();
    // A takes 100 x 2: B starts at 200 + 10.
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(*row), 360);
    EXPECT_BOX(*b, 210, 0, 80, 50);
}

TEST_F(NestedGroups, AnInstantiatedCopyLaysOutLikeTheOriginal) {
    engine::InstantiateOptions options;
    options.parent = root;
    engine::SceneObject* copy = engine::Resources::Instantiate(row->sceneObject(), options);
    ASSERT_NE(copy, nullptr);
    UiFrame();
    // Root now holds Header, Row, Body, Row copy: 20 + 40 + 50 + 20 + 50 + 3 x 5 = 195 preferred,
    // so Body grows by 300 - 195 = 105 and the copy follows it.
    EXPECT_BOX(*body, 10, 110, 380, 20 + 105);
    EXPECT_BOX(*copy->rectNode(), 10, 110 + 125 + 5, 380, 50);
    EXPECT_BOX(*copy->node().GetChild(1)->sceneObject().rectNode(), 150, 0, 160, 50);
}

}  // namespace
