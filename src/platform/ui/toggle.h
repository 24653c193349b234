// A toggle: a selectable that is on or off; a left click or a submit flips it while it is active
// and interactable. Its graphic (the checkmark) fades in when on and out when off (at once with
// the transition None). onValueChanged is raised with the new value after every change made by
// SetIsOn, a click or its group; SetIsOnWithoutNotify changes it silently.
//
// In a group (toggle_group.h) at most one toggle is on: turning one on turns the others off; the
// last one on cannot be turned off unless the group allows switching off. Main thread.
#pragma once

#include "platform/engine/object.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace ui {

class Graphic;
class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    enum class ToggleTransition { None = 0, Fade = 1 };
    using ToggleEvent = UIEvent<bool>;
    ToggleEvent onValueChanged;

    ~Toggle() override;

    bool isOn() const { return m_isOn; }
    void SetIsOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }

    ToggleTransition toggleTransition() const { return m_toggleTransition; }
    void SetToggleTransition(ToggleTransition t) { m_toggleTransition = t; }
    Graphic* graphic() const { return m_graphic.Get(); }
    void SetGraphic(Graphic* graphic);

    ToggleGroup* group() const { return m_group.Get(); }
    void SetGroup(ToggleGroup* group) { SetToggleGroup(group, true); }

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(engine::BaseEventData& eventData) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ToggleGroup;
    void Set(bool value, bool sendCallback);
    void SetToggleGroup(ToggleGroup* group, bool setMemberValue);
    void PlayEffect(bool instant);
    void InternalToggle();

    bool m_isOn = true;
    ToggleTransition m_toggleTransition = ToggleTransition::Fade;
    engine::Ref<Graphic> m_graphic;
    engine::Ref<ToggleGroup> m_group;
};

}  // namespace ui
