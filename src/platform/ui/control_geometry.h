// Geometry shared by the controls that work along one axis (sliders, scrollbars): the direction
// they grow in, one axis of a 2-vector (0: x, 1: y), and the rectangle a part moves in.
#pragma once

#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/pointer_event.h"

namespace ui {

enum class AxisDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
const char* ToString(AxisDirection direction);
inline int AxisOf(AxisDirection d) { return d == AxisDirection::LeftToRight || d == AxisDirection::RightToLeft ? 0 : 1; }
inline bool IsReversed(AxisDirection d) { return d == AxisDirection::RightToLeft || d == AxisDirection::TopToBottom; }

inline float GetAxis(engine::Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
inline void SetAxis(engine::Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// +1 when a navigation move goes up the control's value along `axis`, -1 down, 0 across it.
inline float MoveSign(engine::MoveDirection dir, int axis, bool reverse) {
    float sign = 0;
    switch (dir) {
        case engine::MoveDirection::Left: sign = axis == 0 ? -1.0f : 0.0f; break;
        case engine::MoveDirection::Right: sign = axis == 0 ? 1.0f : 0.0f; break;
        case engine::MoveDirection::Up: sign = axis == 1 ? 1.0f : 0.0f; break;
        case engine::MoveDirection::Down: sign = axis == 1 ? -1.0f : 0.0f; break;
        case engine::MoveDirection::None: break;
    }
    return reverse ? -sign : sign;
}

// The parent of `rect` when it is a rect node (the container a handle or fill moves in).
inline engine::RectNode* ParentRect(const engine::RectNode* rect) {
    if (!rect || !rect->parent() || !rect->parent()->IsRect()) return nullptr;
    return static_cast<engine::RectNode*>(rect->parent());
}

}  // namespace ui
