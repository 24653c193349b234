/*
 * Adds one clickable rectangle under the given canvas; the object carries the geometry and colour,
 * and the click count lives inside the listener itself.
 */
#include "demo_button.h"

#include <string>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic_raycaster.h"
#include "platform/ui/image.h"

void AddDemoButton(engine::SceneObject& canvas) {
    canvas.AddComponent<ui::GraphicRaycaster>();
    engine::SceneObject* object = engine::SceneObject::Create("Button", {.parent = &canvas.node(), .rect = true});
    object->rectNode()->sizeDelta = {240, 72};
    object->rectNode()->SetAnchoredPosition({0, -120});
    object->AddComponent<ui::Image>()->SetColor({0.35f, 0.55f, 0.95f, 1});
    auto* button = object->AddComponent<ui::Button>();
    // The lambda is mutable to keep its count; it increments before formatting, so the first press
    // logs 1.
    button->onClick.AddListener([clicks = 0]() mutable { engine::Log::Info("[Demo] button clicked " + std::to_string(++clicks)); });
}
