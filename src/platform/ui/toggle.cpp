/*
 * Keeps a toggle's value, its graphic's alpha and its group in step. Clicks and submits go through
 * InternalToggle to Set, which settles the value with the group, then fades the graphic, then
 * raises the event. Registration follows enabling and disabling, while m_group remembers the group
 * in between.
 */
#include "platform/ui/toggle.h"

#include "platform/ui/graphic.h"
#include "platform/ui/toggle_group.h"

namespace ui {

namespace {
constexpr float kFadeSeconds = 0.1f;
}

Toggle::~Toggle() {
    if (ToggleGroup* g = m_group.Get()) g->UnregisterToggle(this);
}

void Toggle::SetGraphic(Graphic* graphic) {
    m_graphic = graphic;
    PlayEffect(true);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    SetToggleGroup(m_group.Get(), false);
    PlayEffect(true);
}

void Toggle::OnDisable() {
    if (ToggleGroup* g = m_group.Get()) g->UnregisterToggle(this);  // the group is kept for the next enabling
    Selectable::OnDisable();
}

void Toggle::SetToggleGroup(ToggleGroup* group, bool setMemberValue) {
    if (ToggleGroup* old = m_group.Get()) old->UnregisterToggle(this);
    if (setMemberValue) m_group = group;
    // An inactive toggle only remembers its group; OnEnable comes back here to register it.
    if (group && isActiveAndEnabled()) {
        group->RegisterToggle(this);
        if (m_isOn) group->NotifyToggleOn(this);
    }
}

void Toggle::Set(bool value, bool sendCallback) {
    // Also ends the recursion when the group switches off toggles that are already off.
    if (m_isOn == value) return;
    m_isOn = value;
    ToggleGroup* g = m_group.Get();
    if (g && g->isActiveAndEnabled() && isActiveAndEnabled()) {
        // m_isOn is already false when turning off, so AnyTogglesOn reports only the other
        // members; if none is on and the group forbids it, the value returns to true.
        if (m_isOn || (!g->AnyTogglesOn() && !g->allowSwitchOff())) {
            m_isOn = true;
            g->NotifyToggleOn(this, sendCallback);
        }
    }
    PlayEffect(m_toggleTransition == ToggleTransition::None);
    if (sendCallback) onValueChanged.Invoke(m_isOn);
}

void Toggle::PlayEffect(bool instant) {
    if (Graphic* g = m_graphic.Get()) g->CrossFadeAlpha(m_isOn ? 1.0f : 0.0f, instant ? 0.0f : kFadeSeconds, true);
}

void Toggle::InternalToggle() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!m_isOn);
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != engine::PointerButton::Left) return;
    InternalToggle();
}

void Toggle::OnSubmit(engine::BaseEventData&) { InternalToggle(); }

}  // namespace ui
