// A fresh engine per test, rect objects made in one line, and frames that end with the UI's
// rebuild pass, as a frame of the client does.
#pragma once

#include <string>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "support/engine_fixture.h"

namespace layouttest {

// A child's place in its parent, measured from the parent's top left: what a layout sets.
struct Box {
    float left = 0, top = 0, width = 0, height = 0;
};
Box BoxOf(const engine::RectNode& child);

class LayoutTest : public testsupport::EngineTest {
protected:
    // A rect object of `size`, pivot and anchors in the middle, at the parent's centre (or at the
    // origin for a root).
    engine::RectNode& MakeRect(const std::string& name, engine::RectNode* parent, engine::Vector2 size = {100, 100});
    // One frame of dt followed by the UI's rebuild pass.
    void UiFrame(float dt = 1.0f / 60.0f);
};

}  // namespace layouttest

#define EXPECT_BOX(node, l, t, w, h)                                  \
    do {                                                              \
        const ::layouttest::Box b_ = ::layouttest::BoxOf(node);       \
        EXPECT_NEAR(b_.left, (l), 1e-3) << (node).sceneObject().name();   \
        EXPECT_NEAR(b_.top, (t), 1e-3) << (node).sceneObject().name();    \
        EXPECT_NEAR(b_.width, (w), 1e-3) << (node).sceneObject().name();  \
        EXPECT_NEAR(b_.height, (h), 1e-3) << (node).sceneObject().name(); \
    } while (0)
