/*
 * Finds the nearest box a ray enters by moving the ray into each box's own space, where the box is
 * axis aligned, and clipping it there against three pairs of parallel planes. Enabled boxes stand
 * in one list shared by the whole program, joined on enable and left on disable. The cast walks
 * that list, narrows its limit with each hit and turns the winning face's normal back to world
 * space.
 */
#include "platform/fx/physics3d.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"

namespace fx {

using engine::Vector3;

namespace {

std::vector<BoxCollider*>& Boxes() {
    static std::vector<BoxCollider*> boxes;
    return boxes;
}

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float Axis(Vector3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace

void BoxCollider::OnEnable() { Boxes().push_back(this); }
void BoxCollider::OnDisable() { std::erase(Boxes(), this); }

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    hit = RaycastHit{};
    const float length = ray.direction.Magnitude();
    if (!Finite(ray.origin) || !std::isfinite(length) || length < 1e-12f || std::isnan(maxDistance) || maxDistance < 0) {
        engine::Log::Warning("[Physics] Raycast with a ray or distance that is not usable");
        return false;
    }
    const Vector3 d = ray.direction * (1.0f / length);
    float best = maxDistance;
    for (BoxCollider* box : Boxes()) {
        // The unsigned cast lets the mask -1 pass all 32 layers, and & 31 keeps the shift in
        // range.
        if (((static_cast<unsigned>(layerMask) >> (box->sceneObject().layer() & 31)) & 1u) == 0) continue;
        const engine::Node& n = box->node();
        // The ray in the box's space: the same parameter t reaches the same point.
        const Vector3 o = n.InverseTransformPoint(ray.origin) - box->center;
        // Subtracting two transformed points leaves the direction without the translation. It is
        // not normalized again, so t stays a distance in world units even in a scaled box.
        const Vector3 dl = n.InverseTransformPoint(ray.origin + d) - box->center - o;
        if (!Finite(o) || !Finite(dl)) continue;
        float tNear = -std::numeric_limits<float>::infinity(), tFar = std::numeric_limits<float>::infinity();
        int nearAxis = -1;
        float nearSign = 0;
        bool miss = false;
        for (int i = 0; i < 3 && !miss; ++i) {
            const float half = std::fabs(Axis(box->size, i)) * 0.5f, oi = Axis(o, i), di = Axis(dl, i);
            // A ray parallel to this pair of planes would divide by almost zero; it misses only if
            // it starts outside them.
            if (std::fabs(di) < 1e-12f) {
                miss = oi < -half || oi > half;
                continue;
            }
            // With half 0.5, oi -2 and di 1 the ray enters at t1 = 1.5 and leaves at t2 = 2.5,
            // through the negative face.
            float t1 = (-half - oi) / di, t2 = (half - oi) / di;
            float sign = -1;
            if (t1 > t2) {
                std::swap(t1, t2);
                sign = 1;
            }
            if (t1 > tNear) {
                tNear = t1;
                nearAxis = i;
                nearSign = sign;
            }
            tFar = std::min(tFar, t2);
            miss = tNear > tFar;
        }
        // A negative tNear means the ray starts inside the box or has passed it. At equal
        // distances the box enabled later wins.
        if (miss || nearAxis < 0 || tNear < 0 || tNear > best) continue;
        best = tNear;
        Vector3 local{};
        (nearAxis == 0 ? local.x : nearAxis == 1 ? local.y : local.z) = nearSign;
        const Vector3 s = n.lossyScale();
        // Dividing by the scale flips the normal of a mirrored box; a zero scale gives 0 instead
        // of a division by zero.
        const Vector3 inv{s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
        Vector3 normal = n.rotation() * inv;
        const float m = normal.Magnitude();
        hit.collider = box;
        hit.distance = tNear;
        hit.point = ray.origin + d * tNear;
        hit.normal = m > 0 ? normal * (1.0f / m) : normal;
    }
    return hit.collider != nullptr;
}

}  // namespace fx
