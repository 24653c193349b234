// Scrolling driven by pointer gestures on the manual clock: elastic overshoot, inertia, clamping,
// the wheel, normalized positions and the value-changed event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/device.h"
#include "platform/render/camera.h"
#include "platform/render/render_texture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/layout_element_component.h"
#include "platform/ui/vertical_layout_group.h"
#include "scroll_fixture.h"

namespace {

using layouttest::ScrollTest;
using ui::ScrollRect;

TEST_F(ScrollTest, ElasticOvershootComesBack) {
    // Pull the top edge 100 down: the content follows with resistance,
    // 150 - 300 x (1 - 1 / (1 + 100 x 0.55 / 300)) = 103.52.
    BeginDrag({0, 0});
    DragTo({0, -100});
    const float expected = 150 - 300 * (1 - 1 / (1 + 100 * 0.55f / 300));
    EXPECT_NEAR(ContentY(), expected, 1e-3);
    UiFrame();
    EXPECT_NEAR(ContentY(), expected, 1e-3);  // held: no spring while dragging
    EndDrag();
    // The pull's own speed carries it a little further down first, then it springs back without
    // passing the edge.
    float lowest = ContentY();
    for (int i = 0; i < 60; ++i) {
        UiFrame();
        EXPECT_LE(ContentY(), 150 + 1e-3) << "frame " << i;
        lowest = std::min(lowest, ContentY());
    }
    EXPECT_GT(lowest, 50);
    EXPECT_NEAR(ContentY(), 150, 0.05);
    EXPECT_EQ(scroll->velocity().y, 0);
}

TEST_F(ScrollTest, InertiaCarriesOnAndStops) {
    scroll->SetNormalizedPosition({0, 0.5f});  // y = 500
    ASSERT_NEAR(ContentY(), 500, 1e-3);
    Drag({0, 0}, {{0, 5}, {0, 10}, {0, 15}, {0, 20}, {0, 25}});  // 300 units/s upward
    const float released = ContentY();
    EXPECT_NEAR(released, 525, 1e-3);
    EXPECT_GT(scroll->velocity().y, 100);
    float lastSpeed = scroll->velocity().y;
    int frames = 0;
    while (scroll->velocity().y != 0 && frames < 600) {
        UiFrame();
        ++frames;
        EXPECT_LE(scroll->velocity().y, lastSpeed);
        lastSpeed = scroll->velocity().y;
    }
    EXPECT_LT(frames, 600) << "inertia never stopped";
    EXPECT_GT(ContentY(), released + 20);
    const float stopped = ContentY();
    for (int i = 0; i < 30; ++i) UiFrame();
    EXPECT_FLOAT_EQ(ContentY(), stopped);

    // Without inertia the content stops where it is released.
    scroll->SetInertia(false);
    Drag({0, 0}, {{0, 10}, {0, 20}});
    const float here = ContentY();
    for (int i = 0; i < 10; ++i) UiFrame();
    EXPECT_FLOAT_EQ(ContentY(), here);
}

TEST_F(ScrollTest, DecelerationRateIsTheShareKeptPerSecond) {
    scroll->SetNormalizedPosition({0, 0.5f});
    scroll->SetVelocity({0, 400});
    for (int i = 0; i < 60; ++i) UiFrame();
    EXPECT_NEAR(scroll->velocity().y, 400 * 0.135f, 0.5);
}

TEST_F(ScrollTest, ClampedNeverLeavesItsBounds) {
    scroll->SetMovementType(ScrollRect::MovementType::Clamped);
    BeginDrag({0, 0});
    for (int i = 1; i <= 10; ++i) {
        DragTo({0, -20.f * i});  // pulling down past the top
        UiFrame();
        EXPECT_FLOAT_EQ(ContentY(), 150);
    }
    EndDrag();
    // A hard flick upward: inertia runs into the bottom edge and stops there.
    Drag({0, 0}, {{0, 100}, {0, 200}, {0, 300}, {0, 400}});
    for (int i = 0; i < 300; ++i) {
        UiFrame();
        ASSERT_LE(ContentY(), 850 + 1e-3) << "frame " << i;
        ASSERT_GE(ContentY(), 150 - 1e-3) << "frame " << i;
    }
    EXPECT_NEAR(ContentY(), 850, 1e-3);
    // The wheel is clamped too.
    pointer.scrollDelta = {0, -50};
    scroll->OnScroll(pointer);
    EXPECT_NEAR(ContentY(), 850, 1e-3);
}

TEST_F(ScrollTest, UnrestrictedGoesAnywhere) {
    scroll->SetMovementType(ScrollRect::MovementType::Unrestricted);
    scroll->SetInertia(false);
    Drag({0, 0}, {{0, -300}});
    for (int i = 0; i < 30; ++i) UiFrame();
    EXPECT_NEAR(ContentY(), -150, 1e-3);
}

TEST_F(ScrollTest, NormalizedPositionRoundTrips) {
    struct Case {
        float normalized, contentY;  // 1 is the top (y 150), 0 the bottom (y 850)
    };
    const Case cases[] = {{0, 850}, {0.25f, 675}, {1, 150}, {0.5f, 500}, {0.9f, 220}};
    std::vector<engine::Vector2> seen;
    scroll->onValueChanged.AddListener([&](engine::Vector2 v) { seen.push_back(v); });
    for (const Case& c : cases) {
        scroll->SetVerticalNormalizedPosition(c.normalized);
        EXPECT_NEAR(ContentY(), c.contentY, 1e-3);
        EXPECT_NEAR(scroll->verticalNormalizedPosition(), c.normalized, 1e-5);
        UiFrame();
        ASSERT_FALSE(seen.empty());
        EXPECT_NEAR(seen.back().y, c.normalized, 1e-5);
    }
    const std::size_t raised = seen.size();
    UiFrame();
    EXPECT_EQ(seen.size(), raised);  // nothing moved: no event

    // Horizontal too, on a wide content: 0 is the left edge, 1 the right.
    content->sizeDelta = {600, 1000};
    scroll->SetHorizontal(true);
    scroll->SetHorizontalNormalizedPosition(0);
    EXPECT_NEAR(content->anchoredPosition().x, 200, 1e-3);
    scroll->SetHorizontalNormalizedPosition(1);
    EXPECT_NEAR(content->anchoredPosition().x, -200, 1e-3);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 1, 1e-5);
}

