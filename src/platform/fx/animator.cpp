/*
 * Runs a one-layer state machine: a clock in seconds for the current state and a second one for
 * the target while a fade runs. Update passes scaled frame time to Advance, which moves the
 * clocks, raises the events they passed and then either progresses the fade or looks for a
 * transition to start. Play, the CrossFade calls and transitions resolve a state to an index and
 * change it through Enter, Exit and StartFade, which call the behaviours. m_current and m_next are
 * -1 for none. Callbacks run in the middle of these steps and can change both, so the order of
 * assignments and calls matters.
 */
#include "platform/fx/animator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/render/camera.h"

namespace fx {

// The bytes are read as unsigned so that characters above 127 do not sign-extend, and the product
// wraps modulo 2^32. The cast makes hashes of 2^31 and above negative, so a negative result is a
// normal hash and not an error.
int Animator::StringToHash(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return static_cast<int>(h);
}

bool AnimatorStateInfo::IsName(const std::string& n) const { return n == name || n == "Base Layer." + name; }

// Null for -1, an index out of range or no controller, so callers use it as their validity test
// too. The pointer goes into the controller's vector and can dangle once a state is added; keep
// the index, not the pointer.
const AnimatorState* Animator::State(int index) const {
    if (!m_controller || index < 0 || index >= static_cast<int>(m_controller->states().size())) return nullptr;
    return &m_controller->states()[static_cast<std::size_t>(index)];
}

// Takes the short name or the full path, and gives -1 for no match or no controller.
int Animator::IndexOf(const std::string& name) const {
    if (!m_controller) return -1;
    const auto& states = m_controller->states();
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name || "Base Layer." + states[i].name == name) return static_cast<int>(i);
    return -1;
}

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    // The old state is left before the swap, because Exit looks the index up in m_controller;
    // afterwards the same index would name a state of the new controller.
    if (m_current >= 0) Exit(m_current, m_time);
    m_controller = std::move(controller);
    m_params.clear();
    m_current = m_next = -1;
    m_time = m_nextTime = 0;
    if (!m_controller) return;
    for (const auto& p : m_controller->parameters()) m_params[p.name] = Param{p.type, p.defaultFloat, p.defaultInt, p.defaultBool};
    // Entered last, so that events and behaviours raised on entry already find the new parameters
    // at their defaults.
    if (!m_controller->states().empty()) Enter(0, 0);
}

bool Animator::LayerOk(int layer, const char* what) const {
    if (layer == -1 || layer == 0) return true;
    engine::Log::Warning(std::string("[Animator] ") + what + " on layer " + std::to_string(layer) + " of " + sceneObject().name() +
                         ": there is one layer (0)");
    return false;
}

// An invalid index gives a default info with an empty name and length 0.
AnimatorStateInfo Animator::InfoOf(int state, float time) const {
    AnimatorStateInfo info;
    const AnimatorState* s = State(state);
    if (!s) return info;
    info.name = s->name;
    info.shortNameHash = StringToHash(s->name);
    info.fullPathHash = StringToHash("Base Layer." + s->name);
    info.length = s->length;
    info.speed = s->speed;
    info.loop = s->loop;
    // AddState refuses lengths of 0 or less, so the divisor is positive. The time is not wrapped:
    // 3 s into a looping 2 s state gives 1.5, half way through the second pass.
    info.normalizedTime = time / s->length;
    return info;
}

// The index and time are set before the callbacks run, so a behaviour that queries the animator,
// or calls Play on it, finds the new state as the current one.
void Animator::Enter(int state, float time) {
    m_current = state;
    m_time = time;
    Entered(state, time);
}

