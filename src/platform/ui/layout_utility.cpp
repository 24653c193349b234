/*
 * Picks one size out of the layout elements on an object, and writes anchors, size and position to
 * place a child in its parent. The reading side runs through GetLayoutProperty, with a small
 * getter choosing the field. The placing side ends in SetInsetFromParentEdge, which turns an inset
 * from the left or top edge into a local position. Axis 0 is horizontal; any other value is
 * treated as vertical.
 */
#include "platform/ui/layout_utility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/engine/log.h"

namespace ui {
namespace {

float MinW(ILayoutElement& e) { return e.minWidth(); }
float MinH(ILayoutElement& e) { return e.minHeight(); }
float PrefW(ILayoutElement& e) { return e.preferredWidth(); }
float PrefH(ILayoutElement& e) { return e.preferredHeight(); }
float FlexW(ILayoutElement& e) { return e.flexibleWidth(); }
float FlexH(ILayoutElement& e) { return e.flexibleHeight(); }

engine::Rect ParentRect(const engine::RectNode& child) {
    const engine::Node* p = child.parent();
    if (p && p->IsRect()) return static_cast<const engine::RectNode*>(p)->rect();
    return {};
}

}  // namespace

float LayoutUtility::GetLayoutProperty(const engine::RectNode& rect, Property property, float defaultValue,
                                       ILayoutElement** source) {
    if (source) *source = nullptr;
    float value = defaultValue;
    int bestPriority = std::numeric_limits<int>::min();
    ForEachEnabled<ILayoutElement>(rect.sceneObject(), [&](ILayoutElement& e) {
        const int priority = e.layoutPriority();
        if (priority < bestPriority) return;
        const float v = property(e);
        if (std::isnan(v)) {
            engine::Log::Warning("[Layout] NaN layout size ignored on " + rect.sceneObject().name());
            return;
        }
        // Skipped before bestPriority is raised, so an unset value at a high priority still lets a
        // lower priority supply the size.
        if (v < 0) return;
        // With 50 at priority 0, then 30 and 40 at priority 1, the value goes 50, 30, 40: a higher
        // priority replaces even a larger value.
        if (priority > bestPriority || v > value) {
            value = v;
            bestPriority = priority;
            if (source) *source = &e;
        }
    });
    return value;
}

float LayoutUtility::GetMinSize(const engine::RectNode& rect, int axis) {
    return GetLayoutProperty(rect, axis == 0 ? &MinW : &MinH, 0);
}

float LayoutUtility::GetPreferredSize(const engine::RectNode& rect, int axis) {
    // A min of 80 with a preferred of 50 gives 80.
    return std::max(GetMinSize(rect, axis), GetLayoutProperty(rect, axis == 0 ? &PrefW : &PrefH, 0));
}

float LayoutUtility::GetFlexibleSize(const engine::RectNode& rect, int axis) {
    return GetLayoutProperty(rect, axis == 0 ? &FlexW : &FlexH, 0);
}

void SetInsetAndSizeFromParentEdge(engine::RectNode& child, int axis, float inset, float size, float scale) {
    // Checked before the first write, so a rejected call leaves the child as it was.
    if (!std::isfinite(inset) || !std::isfinite(size) || !std::isfinite(scale)) {
        engine::Log::Error("[Layout] non-finite placement ignored for " + child.sceneObject().name());
        return;
    }
    AxisRef(child.anchorMin, axis) = axis == 0 ? 0.f : 1.f;
    AxisRef(child.anchorMax, axis) = axis == 0 ? 0.f : 1.f;
    // Must be set before the call below, which reads the size back from sizeDelta.
    AxisRef(child.sizeDelta, axis) = size;
    SetInsetFromParentEdge(child, axis, inset, scale);
}

void SetInsetFromParentEdge(engine::RectNode& child, int axis, float inset, float scale) {
    if (!std::isfinite(inset) || !std::isfinite(scale)) {
        engine::Log::Error("[Layout] non-finite placement ignored for " + child.sceneObject().name());
        return;
    }
    AxisRef(child.anchorMin, axis) = axis == 0 ? 0.f : 1.f;
    AxisRef(child.anchorMax, axis) = axis == 0 ? 0.f : 1.f;
    // With both anchors at one point the size along the axis is the size delta.
    const float size = AxisOf(child.sizeDelta, axis);
    const engine::Rect parent = ParentRect(child);
    engine::Vector3 p = child.localPosition();
    // The position is that of the pivot, so the pivot's share of the scaled size is added to the
    // inset. With parent.x -100, inset 10, pivot 0.5, size 40 and scale 1, x is -70 and the left
    // edge lies at -90. Vertically the inset counts down from the top, hence 1 - pivot.y.
    if (axis == 0) p.x = parent.x + inset + child.pivot.x * size * scale;
    else p.y = parent.y + parent.height - inset - (1 - child.pivot.y) * size * scale;
    child.SetLocalPosition(p);
}

engine::Vector2 SizeInParent(const engine::RectNode& child, engine::Vector2 parentSize) {
    // A parent 200 wide, anchors 0.25 and 0.75 and a sizeDelta of 10 give 110.
    return {parentSize.x * (child.anchorMax.x - child.anchorMin.x) + child.sizeDelta.x,
            parentSize.y * (child.anchorMax.y - child.anchorMin.y) + child.sizeDelta.y};
}

}  // namespace ui