TEST_F(ScrollTest, WheelMovesBySensitivityAlongTheOnlyAxis) {
    scroll->SetNormalizedPosition({0, 0.5f});
    scroll->SetScrollSensitivity(10);
    pointer.scrollDelta = {0, 1};  // wheel up: the content moves down, showing what is above
    scroll->OnScroll(pointer);
    EXPECT_NEAR(ContentY(), 490, 1e-3);
    pointer.scrollDelta = {-3, 0};  // a sideways wheel on a vertical-only view scrolls it vertically
    scroll->OnScroll(pointer);
    EXPECT_NEAR(ContentY(), 460, 1e-3);
}

TEST_F(ScrollTest, ADragHandedOnMidGestureStartsWhereThePointerIs) {
    // A child took the press at (0, 0) and hands the gesture on once the finger is at (0, 25):
    // the view starts from there, so the content does not jump by the first 25 units.
    scroll->SetNormalizedPosition({0, 0.5f});
    pointer = {};
    pointer.pressPosition = {0, 0};
    pointer.position = {0, 25};
    scroll->OnBeginDrag(pointer);
    EXPECT_NEAR(ContentY(), 500, 1e-3);
    DragTo({0, 40});
    EXPECT_NEAR(ContentY(), 515, 1e-3);
    pointer.button = engine::PointerButton::Right;  // other buttons do not drag
    DragTo({0, 80});
    EXPECT_NEAR(ContentY(), 515, 1e-3);
}

}  // namespace

namespace {

// On a canvas scaled by 2 a drag of 100 screen pixels moves the content by 50 canvas units.
class ScaledCanvasScroll : public layouttest::LayoutTest {
protected:
    void TearDown() override {
        LayoutTest::TearDown();
        engine::Device::ResetForTests();
    }
};

TEST_F(ScaledCanvasScroll, ScreenPixelsBecomeCanvasUnits) {
    engine::Device::SetScreenSize(200, 300);
    engine::RectNode& root = MakeRect("Canvas", nullptr);
    root.sceneObject().AddComponent<ui::Canvas>()->SetScaleFactor(2);
    engine::RectNode& view = MakeRect("Scroll", &root, {100, 150});
    engine::RectNode& content = MakeRect("Content", &view, {100, 1000});
    content.pivot = {0.5f, 1};
    content.SetAnchoredPosition({0, 75});
    auto* scroll = view.sceneObject().AddComponent<ui::ScrollRect>();
    scroll->SetContent(&content);
    scroll->SetHorizontal(false);
    scroll->SetInertia(false);
    UiFrame();
    ui::PointerEventData e;
    e.position = {100, 150};  // the screen's centre: the canvas's
    scroll->OnBeginDrag(e);
    e.position = {100, 250};
    scroll->OnDrag(e);
    scroll->OnEndDrag(e);
    EXPECT_NEAR(content.anchoredPosition().y, 75 + 50, 1e-3);
}

}  // namespace

