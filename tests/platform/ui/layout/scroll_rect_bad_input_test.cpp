// A scroll view given broken input: NaN sizes and positions, a view of no size, a content
// destroyed in the middle of a drag. Each is logged and nothing crashes or turns into NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine/engine.h"
#include "scroll_fixture.h"

namespace {

using layouttest::ScrollTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(ScrollTest, ContentDestroyedMidDragIsLoggedAndTheViewGoesStill) {
    BeginDrag({0, 0});
    DragTo({0, 30});
    UiFrame();
    engine::DestroyImmediate(&content->sceneObject());
    DragTo({0, 60});
    UiFrame();
    EndDrag();
    UiFrame();
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "content destroyed during a drag"));
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 1u);  // once, not every frame
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_EQ(scroll->content(), nullptr);
    scroll->SetVerticalNormalizedPosition(0.5f);  // nothing to move: no crash
    pointer.scrollDelta = {0, 1};
    scroll->OnScroll(pointer);
    EXPECT_EQ(scroll->normalizedPosition().y, 0);
}

TEST_F(ScrollTest, ZeroSizedViewportIsLoggedAndDragsStayFinite) {
    viewport->sizeDelta = {0, 0};
    UiFrame();
    BeginDrag({0, 0});
    DragTo({0, -80});  // elastic pull against a view of no size
    UiFrame();
    EndDrag();
    for (int i = 0; i < 30; ++i) UiFrame();
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "viewport has no size"));
    EXPECT_TRUE(std::isfinite(ContentY()));
    EXPECT_TRUE(std::isfinite(scroll->velocity().y));
    EXPECT_TRUE(std::isfinite(scroll->verticalNormalizedPosition()));
    EXPECT_EQ(ui::ScrollRect::RubberDelta(50, 0), 0);
}

TEST_F(ScrollTest, NaNSizesAndPositionsAreRefused) {
    content->sizeDelta = {200, kNaN};
    UiFrame();
    Drag({0, 0}, {{0, 40}});
    for (int i = 0; i < 10; ++i) UiFrame();
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "content has a non-finite size"));
    EXPECT_TRUE(std::isfinite(ContentY()));
    EXPECT_TRUE(std::isfinite(scroll->verticalNormalizedPosition()));
    EXPECT_TRUE(std::isfinite(scroll->velocity().y));

    content->sizeDelta = {200, 1000};
    UiFrame();
    const float before = ContentY();
    scroll->SetVerticalNormalizedPosition(kNaN);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "non-finite normalized position"));
    EXPECT_FLOAT_EQ(ContentY(), before);
    pointer = {};
    pointer.position = {kNaN, kNaN};
    scroll->OnBeginDrag(pointer);  // a broken pointer position starts no drag
    EXPECT_FALSE(scroll->isDragging());
    pointer.position = {0, 0};
    pointer.scrollDelta = {kNaN, 1};
    scroll->OnScroll(pointer);
    EXPECT_FLOAT_EQ(ContentY(), before);
}

}  // namespace
