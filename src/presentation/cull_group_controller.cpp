/*
 * Turns the visibility of bounding spheres into object activation or into callbacks. Both
 * controllers create their culling group on first use, give it the main camera and world-space
 * spheres, and listen through onStateChanged. Sphere positions are computed from the node at the
 * time of the call, so after the object moves, the single controller needs UpdatePos.
 */
#include "presentation/cull_group_controller.h"

#include <exception>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/fx/animator.h"
#include "platform/render/camera.h"

void CullGroupController::Awake() { m_animator = sceneObject().GetComponent<fx::Animator>(); }

void CullGroupController::Init() {
    if (m_group) {
        UpdatePos();
        return;
    }
    render::Camera* camera = render::Camera::main();
    if (!camera) return;
    m_group = std::make_unique<fx::CullingGroup>();
    m_group->SetTargetCamera(camera);
    m_sphere = {node().position() + Offset, Radius};
    m_group->SetBoundingSpheres({&m_sphere, 1});
    m_group->Update();  // the current visibility, before listening for changes
    // The handler holds a Ref and tests it, so an event that comes after the controller's
    // destruction does nothing.
    engine::Ref<CullGroupController> self(this);
    m_group->onStateChanged = [self](const fx::CullingGroupEvent& e) {
        if (self && e.isVisible != e.wasVisible) self->ApplyVisibility(e.isVisible);
    };
    // The handler acts on changes only, so the starting state has to be applied by hand.
    ApplyVisibility(m_group->IsVisible(0));
}

void CullGroupController::UpdatePos() {
    if (!m_group) return;
    // Only the position is refreshed; the radius stays as it was when Init made the group.
    m_sphere.position = node().position() + Offset;
    m_group->SetBoundingSphere(0, m_sphere);
}

// With the group gone, a later Init builds a new one and reads Radius again.
void CullGroupController::PublicOnDestroy() { m_group.reset(); }

void CullGroupController::ApplyVisibility(bool visible) {
    if (visible) sceneObject().SetActive(true);
    else if (!(m_animator && m_animator->enabled())) sceneObject().SetActive(false);
}

void MultipleCullGroupController::AddBoundingSphere(float x, float y, float z) {
    // Position, Offset and Radius are read now; changing them later does not alter spheres already
    // added.
    m_spheres.push_back({node().position() + engine::Vector3{x, y, z} + Offset, Radius});
}

bool MultipleCullGroupController::Apply(std::function<void(int, bool)> callback) {
    // A second Apply keeps the group and its handler and replaces spheres and callback; the
    // handler reads m_callback at each event, so it needs no rebinding.
    if (!m_group) {
        render::Camera* camera = render::Camera::main();
        if (!camera) {
            engine::Log::Warning("[MultipleCullGroupController] no camera tagged MainCamera; nothing is culled");
            return false;
        }
        m_group = std::make_unique<fx::CullingGroup>();
        m_group->SetTargetCamera(camera);
        engine::Ref<MultipleCullGroupController> self(this);
        m_group->onStateChanged = [self](const fx::CullingGroupEvent& e) {
            if (!self || e.isVisible == e.wasVisible || !self->m_callback) return;
            try {
                self->m_callback(e.index, e.isVisible);
            } catch (const std::exception& ex) {
                engine::Log::Error(std::string("[MultipleCullGroupController] callback failed: ") + ex.what());
            }
        };
    }
    m_group->SetBoundingSpheres(m_spheres);
    m_callback = std::move(callback);
    return true;
}

void MultipleCullGroupController::Clear() {
    m_group.reset();
    m_spheres.clear();
    m_callback = nullptr;
}

// Unlike Clear, this keeps the spheres and the callback, so a later Apply starts from the same
// spheres.
void MultipleCullGroupController::PublicOnDestroy() { m_group.reset(); }
