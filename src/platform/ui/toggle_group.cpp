/*
 * Holds the member toggles and enforces how many of them may be on. A toggle that goes on calls
 * NotifyToggleOn from its Set, which switches the others off; each of those re-enters Set, where
 * AnyTogglesOn finds the new one on and lets the change stand. EnsureValidState restores the same
 * rule when the group starts or is enabled.
 */
#include "platform/ui/toggle_group.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/toggle.h"

namespace ui {

bool ToggleGroup::ValidMember(const Toggle* toggle) const {
    return toggle && std::any_of(m_toggles.begin(), m_toggles.end(), [&](const auto& t) { return t.Get() == toggle; });
}

int ToggleGroup::memberCount() const {
    // Counts live references only, since entries whose toggle is gone stay in the list until the
    // next sweep.
    return static_cast<int>(std::count_if(m_toggles.begin(), m_toggles.end(), [](const auto& t) { return static_cast<bool>(t); }));
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
    if (!ValidMember(toggle)) {
        engine::Log::Warning("[ToggleGroup] " + sceneObject().name() + ": a toggle that is not a member was turned on", this);
        return;
    }
    // A copy: a listener may move toggles in or out of the group.
    const std::vector<engine::Ref<Toggle>> members = m_toggles;
    for (const auto& ref : members) {
        Toggle* t = ref.Get();
        // A reference can go empty after it was stored, even through a listener called earlier in
        // this loop, so each is resolved just before use.
        if (!t || t == toggle) continue;
        if (sendCallback) t->SetIsOn(false);
        else t->SetIsOnWithoutNotify(false);
    }
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
    if (toggle && !ValidMember(toggle)) m_toggles.emplace_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
    // Sweeps empty references as well; a toggle that is not a member changes nothing.
    std::erase_if(m_toggles, [&](const auto& t) { return !t || t.Get() == toggle; });
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(m_toggles.begin(), m_toggles.end(), [](const auto& t) { return t && t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on;
    for (const auto& t : m_toggles)
        if (t && t->isOn()) on.push_back(t.Get());
    return on;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
    for (const auto& t : m_toggles)
        if (t && t->isOn()) return t.Get();
    return nullptr;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    const bool old = m_allowSwitchOff;
    // Without this, Set would turn the last member straight back on. The group's own setting is
    // put back after the loop.
    m_allowSwitchOff = true;
    const std::vector<engine::Ref<Toggle>> members = m_toggles;
    for (const auto& ref : members) {
        Toggle* t = ref.Get();
        if (!t) continue;
        if (sendCallback) t->SetIsOn(false);
        else t->SetIsOnWithoutNotify(false);
    }
    m_allowSwitchOff = old;
}

void ToggleGroup::EnsureValidState() {
    // Must come first: front() below is used without a null test.
    std::erase_if(m_toggles, [](const auto& t) { return !t; });
    if (!m_allowSwitchOff && !AnyTogglesOn() && !m_toggles.empty()) {
        Toggle* first = m_toggles.front().Get();
        first->SetIsOn(true);
        // SetIsOn notifies the group only while both are active and enabled; this call does not
        // depend on that, and members already off ignore it.
        NotifyToggleOn(first);
    }
    const std::vector<Toggle*> on = ActiveToggles();
    if (on.size() > 1) {
        // Join order decides: with A off and B and C on, B is kept and C is turned off.
        Toggle* keep = GetFirstActiveToggle();
        for (Toggle* t : on)
            if (t != keep) t->SetIsOn(false);
    }
}

}  // namespace ui
