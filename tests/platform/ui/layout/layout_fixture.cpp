/*
 * Makes rect objects, runs frames that include the rebuild pass, and converts rectangles to
 * top-left coordinates for comparison with hand-worked numbers.
 */
#include "layout_fixture.h"

#include "platform/ui/canvas_update_registry.h"

namespace layouttest {

Box BoxOf(const engine::RectNode& child) {
    const engine::Rect r = child.rect();
    const engine::Vector3 p = child.localPosition();
    engine::Rect parent{};
    if (const engine::Node* n = child.parent(); n && n->IsRect()) parent = static_cast<const engine::RectNode*>(n)->rect();
    // Local y grows upwards, so top is the parent's upper edge less the child's: 100 - 40 = 60 for
    // a centred 80 in 200. Without a rect parent, the zero rect leaves the parent's origin as
    // reference.
    return {p.x + r.x - parent.x, (parent.y + parent.height) - (p.y + r.y + r.height), r.width, r.height};
}

engine::RectNode& LayoutTest::MakeRect(const std::string& name, engine::RectNode* parent, engine::Vector2 size) {
    engine::SceneObject::CreateOptions options;
    options.parent = parent;
    options.rect = true;
    engine::RectNode& r = *engine::SceneObject::Create(name, options)->rectNode();
    r.sizeDelta = size;
    return r;
}

void LayoutTest::UiFrame(float dt) {
    Frames(1, dt);
    ui::CanvasUpdateRegistry::PerformUpdate();
}

}  // namespace layouttest