namespace {

// The horizontal axis: a 600-wide strip in the 200-wide view, left edge at the view's (x = -100
// with the pivot on the left); fully right it is at x = -500.
class HorizontalScroll : public layouttest::ScrollTest {
protected:
    void SetUp() override {
        ScrollTest::SetUp();
        content->sizeDelta = {600, 300};
        content->pivot = {0, 0.5f};
        content->SetAnchoredPosition({-100, 0});
        scroll->SetHorizontal(true);
        scroll->SetVertical(false);
        UiFrame();
    }
    float X() const { return content->anchoredPosition().x; }
};

TEST_F(HorizontalScroll, ClampedAndElasticOnX) {
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0, 1e-5);
    scroll->SetMovementType(ui::ScrollRect::MovementType::Clamped);
    Drag({0, 0}, {{40, 0}, {80, 0}});  // right, past the left edge
    EXPECT_FLOAT_EQ(X(), -100);
    Drag({0, 0}, {{-200, 0}, {-500, 0}});  // far left, past the right edge
    for (int i = 0; i < 60; ++i) UiFrame();
    EXPECT_NEAR(X(), -500, 1e-3);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 1, 1e-5);

    scroll->SetMovementType(ui::ScrollRect::MovementType::Elastic);
    BeginDrag({0, 0});
    DragTo({-100, 0});  // 100 past the right edge, with resistance
    EXPECT_NEAR(X(), -500 - 200 * (1 - 1 / (1 + 100 * 0.55f / 200)), 1e-3);  // -543.14
    EndDrag();
    for (int i = 0; i < 90; ++i) UiFrame();
    EXPECT_NEAR(X(), -500, 0.05);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);  // the other axis never moves
}

// On a canvas seen through a camera (64 x 64 target showing 32 world units; the canvas 64 x 64
// units of half a world unit), screen points go through the camera's ray: 20 pixels of drag move
// the content 20 canvas units (read as world points they would move it 40).
TEST_F(ScaledCanvasScroll, ThroughTheCanvasCamera) {
    auto target = render::RenderTexture::Create(64, 64);
    auto* cam = engine::SceneObject::Create("Camera")->AddComponent<render::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 16;
    cam->SetTargetTexture(target);
    engine::RectNode& root = MakeRect("Canvas", nullptr);
    auto* canvas = root.sceneObject().AddComponent<ui::Canvas>();
    canvas->SetRenderMode(ui::RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(cam);
    canvas->SetPlaneDistance(10);
    engine::RectNode& view = MakeRect("Scroll", &root, {64, 64});
    engine::RectNode& content = MakeRect("Content", &view, {64, 400});
    content.pivot = {0.5f, 1};
    content.SetAnchoredPosition({0, 32});
    auto* scroll = view.sceneObject().AddComponent<ui::ScrollRect>();
    scroll->SetContent(&content);
    scroll->SetHorizontal(false);
    scroll->SetInertia(false);
    UiFrame();
    ui::PointerEventData e;
    e.position = {32, 20};
    scroll->OnBeginDrag(e);
    e.position = {32, 40};
    scroll->OnDrag(e);
    scroll->OnEndDrag(e);
    EXPECT_NEAR(content.anchoredPosition().y, 32 + 20, 1e-3);
}

}  // namespace

namespace {

class FillAndScroll : public layouttest::LayoutTest {};

// A script fills a fitted list and scrolls it to the bottom in the same frame: the view lays out
// first, so the bottom is the filled list's bottom.
TEST_F(FillAndScroll, TheFirstPositionSetLaysOutFirst) {
    engine::RectNode& view = MakeRect("Scroll", nullptr, {200, 300});
    engine::RectNode& content = MakeRect("Content", &view, {200, 10});
    content.pivot = {0.5f, 1};
    content.SetAnchoredPosition({0, 150});
    content.sceneObject().AddComponent<ui::VerticalLayoutGroup>()->SetChildForceExpandHeight(false);
    content.sceneObject().AddComponent<ui::ContentSizeFitter>()->SetVerticalFit(ui::ContentSizeFitter::FitMode::PreferredSize);
    for (int i = 0; i < 25; ++i) MakeRect("Row", &content).sceneObject().AddComponent<ui::LayoutElement>()->SetPreferredHeight(40);
    auto* scroll = view.sceneObject().AddComponent<ui::ScrollRect>();
    scroll->SetContent(&content);
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(content.size().y, 1000);
    EXPECT_NEAR(content.anchoredPosition().y, 150 + 1000 - 300, 1e-3);
}

}  // namespace
