// Reading the layout sizes of a rectangle, and placing a rectangle inside its parent.
//
// A rectangle's min, preferred and flexible sizes come from the layout elements on its object:
// among the enabled ones, the highest layoutPriority with a value of 0 or more wins, and equal
// priorities give the largest value. Unset (negative) and NaN values are skipped; a NaN is logged.
// Without any value the size is 0. The preferred size is never below the min size. Main thread.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/layout_roles.h"

namespace ui {

inline float& AxisRef(engine::Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
inline float AxisOf(engine::Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
// Equal, with NaN equal to NaN (so a broken size does not look changed every frame).
inline bool SameSize(engine::Vector2 a, engine::Vector2 b) {
    auto same = [](float x, float y) { return x == y || (x != x && y != y); };
    return same(a.x, b.x) && same(a.y, b.y);
}

// Calls f(component) for every live component of `object` that plays the layout role T and,
// when it is a behaviour, is enabled. Allocates nothing once the component types are known.
template <class T, class F>
void ForEachEnabled(const engine::SceneObject& object, F&& f) {
    for (const auto& c : object.components()) {
        const LayoutRoles roles = LayoutRolesOf(*c);
        if (LayoutRoleOffset<T>(roles) == LayoutRoles::kNone || !c->IsAlive()) continue;
        if (roles.behaviour && !static_cast<const engine::Behaviour*>(c.get())->enabled()) continue;
        f(*AsLayoutRole<T>(*c, roles));
    }
}

template <class T>
bool HasEnabled(const engine::SceneObject& object) {
    bool found = false;
    ForEachEnabled<T>(object, [&](T&) { found = true; });
    return found;
}

class LayoutUtility {
public:
    using Property = float (*)(ILayoutElement&);

    static float GetMinSize(const engine::RectNode& rect, int axis);
    static float GetPreferredSize(const engine::RectNode& rect, int axis);
    static float GetFlexibleSize(const engine::RectNode& rect, int axis);
    static float GetMinWidth(const engine::RectNode& rect) { return GetMinSize(rect, 0); }
    static float GetPreferredWidth(const engine::RectNode& rect) { return GetPreferredSize(rect, 0); }
    static float GetFlexibleWidth(const engine::RectNode& rect) { return GetFlexibleSize(rect, 0); }
    static float GetMinHeight(const engine::RectNode& rect) { return GetMinSize(rect, 1); }
    static float GetPreferredHeight(const engine::RectNode& rect) { return GetPreferredSize(rect, 1); }
    static float GetFlexibleHeight(const engine::RectNode& rect) { return GetFlexibleSize(rect, 1); }

    // The winning value of `property` among the rectangle's layout elements, or `defaultValue`;
    // `source` (when given) receives the element it came from, or null.
    static float GetLayoutProperty(const engine::RectNode& rect, Property property, float defaultValue,
                                   ILayoutElement** source = nullptr);
};

// Placing children. Insets are measured from the parent's left edge (axis 0) or top edge
// (axis 1); the child is anchored at the parent's top left so the placement survives a resize of
// the parent along the other axis. `scale` is the child's own scale along the axis when the
// group honours it (the space taken is size x scale). Non-finite values are logged and ignored.
void SetInsetAndSizeFromParentEdge(engine::RectNode& child, int axis, float inset, float size, float scale = 1);
// Also anchors the child's axis at the parent's top left.
void SetInsetFromParentEdge(engine::RectNode& child, int axis, float inset, float scale = 1);
// The child's size inside a parent of `parentSize` (what child.size() gives, without walking up).
engine::Vector2 SizeInParent(const engine::RectNode& child, engine::Vector2 parentSize);

}  // namespace ui