// The part of entering that Enter and StartFade share: a fade's target gets its events and
// OnStateEnter while m_current still names the source.
void Animator::Entered(int state, float time) {
    const AnimatorState* s = State(state);
    if (!s) return;
    RunEvents(state, -1e-6f, time);  // an event at the very start fires on entry
    const AnimatorStateInfo info = InfoOf(state, time);
    for (const auto& b : s->behaviours) {
        // A behaviour that throws a std::exception is logged and the ones after it still run.
        try {
            b->OnStateEnter(*this, info, 0);
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("[Animator] state behaviour failed: ") + e.what());
        }
    }
}

// Only notifies the behaviours; the caller moves m_current or m_next afterwards. The time passed
// in is the one the state had reached, so OnStateExit sees how far it got.
void Animator::Exit(int state, float time) {
    const AnimatorState* s = State(state);
    if (!s) return;
    const AnimatorStateInfo info = InfoOf(state, time);
    for (const auto& b : s->behaviours) {
        try {
            b->OnStateExit(*this, info, 0);
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("[Animator] state behaviour failed: ") + e.what());
        }
    }
}

void Animator::RunEvents(int state, float from, float to) {
    const AnimatorState* s = State(state);
    // The window excludes `from` and includes `to`, so an event on the border of two frames fires
    // once. The negated test also turns away NaN and a state running backwards, which raises no
    // events.
    if (!s || !onAnimationEvent || !(to > from)) return;
    // Event times passed going from `from` to `to` (seconds into the state), in time order.
    const float length = s->length;
    // The slightly negative `from` used on entry is raised to 0, or floor would give pass -1. For
    // a looping 2 s state going from 1.5 to 4.2, passes 0 to 2 are tried: an event at 1 s falls at
    // 1, 3 and 5, and only 3 is inside the window.
    const int firstLoop = s->loop ? static_cast<int>(std::floor(std::max(from, 0.0f) / length)) : 0;
    const int lastLoop = s->loop ? static_cast<int>(std::floor(to / length)) : 0;
    // The cap of 1000 passes bounds the work when one step spans a huge number of loops.
    for (int loop = firstLoop; loop <= lastLoop && loop - firstLoop < 1000; ++loop) {
        for (const AnimationEvent& e : s->events) {
            const float at = e.time + static_cast<float>(loop) * length;
            if (at > from && at <= to && e.time <= length) {
                try {
                    onAnimationEvent(e);
                } catch (const std::exception& ex) {
                    engine::Log::Error(std::string("[Animator] animation event \"") + e.functionName + "\" failed: " + ex.what());
                }
                if (State(state) != s) return;  // the callback changed the controller
            }
        }
    }
}

void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
    if (!LayerOk(layer, "Play")) return;
    const int index = IndexOf(stateName);
    if (index < 0) {
        engine::Log::Warning("[Animator] " + sceneObject().name() + " has no state \"" + stateName + "\"");
        return;
    }
    // A NaN or infinity would stay in m_time through every later addition, so it is replaced by
    // the state's start.
    if (!std::isfinite(normalizedTime)) normalizedTime = 0;
    // The target of a running fade has already had OnStateEnter, so it is exited along with the
    // source to keep enter and exit paired. Playing the current state again also exits it and
    // enters it anew.
    if (m_next >= 0) Exit(m_next, m_nextTime);
    m_next = -1;
    if (m_current >= 0) Exit(m_current, m_time);
    Enter(index, normalizedTime * State(index)->length);
}

void Animator::StartFade(int to, float seconds, float offsetSeconds) {
    // Example: during a fade from A to B, a fade to C exits A, makes B the source at the time it
    // had reached, and then fades from B to C.
    if (m_next >= 0) {  // a fade interrupted: its target becomes the source
        Exit(m_current, m_time);
        m_current = m_next;
        m_time = m_nextTime;
        m_next = -1;
    }
    // Zero, a negative value and NaN all mean an immediate switch, with no period in which both
    // states run.
    if (!(seconds > 0)) {
        if (m_current >= 0) Exit(m_current, m_time);
        Enter(to, offsetSeconds);
        return;
    }
    // The fade's fields are filled before Entered, so callbacks see the transition as running.
    m_next = to;
    m_nextTime = offsetSeconds;
    m_fadeDuration = seconds;
    m_fadeElapsed = 0;
    Entered(to, offsetSeconds);
}

