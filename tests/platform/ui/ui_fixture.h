// A fresh engine per test with a screen, and builders for UI trees: a canvas and rect-node
// objects with graphics below it.
#pragma once

#include <string>

#include "platform/engine/scene_object.h"
#include "support/engine_fixture.h"

namespace ui {
class Canvas;
}

namespace uitest {

class UiTest : public testsupport::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A root overlay canvas sized to the screen.
    ui::Canvas* MakeCanvas(const std::string& name = "Canvas");
    // A rect-node object below `parent` with the given size and anchored position.
    engine::SceneObject* MakeRect(const std::string& name, engine::SceneObject* parent, engine::Vector2 size,
                                  engine::Vector2 position = {});
};

}  // namespace uitest
