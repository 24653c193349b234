// A control the player can point at, press and select: the base of buttons, toggles, sliders and
// scrollbars.
//
// Its state follows the pointer and the selection: Disabled while not interactable, otherwise
// Pressed while a left press that began on it is held, Selected while it is the event system's
// selected object, Highlighted while a pointer is over it, Normal otherwise. Each change of state
// runs the transition (DoStateTransition, which subclasses may replace):
// - ColorTint: the target graphic's colour multiplier fades to the state's colour of `colors`
//   times colorMultiplier over fadeDuration seconds of unscaled time (at once when the state is
//   set on enabling);
// - SpriteSwap: the target graphic (an Image) shows the state's sprite of `spriteState` (its own
//   sprite for Normal);
// - Animation: the state's trigger of `animationTriggers` is set on the animation trigger target
//   on the object (other triggers reset first); nothing when there is none.
// A press selects the control unless its navigation mode is None. A move event selects the next
// control in its direction (see FindSelectable). Disabling clears the pointer state at once. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/ui/event_handlers.h"

namespace content {
class Sprite;
}

namespace ui {

class Graphic;
class Image;
class Selectable;

struct ColorBlock {
    engine::Color normalColor{1, 1, 1, 1};
    engine::Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    engine::Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1};
    engine::Color selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    engine::Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
    static ColorBlock defaultColorBlock() { return {}; }
    friend bool operator==(const ColorBlock&, const ColorBlock&) = default;
};

struct SpriteState {
    std::shared_ptr<const content::Sprite> highlightedSprite, pressedSprite, selectedSprite, disabledSprite;
};

struct AnimationTriggers {
    std::string normalTrigger = "Normal";
    std::string highlightedTrigger = "Highlighted";
    std::string pressedTrigger = "Pressed";
    std::string selectedTrigger = "Selected";
    std::string disabledTrigger = "Disabled";
};

struct Navigation {
    enum class Mode { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };
    Mode mode = Mode::Automatic;
    engine::Ref<Selectable> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;
};

// What plays a selectable's animation transition (an animator): triggers by name.
class IAnimationTriggerTarget {
public:
    virtual ~IAnimationTriggerTarget() = default;
    virtual void SetTrigger(const std::string& name) = 0;
    virtual void ResetTrigger(const std::string& name) = 0;
};

class Selectable : public engine::Behaviour,
                   public IMoveHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
    enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

    ~Selectable() override;

    // The enabled selectables, in the order they were enabled.
    static const std::vector<Selectable*>& allSelectables();

    bool interactable() const { return m_interactable; }
    void SetInteractable(bool on);
    Transition transition() const { return m_transition; }
    void SetTransition(Transition t);
    const ColorBlock& colors() const { return m_colors; }
    // Non-finite or negative fade durations and multipliers are refused (logged).
    void SetColors(const ColorBlock& colors);
    const SpriteState& spriteState() const { return m_spriteState; }
    void SetSpriteState(SpriteState state);
    const AnimationTriggers& animationTriggers() const { return m_animationTriggers; }
    void SetAnimationTriggers(AnimationTriggers triggers);
    const Navigation& navigation() const { return m_navigation; }
    void SetNavigation(Navigation navigation) { m_navigation = std::move(navigation); }

    // The graphic the transitions act on: the one set, or else the graphic on the same object
    // (found when first needed, so a graphic added after the control is found too).
    Graphic* targetGraphic() const;
    void SetTargetGraphic(Graphic* graphic);
    // The target graphic when it is an Image (the sprite swap's target).
    Image* image() const;

    virtual bool IsInteractable() const { return m_interactable; }
    SelectionState currentSelectionState() const;
    bool IsHighlighted() const { return isActiveAndEnabled() && IsInteractable() && m_pointerInside && !m_pointerDown && !m_hasSelection; }
    bool IsPressed() const { return isActiveAndEnabled() && IsInteractable() && m_pointerDown; }
    // Makes this the event system's selected object.
    virtual void Select();

    // The next control in a direction: the explicit neighbour with Explicit navigation, otherwise
    // the interactable selectable that lies most nearly straight ahead and near (Horizontal and
    // Vertical navigation look along their axis only; None finds nothing).
    Selectable* FindSelectable(engine::Vector2 direction) const;
    Selectable* FindSelectableOnLeft() const;
    Selectable* FindSelectableOnRight() const;
    Selectable* FindSelectableOnUp() const;
    Selectable* FindSelectableOnDown() const;

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnSelect(engine::BaseEventData& eventData) override;
    void OnDeselect(engine::BaseEventData& eventData) override;
    void OnMove(engine::AxisEventData& eventData) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    virtual void DoStateTransition(SelectionState state, bool instant);
    virtual void InstantClearState();
    // Runs the transition when the state changed (pointer and selection events).
    void EvaluateAndTransitionToSelectionState();
    // Runs the transition of the current state again (a setting of the transition changed).
    void RefreshTransition();

    void StartColorTween(engine::Color target, bool instant);
    void DoSpriteSwap(std::shared_ptr<const content::Sprite> sprite);
    void TriggerAnimation(const std::string& trigger);
    Selectable* FindAlong(const engine::Ref<Selectable>& explicitTarget, engine::Vector2 direction, bool horizontal) const;

    bool m_pointerInside = false;
    bool m_pointerDown = false;
    bool m_hasSelection = false;

private:
    bool m_interactable = true;
    Transition m_transition = Transition::ColorTint;
    ColorBlock m_colors;
    SpriteState m_spriteState;
    AnimationTriggers m_animationTriggers;
    Navigation m_navigation;
    mutable engine::Ref<Graphic> m_targetGraphic;
    bool m_targetGraphicSet = false;  // SetTargetGraphic was called: no looking on the object
    SelectionState m_shownState = SelectionState::Normal;  // what the last transition showed
};

const char* ToString(Selectable::SelectionState state);

}  // namespace ui