void Animator::CrossFadeInFixedTime(const std::string& stateName, float seconds, int layer, float normalizedTimeOffset) {
    if (!LayerOk(layer, "CrossFade")) return;
    const int index = IndexOf(stateName);
    if (index < 0) {
        engine::Log::Warning("[Animator] " + sceneObject().name() + " has no state \"" + stateName + "\"");
        return;
    }
    // An infinite fade would never finish; 0 makes StartFade switch at once.
    if (!std::isfinite(seconds)) seconds = 0;
    if (!std::isfinite(normalizedTimeOffset)) normalizedTimeOffset = 0;
    StartFade(index, seconds, normalizedTimeOffset * State(index)->length);
}

// The duration is a fraction of the current state's length: 0.25 with a 2 s state fades for 0.5 s.
// Without a current state it comes to 0, an immediate switch.
void Animator::CrossFade(const std::string& stateName, float normalizedTransitionDuration, int layer, float normalizedTimeOffset) {
    const AnimatorState* from = State(m_current);
    CrossFadeInFixedTime(stateName, normalizedTransitionDuration * (from ? from->length : 0), layer, normalizedTimeOffset);
}

// The lookup for the setters: a parameter of another type counts as missing, is logged and stays
// unchanged. Setters never create parameters.
Animator::Param* Animator::FindParam(const std::string& name, AnimatorControllerParameterType type, const char* what) {
    auto it = m_params.find(name);
    if (it == m_params.end() || it->second.type != type) {
        engine::Log::Warning(std::string("[Animator] ") + what + ": " + sceneObject().name() + " has no parameter \"" + name +
                             "\" of that type");
        return nullptr;
    }
    return &it->second;
}

// The lookup for getters and conditions: silent, and without a type check, so GetBool also reads a
// trigger.
const Animator::Param* Animator::FindParam(const std::string& name) const {
    auto it = m_params.find(name);
    return it == m_params.end() ? nullptr : &it->second;
}

// The flag stays up until a transition that tests it starts, or ResetTrigger clears it. Setting it
// twice before then counts once.
void Animator::SetTrigger(const std::string& name) {
    if (Param* p = FindParam(name, AnimatorControllerParameterType::Trigger, "SetTrigger")) p->b = true;
}
void Animator::ResetTrigger(const std::string& name) {
    if (Param* p = FindParam(name, AnimatorControllerParameterType::Trigger, "ResetTrigger")) p->b = false;
}
void Animator::SetBool(const std::string& name, bool value) {
    if (Param* p = FindParam(name, AnimatorControllerParameterType::Bool, "SetBool")) p->b = value;
}
bool Animator::GetBool(const std::string& name) const {
    const Param* p = FindParam(name);
    return p && p->b;
}
void Animator::SetFloat(const std::string& name, float value) {
    if (Param* p = FindParam(name, AnimatorControllerParameterType::Float, "SetFloat")) p->f = value;
}
float Animator::GetFloat(const std::string& name) const {
    const Param* p = FindParam(name);
    return p ? p->f : 0;
}
void Animator::SetInteger(const std::string& name, int value) {
    if (Param* p = FindParam(name, AnimatorControllerParameterType::Int, "SetInteger")) p->i = value;
}
int Animator::GetInteger(const std::string& name) const {
    const Param* p = FindParam(name);
    return p ? p->i : 0;
}

// Unlike Play, the queries take layer 0 only; -1 gives an empty info.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    return layer == 0 ? InfoOf(m_current, m_time) : AnimatorStateInfo{};
}
AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    return layer == 0 && m_next >= 0 ? InfoOf(m_next, m_nextTime) : AnimatorStateInfo{};
}
bool Animator::HasState(int layer, int stateHash) const { return layer == 0 && m_controller && m_controller->FindState(stateHash); }

