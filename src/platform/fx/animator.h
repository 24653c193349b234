// An animator stand-in: plays the states of its controller on the engine clock, follows the
// transitions whose conditions hold, cross-fades, raises animation events and tells the states'
// behaviours when they are entered and left. Nothing is posed: the stand-in keeps the timing that
// scripts and effects rely on.
//
// Every frame (Update, while enabled, on the scaled frame time × speed) the current state, and the
// next one during a cross-fade, advance by dt × the state's speed; events whose time the clip
// passed are raised in time order (every loop again for looping states); then, outside a
// cross-fade, the first transition (from this state or from any state) whose conditions hold and
// whose exit time is reached starts, consuming the triggers it tested. A cross-fade enters its
// target at once (OnStateEnter) and leaves the source when the fade's time is over (OnStateExit).
// With culling mode CullCompletely the animator does not advance while no enabled camera sees
// its object's position. Normalised time is time / length and keeps growing past 1.
// Hashes are FNV-1a 32-bit of the name (StringToHash); the full path is "Base Layer." + name.
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/component.h"
#include "platform/fx/animator_controller.h"

namespace fx {

enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };

struct AnimatorStateInfo {
    std::string name;
    int shortNameHash = 0, fullPathHash = 0;
    float normalizedTime = 0, length = 0, speed = 1;
    bool loop = false;
    bool IsName(const std::string& n) const;
};

class Animator : public engine::Behaviour {
public:
    static int StringToHash(const std::string& name);

    const std::shared_ptr<AnimatorController>& runtimeAnimatorController() const { return m_controller; }
    // Resets the parameters to their defaults and enters the default state.
    void SetController(std::shared_ptr<AnimatorController> controller);

    float speed = 1;
    AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate;
    std::function<void(const AnimationEvent&)> onAnimationEvent;

    // Layer -1 or 0 (the one layer). An unknown state is logged and changes nothing.
    void Play(const std::string& stateName, int layer = -1, float normalizedTime = 0);
    void CrossFade(const std::string& stateName, float normalizedTransitionDuration, int layer = -1, float normalizedTimeOffset = 0);
    void CrossFadeInFixedTime(const std::string& stateName, float seconds, int layer = -1, float normalizedTimeOffset = 0);

    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer = 0) const;  // empty outside a cross-fade
    bool IsInTransition(int layer = 0) const { return layer == 0 && m_next >= 0; }
    bool HasState(int layer, int stateHash) const;

    // Advances by dt seconds now (what the frame does with the frame time).
    void Advance(float dt);

protected:
    void Update() override;

private:
    struct Param {
        AnimatorControllerParameterType type;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    Param* FindParam(const std::string& name, AnimatorControllerParameterType type, const char* what);
    const Param* FindParam(const std::string& name) const;
    bool LayerOk(int layer, const char* what) const;
    // States by index into the controller (a controller that grows keeps them valid).
    const AnimatorState* State(int index) const;
    int IndexOf(const std::string& name) const;
    AnimatorStateInfo InfoOf(int state, float time) const;
    void Enter(int state, float time);
    void Entered(int state, float time);  // the entry's events and behaviours
    void Exit(int state, float time);
    void RunEvents(int state, float from, float to);
    bool ConditionsHold(const AnimatorStateTransition& t);
    void StartFade(int to, float seconds, float offsetSeconds);
    bool Seen() const;

    std::shared_ptr<AnimatorController> m_controller;
    std::unordered_map<std::string, Param> m_params;
    int m_current = -1;
    int m_next = -1;
    float m_time = 0, m_nextTime = 0;
    float m_fadeDuration = 0, m_fadeElapsed = 0;
};

}  // namespace fx
