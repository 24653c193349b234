/*
 * Checks each part of a controller before storing it, so that Animator can divide by lengths and
 * look up transition targets without checking again. States must be added before the transitions
 * that name them. A refused part is logged and leaves the lists as they were.
 */
#include "platform/fx/animator_controller.h"

#include <cmath>

#include "platform/engine/log.h"
#include "platform/fx/animator.h"

namespace fx {

// A speed of 0 or below is accepted.
bool AnimatorController::AddState(AnimatorState state) {
    if (state.name.empty() || FindState(state.name) || !std::isfinite(state.length) || state.length <= 0 || !std::isfinite(state.speed)) {
        engine::Log::Warning("[Animator] state \"" + state.name + "\" of " + m_name +
                             " needs a new name, a length above 0 and a finite speed; not added");
        return false;
    }
    m_states.push_back(std::move(state));
    return true;
}

// Names must be unique because Animator keeps its parameters in a map by name.
bool AnimatorController::AddParameter(AnimatorControllerParameter parameter) {
    for (const auto& p : m_parameters)
        if (p.name == parameter.name) {
            engine::Log::Warning("[Animator] parameter \"" + parameter.name + "\" of " + m_name + " exists already");
            return false;
        }
    if (parameter.name.empty()) {
        engine::Log::Warning("[Animator] a parameter of " + m_name + " needs a name");
        return false;
    }
    m_parameters.push_back(std::move(parameter));
    return true;
}

bool AnimatorController::AddTransition(AnimatorStateTransition transition) {
    const bool known = (transition.from.empty() || FindState(transition.from)) && FindState(transition.to);
    // The negated comparison also rejects a NaN duration; 0 is allowed and switches at once.
    if (!known || (transition.conditions.empty() && !transition.hasExitTime) || !(transition.duration >= 0)) {
        engine::Log::Warning("[Animator] transition \"" + transition.from + "\" -> \"" + transition.to + "\" of " + m_name +
                             " names a missing state, has neither conditions nor exit time, or a bad duration; not added");
        return false;
    }
    m_transitions.push_back(std::move(transition));
    return true;
}

// Matches the short name only, so transitions cannot use the full path. The pointer holds until
// the next AddState, which may move the vector.
const AnimatorState* AnimatorController::FindState(const std::string& name) const {
    for (const auto& s : m_states)
        if (s.name == name) return &s;
    return nullptr;
}

// Hashes are computed anew on each call; on a collision the state added first wins.
const AnimatorState* AnimatorController::FindState(int hash) const {
    for (const auto& s : m_states)
        if (Animator::StringToHash(s.name) == hash || Animator::StringToHash("Base Layer." + s.name) == hash) return &s;
    return nullptr;
}

}  // namespace fx
