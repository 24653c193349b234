// A group of toggles of which at most one is on (radio buttons). Toggles join it by naming it as
// their group while they are enabled.
//
// Turning a member on turns every other member off (each raises its value change). Without
// allowSwitchOff the group keeps one member on: the last one on cannot be turned off, and when the
// group starts or is enabled with none on, the first member is turned on; with several on, all
// but the first are turned off. Main thread.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace ui {

class Toggle;

class ToggleGroup : public engine::Behaviour {
public:
    bool allowSwitchOff() const { return m_allowSwitchOff; }
    void SetAllowSwitchOff(bool on) { m_allowSwitchOff = on; }

    // Turns every member but `toggle` off (raising their value changes when `sendCallback`).
    void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    bool AnyTogglesOn() const;
    // The members that are on, in the order they joined.
    std::vector<Toggle*> ActiveToggles() const;
    Toggle* GetFirstActiveToggle() const;
    void SetAllTogglesOff(bool sendCallback = true);
    void EnsureValidState();
    int memberCount() const;

protected:
    void Start() override { EnsureValidState(); }
    void OnEnable() override { EnsureValidState(); }

private:
    bool ValidMember(const Toggle* toggle) const;
    bool m_allowSwitchOff = false;
    std::vector<engine::Ref<Toggle>> m_toggles;
};

}  // namespace ui
