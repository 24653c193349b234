// The presentation one-liners: Rotate (spins its object about y at 100 degrees per second),
// SceneCamera (the current scene camera and a viewport test), AnimatorClose (a state behaviour that
// disables the animator when its state is left) and DestroyGameObject (removes its `obj`).
// Main thread.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/fx/animator_controller.h"

namespace engine {
class Node;
class SceneObject;
}
namespace render {
class Camera;
}

class Rotate : public engine::Behaviour {
public:
    static constexpr float DEGREES_PER_SECOND = 100;

protected:
    void Start() override;
    void Update() override;

private:
    engine::Vector3 m_euler;
};

class SceneCamera : public engine::Behaviour {
public:
    // The camera of the last SceneCamera made (none once it is destroyed).
    static render::Camera* current();
    // The node's position inside the current camera's view rectangle (0..1 on both axes); false
    // without a camera or a node.
    static bool IsInViewport(const engine::Node* node);

protected:
    void Awake() override;
    void OnDestroy() override;
};

class AnimatorClose : public fx::StateMachineBehaviour {
public:
    void OnStateExit(fx::Animator& animator, const fx::AnimatorStateInfo& state, int layer) override;
};

class DestroyGameObject : public engine::Behaviour {
public:
    engine::Ref<engine::SceneObject> obj;
    void DestroyObject();
};
