// Screen points and rectangle nodes: hit tests and conversions for overlay canvases (no camera:
// world units are screen pixels) and for canvases seen through a camera (a ray from the camera
// through the point meets the rectangle's plane). Screen points are pixels from the bottom-left.
#pragma once

#include "platform/engine/math.h"
#include "platform/engine/vector4.h"

namespace engine {
class RectNode;
}
namespace render {
class Camera;
}

namespace ui {

class RectTransformUtility {
public:
    // The point in the rectangle's local space (false when the ray misses its plane or the point
    // is not finite).
    static bool ScreenPointToLocalPointInRectangle(const engine::RectNode& rect, engine::Vector2 screenPoint,
                                                   const render::Camera* camera, engine::Vector2& localPoint);
    static bool ScreenPointToWorldPointInRectangle(const engine::RectNode& rect, engine::Vector2 screenPoint,
                                                   const render::Camera* camera, engine::Vector3& worldPoint);
    // Inside the rectangle grown by `padding` (left, bottom, right, top; positive shrinks).
    static bool RectangleContainsScreenPoint(const engine::RectNode& rect, engine::Vector2 screenPoint,
                                             const render::Camera* camera, engine::Vector4 padding = {});
    static engine::Vector2 WorldToScreenPoint(const render::Camera* camera, engine::Vector3 world);
    // Corners in world space: bottom-left, top-left, top-right, bottom-right.
    static void GetWorldCorners(const engine::RectNode& rect, engine::Vector3 corners[4]);
};

}  // namespace ui
