// Hiding objects that leave the main camera's view, with the effects layer's culling groups.
//
// CullGroupController keeps one sphere (the object's position + Offset, radius Radius) in a group
// of the camera of the object tagged "MainCamera": a visible object is activated; an invisible one
// is deactivated unless it has an enabled animator (a running animation keeps it shown). Init
// with a group already present only moves the sphere; without a main camera it does nothing. The
// visibility is applied at once after Init (the group is checked right away), then on each change.
//
// MultipleCullGroupController collects spheres (AddBoundingSphere: position + (x, y, z) + Offset)
// and, once Apply(callback) made the group, reports each visibility change as callback(index,
// visible). Clear disposes the group and forgets spheres and callback. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/fx/culling_group.h"

namespace fx {
class Animator;
}

class CullGroupController : public engine::Behaviour {
public:
    float Radius = 1;
    engine::Vector3 Offset;

    void Init();
    void UpdatePos();
    void PublicOnDestroy();
    bool hasGroup() const { return m_group != nullptr; }

protected:
    void Awake() override;
    void OnDestroy() override { PublicOnDestroy(); }

private:
    void ApplyVisibility(bool visible);

    std::unique_ptr<fx::CullingGroup> m_group;
    fx::BoundingSphere m_sphere;
    engine::Ref<fx::Animator> m_animator;
};

class MultipleCullGroupController : public engine::Behaviour {
public:
    float Radius = 1;
    engine::Vector3 Offset;

    void AddBoundingSphere(float x, float y, float z);
    // False (logged) without a main camera.
    bool Apply(std::function<void(int index, bool visible)> callback);
    void Clear();
    void PublicOnDestroy();
    int sphereCount() const { return static_cast<int>(m_spheres.size()); }

protected:
    void OnDestroy() override { PublicOnDestroy(); }

private:
    std::unique_ptr<fx::CullingGroup> m_group;
    std::vector<fx::BoundingSphere> m_spheres;
    std::function<void(int, bool)> m_callback;
};
