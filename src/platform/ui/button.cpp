/*
 * Turns left clicks and submits into onClick through Press(), which drops them while the button is
 * inactive or not interactable. A submit also starts a pressed look, which Update() counts down in
 * unscaled time, so a paused time scale doesn't hold it.
 */
#include "platform/ui/button.h"

#include "platform/engine/time.h"

namespace ui {

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != engine::PointerButton::Left) return;
    Press();
}

void Button::OnSubmit(engine::BaseEventData&) {
    Press();
    // Listeners run inside Press() and may have disabled this button, so its state is checked
    // again.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    DoStateTransition(SelectionState::Pressed, false);
    m_submitFadeLeft = colors().fadeDuration;
}

void Button::Update() {
    if (m_submitFadeLeft < 0) return;
    m_submitFadeLeft -= engine::Time::unscaledDeltaTime();
    if (m_submitFadeLeft >= 0) return;
    m_submitFadeLeft = -1;
    DoStateTransition(currentSelectionState(), false);
}

void Button::OnDisable() {
    m_submitFadeLeft = -1;
    Selectable::OnDisable();
}

}  // namespace ui
