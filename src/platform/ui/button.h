// A button: a selectable that raises onClick when clicked with the left button (a press and a
// release on it, see the event system) or submitted, while it is active and interactable. A
// submit shows the pressed state for the fade duration, then the state it is in. Main thread.
#pragma once

#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace ui {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    using ButtonClickedEvent = UIEvent<>;
    ButtonClickedEvent onClick;

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(engine::BaseEventData& eventData) override;

protected:
    // Raises onClick when the button may be used.
    virtual void Press();
    void Update() override;
    void OnDisable() override;

private:
    float m_submitFadeLeft = -1;  // seconds of the submit's pressed look left; <0: none
};

}  // namespace ui
