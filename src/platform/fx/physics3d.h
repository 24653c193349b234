// 3D ray casts against box colliders (the engine's 3D physics as far as the scripts ask it: the
// hit of a ray, with its point, normal and distance).
//
// A BoxCollider is a box of `size` around `center` in its node's space, turned and scaled with the
// node. A ray that starts inside a box does not hit that box. Main thread.
#pragma once

#include <limits>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/fx/physics2d.h"

namespace fx {

class BoxCollider : public engine::Behaviour {
public:
    engine::Vector3 center;
    engine::Vector3 size = engine::Vector3::One();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

struct RaycastHit {
    BoxCollider* collider = nullptr;  // null: nothing was hit
    engine::Vector3 point, normal;
    float distance = 0;
    explicit operator bool() const { return collider != nullptr; }
};

class Physics {
public:
    static constexpr float UNLIMITED = std::numeric_limits<float>::infinity();
    // The nearest box the ray enters within maxDistance (false and an empty hit otherwise). A
    // zero or non-finite direction is logged and hits nothing.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = UNLIMITED, int layerMask = -1);
};

}  // namespace fx
