/*
 * Converts between screen points and rectangle nodes by meeting a ray with the rectangle's plane.
 * The calls build on each other: the containment test asks for a local point, which asks for a
 * world point, and a failure at any stage returns false up the chain. The camera pointer selects
 * the method, null meaning an overlay canvas.
 */
#include "platform/ui/rect_transform_utility.h"

#include <cmath>

#include "platform/engine/node.h"
#include "platform/render/camera.h"

namespace ui {
namespace {

bool Finite(engine::Vector2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

engine::Vector3 Cross(engine::Vector3 a, engine::Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(engine::Vector3 a, engine::Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const engine::RectNode& rect, engine::Vector2 sp,
                                                              const render::Camera* camera, engine::Vector3& world) {
    if (!Finite(sp)) return false;
    if (!camera) {
        // Overlay: world units are screen pixels; drop the point on the rectangle's plane along z.
        const engine::Vector3 origin{sp.x, sp.y, -1e6f}, dir{0, 0, 1};
        const engine::Vector3 p0 = rect.position();
        const engine::Vector3 n = rect.rotation() * engine::Vector3{0, 0, 1};
        const float denom = Dot(n, dir);
        // A rectangle seen edge-on has a normal at right angles to the ray, and the division below
        // would blow up.
        if (std::fabs(denom) < 1e-6f) return false;
        const float t = Dot(p0 - origin, n) / denom;
        world = origin + dir * t;
        return std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z);
    }
    const engine::Vector3 nearP = camera->ScreenToWorldPoint({sp.x, sp.y, camera->nearClipPlane});
    const engine::Vector3 farP = camera->ScreenToWorldPoint({sp.x, sp.y, camera->farClipPlane});
    const engine::Vector3 dir = farP - nearP;
    const engine::Vector3 p0 = rect.position();
    engine::Vector3 corners[4];
    GetWorldCorners(rect, corners);
    // Left edge times bottom edge: an unrotated 100 by 50 rectangle gives (0, 0, -5000). The sign
    // does not matter, as n appears in both dot products of t.
    engine::Vector3 n = Cross(corners[1] - corners[0], corners[3] - corners[0]);
    // A rectangle without area has no usable cross product, so its rotation supplies the normal.
    if (n.Magnitude() < 1e-12f) n = rect.rotation() * engine::Vector3{0, 0, 1};
    const float denom = Dot(n, dir);
    if (std::fabs(denom) < 1e-12f) return false;
    const float t = Dot(p0 - nearP, n) / denom;
    // t is 0 at the near plane and 1 at the far plane. Negative means the plane is met before the
    // near plane; values above 1 are accepted.
    if (t < 0) return false;
    world = nearP + dir * t;
    return std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z);
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const engine::RectNode& rect, engine::Vector2 sp,
                                                              const render::Camera* camera, engine::Vector2& local) {
    engine::Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, sp, camera, world)) return false;
    const engine::Vector3 l = rect.InverseTransformPoint(world);
    if (!std::isfinite(l.x) || !std::isfinite(l.y)) return false;
    // Written only on success, so the caller's value survives a false return.
    local = {l.x, l.y};
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const engine::RectNode& rect, engine::Vector2 sp,
                                                        const render::Camera* camera, engine::Vector4 padding) {
    engine::Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, sp, camera, local)) return false;
    const engine::Rect r = rect.rect();
    // Edges count as inside. For x from 0 to 100, a left padding of 10 and a right padding of 20
    // accept 10 to 80.
    return local.x >= r.x + padding.x && local.x <= r.x + r.width - padding.z && local.y >= r.y + padding.y &&
           local.y <= r.y + r.height - padding.w;
}

engine::Vector2 RectTransformUtility::WorldToScreenPoint(const render::Camera* camera, engine::Vector3 world) {
    if (!camera) return {world.x, world.y};
    const engine::Vector3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
}

void RectTransformUtility::GetWorldCorners(const engine::RectNode& rect, engine::Vector3 corners[4]) {
    const engine::Rect r = rect.rect();
    corners[0] = rect.TransformPoint({r.x, r.y, 0});
    corners[1] = rect.TransformPoint({r.x, r.y + r.height, 0});
    corners[2] = rect.TransformPoint({r.x + r.width, r.y + r.height, 0});
    corners[3] = rect.TransformPoint({r.x + r.width, r.y, 0});
}

}  // namespace ui
