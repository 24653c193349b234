/*
 * Gives a control its visual state and its place in directional navigation. Pointer and selection
 * events set three flags, currentSelectionState reduces them to one state, and DoStateTransition
 * shows that state as a tint, a sprite or an animation trigger. m_shownState remembers what was
 * last shown, so an event that does not change the state causes no new transition. Enabled
 * controls register in a shared list, which FindSelectable searches for a neighbour when a move
 * arrives.
 */
#include "platform/ui/selectable.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/enabled_list.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"

namespace ui {

namespace {

using Enabled = EnabledList<Selectable>;

// Alpha is scaled along with the colour channels.
engine::Color Times(engine::Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }

}  // namespace

const char* ToString(Selectable::SelectionState state) {
    switch (state) {
        case Selectable::SelectionState::Normal: return "Normal";
        case Selectable::SelectionState::Highlighted: return "Highlighted";
        case Selectable::SelectionState::Pressed: return "Pressed";
        case Selectable::SelectionState::Selected: return "Selected";
        case Selectable::SelectionState::Disabled: return "Disabled";
    }
    return "?";
}

// The list holds plain pointers, so an object destroyed while still registered must take itself
// out.
Selectable::~Selectable() { Enabled::Remove(this); }

const std::vector<Selectable*>& Selectable::allSelectables() { return Enabled::Items(); }

// Called for its side effect: the lookup caches the graphic.
void Selectable::Awake() { targetGraphic(); }

Graphic* Selectable::targetGraphic() const {
    // Looks for a graphic on the same object until one is found, and again if the cached one goes
    // away. Once SetTargetGraphic has been called the search stops, so a graphic explicitly set to
    // null stays null.
    if (!m_targetGraphic && !m_targetGraphicSet && IsAlive()) m_targetGraphic = sceneObject().GetComponent<Graphic>();
    return m_targetGraphic.Get();
}

void Selectable::OnEnable() {
    Enabled::Add(this);
    const EventSystem* system = EventSystem::current();
    // Selection may have changed while the control was disabled, so it is read from the event
    // system and not from the last event received.
    m_hasSelection = system && system->currentSelectedObject() == &sceneObject();
    m_pointerDown = false;
    m_shownState = currentSelectionState();
    // Applied at once, so a control that appears does not fade in from another state's colour.
    DoStateTransition(m_shownState, true);
}

void Selectable::OnDisable() {
    // Leaves the list first, so navigation no longer finds the control while its look is being
    // reset.
    Enabled::Remove(this);
    InstantClearState();
}

void Selectable::SetInteractable(bool on) {
    if (m_interactable == on) return;
    // Set before the selection is dropped, so a deselect event raised by that call already finds
    // the new setting.
    m_interactable = on;
    if (!on) {
        EventSystem* system = EventSystem::current();
        if (system && system->currentSelectedObject() == &sceneObject()) system->SetSelectedObject(nullptr);
    }
    EvaluateAndTransitionToSelectionState();
}

void Selectable::SetTransition(Transition t) {
    if (m_transition == t) return;
    // Has to run before the assignment, because it picks what to undo by the current m_transition.
    InstantClearState();  // leave no tint, sprite or trigger of the old kind behind
    m_transition = t;
    RefreshTransition();
}

void Selectable::SetColors(const ColorBlock& colors) {
    // A bad block is refused as a whole and the previous colours stay. The finite checks are
    // needed because NaN would pass the comparisons with 0.
    if (!std::isfinite(colors.fadeDuration) || colors.fadeDuration < 0 || !std::isfinite(colors.colorMultiplier) ||
        colors.colorMultiplier < 0) {
        engine::Log::Warning("[Selectable] " + sceneObject().name() + ": colour block refused (fade duration and multiplier must be finite and not negative)", this);
        return;
    }
    m_colors = colors;
    RefreshTransition();
}

void Selectable::SetSpriteState(SpriteState state) {
    m_spriteState = std::move(state);
    RefreshTransition();
}

void Selectable::SetAnimationTriggers(AnimationTriggers triggers) {
    m_animationTriggers = std::move(triggers);
    RefreshTransition();
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    m_targetGraphic = graphic;
    // Marks the choice as explicit, even when it is null, which turns off the automatic lookup in
    // targetGraphic.
    m_targetGraphicSet = true;
    RefreshTransition();
}

Image* Selectable::image() const { return dynamic_cast<Image*>(targetGraphic()); }

// The order of the tests is the priority. A disabled control shows Disabled whatever the pointer
// does, a held press shows Pressed even after the pointer has left, and a selected control under
// the pointer shows Selected, not Highlighted.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (m_pointerDown) return SelectionState::Pressed;
    if (m_hasSelection) return SelectionState::Selected;
    if (m_pointerInside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

// The event handlers come through here after changing a flag. Entering a control that is already
// selected, for example, leaves the state at Selected and so starts no second fade.
void Selectable::EvaluateAndTransitionToSelectionState() {
    if (!isActiveAndEnabled() || currentSelectionState() == m_shownState) return;
    RefreshTransition();
}

// Applies the current state even if it is unchanged. The setters need this: new colours or sprites
// must show although the state is the same.
void Selectable::RefreshTransition() {
    if (!isActiveAndEnabled()) return;
    m_shownState = currentSelectionState();
    DoStateTransition(m_shownState, false);
}

// Drops the flags and returns the look to neutral without a fade: a white tint, no override
// sprite, or the normal trigger. It calls the effect functions directly, since DoStateTransition
// does nothing on an inactive object, which is a usual case when disabling.
void Selectable::InstantClearState() {
    m_pointerInside = m_pointerDown = m_hasSelection = false;
    m_shownState = SelectionState::Normal;
    switch (m_transition) {
        case Transition::ColorTint: StartColorTween({1, 1, 1, 1}, true); break;
        case Transition::SpriteSwap: DoSpriteSwap(nullptr); break;
        case Transition::Animation: TriggerAnimation(m_animationTriggers.normalTrigger); break;
        case Transition::None: break;
    }
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    if (!sceneObject().activeInHierarchy()) return;
    engine::Color tint{1, 1, 1, 1};
    std::shared_ptr<const content::Sprite> sprite;
    // The switch below collects a tint, a sprite and a trigger for the state, and the second
    // switch uses the one that fits the transition kind. Normal has no sprite of its own: the null
    // removes the override and the image's own sprite shows again.
    const std::string* trigger = &m_animationTriggers.normalTrigger;
    switch (state) {
        case SelectionState::Normal: tint = m_colors.normalColor; break;
        case SelectionState::Highlighted:
            tint = m_colors.highlightedColor;
            sprite = m_spriteState.highlightedSprite;
            trigger = &m_animationTriggers.highlightedTrigger;
            break;
        case SelectionState::Pressed:
            tint = m_colors.pressedColor;
            sprite = m_spriteState.pressedSprite;
            trigger = &m_animationTriggers.pressedTrigger;
            break;
        case SelectionState::Selected:
            tint = m_colors.selectedColor;
            sprite = m_spriteState.selectedSprite;
            trigger = &m_animationTriggers.selectedTrigger;
            break;
        case SelectionState::Disabled:
            tint = m_colors.disabledColor;
            sprite = m_spriteState.disabledSprite;
            trigger = &m_animationTriggers.disabledTrigger;
            break;
    }
    switch (m_transition) {
        // The multiplier is applied here and not stored in the colours: a channel of 0.5 with a
        // multiplier of 2 is sent as 1.
        case Transition::ColorTint: StartColorTween(Times(tint, m_colors.colorMultiplier), instant); break;
        case Transition::SpriteSwap: DoSpriteSwap(std::move(sprite)); break;
        case Transition::Animation: TriggerAnimation(*trigger); break;
        case Transition::None: break;
    }
}

void Selectable::StartColorTween(engine::Color target, bool instant) {
    if (Graphic* g = targetGraphic()) g->CrossFadeColor(target, instant ? 0 : m_colors.fadeDuration, true, true);
}

void Selectable::DoSpriteSwap(std::shared_ptr<const content::Sprite> sprite) {
    // Without a target graphic, or with one that is not an Image, a sprite swap does nothing.
    if (Image* i = image()) i->SetOverrideSprite(std::move(sprite));
}

void Selectable::TriggerAnimation(const std::string& trigger) {
    if (m_transition != Transition::Animation || trigger.empty()) return;
    IAnimationTriggerTarget* target = nullptr;
    // Takes the first live component that accepts triggers. A behaviour that is disabled is passed
    // over, so a later component can still be chosen.
    for (const auto& c : sceneObject().components()) {
        auto* t = dynamic_cast<IAnimationTriggerTarget*>(c.get());
        if (!t || !c->IsAlive()) continue;
        if (auto* b = dynamic_cast<engine::Behaviour*>(c.get()); b && !b->isActiveAndEnabled()) continue;
        target = t;
        break;
    }
    if (!target) return;
    // Clears all five triggers before setting one, so that a trigger left pending by a quick
    // change of state cannot fire after the new one.
    for (const std::string* t : {&m_animationTriggers.normalTrigger, &m_animationTriggers.highlightedTrigger, &m_animationTriggers.pressedTrigger,
                                 &m_animationTriggers.selectedTrigger, &m_animationTriggers.disabledTrigger})
        target->ResetTrigger(*t);
    target->SetTrigger(trigger);
}

void Selectable::Select() {
    EventSystem* system = EventSystem::current();
    // Asking for a selection from inside a selection change, such as from a select handler, is
    // ignored and not nested.
    if (!system || system->alreadySelecting()) return;
    system->SetSelectedObject(&sceneObject());
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button != engine::PointerButton::Left) return;
    EventSystem* system = EventSystem::current();
    // Selection comes before the pressed flag, so a select event raised by this call is handled
    // first and the control ends up showing Pressed. With navigation mode None a press does not
    // take the selection.
    if (IsInteractable() && m_navigation.mode != Navigation::Mode::None && system) system->SetSelectedObject(&sceneObject(), &eventData);
    m_pointerDown = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    if (eventData.button != engine::PointerButton::Left) return;
    // The state falls back to whatever the other flags say, such as Selected if the press took the
    // selection.
    m_pointerDown = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    m_pointerInside = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerExit(PointerEventData&) {
    m_pointerInside = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnSelect(engine::BaseEventData&) {
    m_hasSelection = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect(engine::BaseEventData&) {
    m_hasSelection = false;
    EvaluateAndTransitionToSelectionState();
}

namespace {

// An explicit neighbour that is gone, disabled or not interactable counts as none; no other
// control is searched for in its place.
Selectable* Usable(const engine::Ref<Selectable>& s) {
    Selectable* p = s.Get();
    return p && p->isActiveAndEnabled() && p->IsInteractable() ? p : nullptr;
}

// The middle of the rectangle in world space, so controls with different pivots compare fairly. An
// object without a rectangle uses its position.
engine::Vector3 CentreOf(const Selectable& s) {
    const engine::RectNode* r = s.sceneObject().rectNode();
    if (!r) return s.node().position();
    const engine::Rect rect = r->rect();
    return r->TransformPoint({rect.x + rect.width / 2, rect.y + rect.height / 2, 0});
}

}  // namespace

// Scores every enabled, interactable control that takes part in navigation and returns the best,
// or null when nothing lies in that direction. Only x and y count; depth is ignored.
Selectable* Selectable::FindSelectable(engine::Vector2 direction) const {
    const engine::Vector3 from = CentreOf(*this);
    Selectable* best = nullptr;
    float bestScore = 0;
    for (Selectable* other : allSelectables()) {
        if (other == this || !other->IsInteractable() || other->m_navigation.mode == Navigation::Mode::None) continue;
        const engine::Vector3 to = CentreOf(*other);
        const float dx = to.x - from.x, dy = to.y - from.y;
        const float along = dx * direction.x + dy * direction.y;
        const float distance2 = dx * dx + dy * dy;
        // Drops what lies behind or exactly to the side, and keeps the division below from
        // dividing by zero.
        if (!(along > 0) || !(distance2 > 0)) continue;
        // Favours what lies straight ahead and near.
        const float score = along / distance2;
        // Moving right, a control at (50, 0) scores 50 / 2500 = 0.02, while (100, 0) and (50, 50)
        // both score 0.01. On a tie the one earlier in the list is kept.
        if (score > bestScore) {
            bestScore = score;
            best = other;
        }
    }
    return best;
}

// `horizontal` tells which axis the request is on, so the Horizontal and Vertical modes can refuse
// the other one. Only Explicit mode looks at the assigned neighbour.
Selectable* Selectable::FindAlong(const engine::Ref<Selectable>& explicitTarget, engine::Vector2 direction, bool horizontal) const {
    switch (m_navigation.mode) {
        case Navigation::Mode::Explicit: return Usable(explicitTarget);
        case Navigation::Mode::Automatic: return FindSelectable(direction);
        case Navigation::Mode::Horizontal: return horizontal ? FindSelectable(direction) : nullptr;
        case Navigation::Mode::Vertical: return horizontal ? nullptr : FindSelectable(direction);
        case Navigation::Mode::None: return nullptr;
    }
    return nullptr;
}

Selectable* Selectable::FindSelectableOnLeft() const { return FindAlong(m_navigation.selectOnLeft, {-1, 0}, true); }
Selectable* Selectable::FindSelectableOnRight() const { return FindAlong(m_navigation.selectOnRight, {1, 0}, true); }
Selectable* Selectable::FindSelectableOnUp() const { return FindAlong(m_navigation.selectOnUp, {0, 1}, false); }
Selectable* Selectable::FindSelectableOnDown() const { return FindAlong(m_navigation.selectOnDown, {0, -1}, false); }

void Selectable::OnMove(engine::AxisEventData& eventData) {
    Selectable* next = nullptr;
    switch (eventData.moveDir) {
        case engine::MoveDirection::Left: next = FindSelectableOnLeft(); break;
        case engine::MoveDirection::Right: next = FindSelectableOnRight(); break;
        case engine::MoveDirection::Up: next = FindSelectableOnUp(); break;
        case engine::MoveDirection::Down: next = FindSelectableOnDown(); break;
        case engine::MoveDirection::None: break;
    }
    // With no neighbour the event is left unused and the selection stays where it is.
    if (!next) return;
    eventData.Use();
    next->Select();
}

}  // namespace ui