// All conditions must hold, and a missing parameter fails the transition. An empty list holds,
// which is why AddTransition then demands an exit time. Triggers are only read here; Advance
// clears them once the transition is chosen.
bool Animator::ConditionsHold(const AnimatorStateTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        const Param* p = FindParam(c.parameter);
        if (!p) return false;
        const float value = p->type == AnimatorControllerParameterType::Float ? p->f : static_cast<float>(p->i);
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = p->b; break;
            case AnimatorConditionMode::IfNot: ok = !p->b; break;
            case AnimatorConditionMode::Greater: ok = value > c.threshold; break;
            case AnimatorConditionMode::Less: ok = value < c.threshold; break;
            case AnimatorConditionMode::Equals: ok = value == c.threshold; break;
            case AnimatorConditionMode::NotEqual: ok = value != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

// Tests a single point, the node's position, so an object whose edge is in view can still count as
// unseen.
bool Animator::Seen() const {
    const engine::Vector3 p = node().position();
    for (const render::Camera* c : render::Camera::allCameras()) {
        const engine::Vector3 v = c->WorldToViewportPoint(p);
        if (v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1 && v.z >= c->nearClipPlane && v.z <= c->farClipPlane) return true;
    }
    return false;
}

void Animator::Update() {
    // Skipped time is not made up later: the state goes on from where it stopped.
    if (cullingMode == AnimatorCullingMode::CullCompletely && !Seen()) return;
    Advance(engine::Time::deltaTime() * speed);
}

void Animator::Advance(float dt) {
    const AnimatorState* cur = State(m_current);
    // A negative or non-finite dt is refused before any clock changes.
    if (!cur || !std::isfinite(dt) || dt < 0) return;
    const int current = m_current;
    const float before = m_time;
    m_time += dt * cur->speed;
    RunEvents(current, before, m_time);
    // m_time now belongs to another state, so the rest of this step must not use it.
    if (m_current != current) return;  // an event callback moved the animator
    if (m_next >= 0) {
        const AnimatorState* next = State(m_next);
        const float nextBefore = m_nextTime;
        m_nextTime += dt * next->speed;
        RunEvents(m_next, nextBefore, m_nextTime);
        // The fade runs on dt without the states' speeds. A 0.25 s fade in steps of 0.1 ends on
        // the third.
        m_fadeElapsed += dt;
        // m_next is tested again because an event callback may have ended the fade, for instance
        // with Play.
        if (m_next >= 0 && m_fadeElapsed >= m_fadeDuration) {
            Exit(m_current, m_time);
            m_current = m_next;
            m_time = m_nextTime;
            m_next = -1;
        }
        return;
    }
    // Transitions are tried in the order they were added, and at most one starts per call.
    for (const AnimatorStateTransition& t : m_controller->transitions()) {
        if (!t.from.empty() && t.from != cur->name) continue;
        if (t.from.empty() && t.to == cur->name) continue;  // "any state" does not re-enter the current one
        // The ratio is unwrapped, so an exit time of 0.75 on a 2 s state is reached at 1.5 s and
        // stays reached in later loops.
        if (t.hasExitTime && m_time / cur->length < t.exitTime) continue;
        if (!ConditionsHold(t)) continue;
        // Cleared only after every condition held, so a rejected transition uses up no trigger,
        // and before StartFade, so a trigger set by an entry callback survives.
        for (const AnimatorCondition& c : t.conditions) {
            auto it = m_params.find(c.parameter);
            if (it != m_params.end() && it->second.type == AnimatorControllerParameterType::Trigger) it->second.b = false;
        }
        StartFade(IndexOf(t.to), t.duration, 0);
        // The callbacks in StartFade may have replaced the controller that owns this list, so the
        // loop must not go on.
        break;
    }
}

}  // namespace fx
