// The description an Animator plays: named states (a clip length, looping, speed, animation
// events at times into the clip), parameters (float, int, bool, trigger) and transitions between
// states with conditions on the parameters and an optional exit time. One layer ("Base Layer").
// Shared between animators (std::shared_ptr); build it once, then hand it out. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace fx {

class Animator;
struct AnimatorStateInfo;

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

struct AnimationEvent {
    float time = 0;  // seconds into the clip
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
};

// Behaviour attached to a state: told when an animator enters and leaves it.
class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layer*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layer*/) {}
};

struct AnimatorState {
    std::string name;
    float length = 1;  // seconds of the clip
    bool loop = false;
    float speed = 1;
    std::vector<AnimationEvent> events;
    std::vector<std::shared_ptr<StateMachineBehaviour>> behaviours;
};

enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0;
};

struct AnimatorStateTransition {
    std::string from;  // empty: from any state
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;   // normalised time of the source state
    float duration = 0;   // seconds of cross-fade
};

class AnimatorController {
public:
    explicit AnimatorController(std::string name = "Controller") : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }

    // The first state added is the default state. False (logged) for an empty or taken name or a
    // length that is not a finite number above 0.
    bool AddState(AnimatorState state);
    bool AddParameter(AnimatorControllerParameter parameter);
    // False (logged) when a state it names is missing, or it has neither conditions nor exit time.
    bool AddTransition(AnimatorStateTransition transition);

    const AnimatorState* FindState(const std::string& name) const;
    const AnimatorState* FindState(int hash) const;  // short name or full path hash
    const std::vector<AnimatorState>& states() const { return m_states; }
    const std::vector<AnimatorControllerParameter>& parameters() const { return m_parameters; }
    const std::vector<AnimatorStateTransition>& transitions() const { return m_transitions; }

private:
    std::string m_name;
    std::vector<AnimatorState> m_states;
    std::vector<AnimatorControllerParameter> m_parameters;
    std::vector<AnimatorStateTransition> m_transitions;
};

}  // namespace fx
