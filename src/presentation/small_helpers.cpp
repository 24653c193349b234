/*
 * Small independent components for spinning, viewport tests, stopping an animator and removing an
 * object. The only state they share is the current camera, a static reference that SceneCamera
 * sets in Awake and its static functions read.
 */
#include "presentation/small_helpers.h"

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/fx/animator.h"
#include "platform/render/camera.h"
#include "util/engine_object_ext.h"

namespace {
engine::Ref<render::Camera>& CurrentCamera() {
    static engine::Ref<render::Camera> camera;
    return camera;
}
}  // namespace

void Rotate::Start() { m_euler = node().localEulerAngles(); }

void Rotate::Update() {
    // Scaled by the frame time, so a frame of 0.02 s turns the object by 2 degrees; m_euler
    // accumulates the angle without reading it back from the node.
    m_euler.y += DEGREES_PER_SECOND * engine::Time::deltaTime();
    node().SetLocalEulerAngles(m_euler);
}

render::Camera* SceneCamera::current() { return CurrentCamera().Get(); }

void SceneCamera::Awake() { CurrentCamera() = sceneObject().GetComponent<render::Camera>(); }

void SceneCamera::OnDestroy() {
    // Cleared only if it is still this object's camera, so destroying an older SceneCamera leaves
    // a newer one current.
    if (CurrentCamera() == sceneObject().GetComponent<render::Camera>()) CurrentCamera().Reset();
}

bool SceneCamera::IsInViewport(const engine::Node* node) {
    const render::Camera* camera = current();
    if (!camera || !node) return false;
    const engine::Vector3 v = camera->WorldToViewportPoint(node->position());
    return v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1;
}

void AnimatorClose::OnStateExit(fx::Animator& animator, const fx::AnimatorStateInfo&, int) { animator.SetEnabled(false); }

void DestroyGameObject::DestroyObject() { OrvoEngineObjectExtention::RemoveSelf(obj.Get()); }
