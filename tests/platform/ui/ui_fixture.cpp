/*
 * Gives each UI test an empty update registry and a 64 x 64 screen, and builds canvases and rect
 * objects in the scene.
 */
#include "ui_fixture.h"

#include "platform/engine/device.h"
#include "platform/engine/node.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"

namespace uitest {

void UiTest::SetUp() {
    testsupport::EngineTest::SetUp();
    ui::CanvasUpdateRegistry::ResetForTests();
    engine::Device::SetScreenSize(64, 64);
}

void UiTest::TearDown() {
    // The registry is cleared after the engine's teardown, so anything objects leave in it on
    // their way out is dropped too.
    testsupport::EngineTest::TearDown();
    ui::CanvasUpdateRegistry::ResetForTests();
    engine::Device::ResetForTests();
}

ui::Canvas* UiTest::MakeCanvas(const std::string& name) {
    auto* o = engine::SceneObject::Create(name, {.rect = true});
    return o->AddComponent<ui::Canvas>();
}

engine::SceneObject* UiTest::MakeRect(const std::string& name, engine::SceneObject* parent, engine::Vector2 size,
                                      engine::Vector2 position) {
    // Without a parent the object becomes a root of the scene.
    auto* o = engine::SceneObject::Create(name, {.parent = parent ? &parent->node() : nullptr, .rect = true});
    o->rectNode()->sizeDelta = size;
    o->rectNode()->SetAnchoredPosition(position);
    return o;
}

}  // namespace uitest
