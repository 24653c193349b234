// Registrations of the UI event system and the selectables (see ui_event_bindings.h).
#include "platform/ui/bind/ui_event_bindings.h"

#include "platform/ui/bind/ui_event_handle.h"

#include <string>
#include <vector>

#include "platform/engine/event_trigger.h"
#include "platform/engine/node.h"
#include "platform/engine/pointer_event.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "platform/render/bind/shared_converters.h"
#include "platform/render/camera.h"
#include "platform/ui/base_input_module.h"
#include "platform/ui/base_raycaster.h"
#include "platform/ui/button.h"
#include "platform/ui/event_system.h"
#include "platform/ui/execute_events.h"
#include "platform/ui/graphic.h"
#include "platform/ui/graphic_raycaster.h"
#include "platform/ui/image.h"
#include "platform/ui/pass_event.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/standalone_input_module.h"
#include "platform/ui/toggle.h"
#include "platform/ui/toggle_group.h"

namespace ui {
namespace {

using engine::EventTriggerType;
using engine::SceneObject;

// --- control events (handles: ui_event_handle.h) ------------------------------------------------

// --- event execution -----------------------------------------------------------------------------

const detail::EventKind& KindOf(EventTriggerType type) {
    switch (type) {
        case EventTriggerType::PointerEnter: return PointerEnterEvent::kind;
        case EventTriggerType::PointerExit: return PointerExitEvent::kind;
        case EventTriggerType::PointerDown: return PointerDownEvent::kind;
        case EventTriggerType::PointerUp: return PointerUpEvent::kind;
        case EventTriggerType::PointerClick: return PointerClickEvent::kind;
        case EventTriggerType::Drag: return DragEvent::kind;
        case EventTriggerType::Drop: return DropEvent::kind;
        case EventTriggerType::Scroll: return ScrollEvent::kind;
        case EventTriggerType::UpdateSelected: return UpdateSelectedEvent::kind;
        case EventTriggerType::Select: return SelectEvent::kind;
        case EventTriggerType::Deselect: return DeselectEvent::kind;
        case EventTriggerType::Move: return MoveEvent::kind;
        case EventTriggerType::InitializePotentialDrag: return InitializePotentialDragEvent::kind;
        case EventTriggerType::BeginDrag: return BeginDragEvent::kind;
        case EventTriggerType::EndDrag: return EndDragEvent::kind;
        case EventTriggerType::Submit: return SubmitEvent::kind;
        case EventTriggerType::Cancel: return CancelEvent::kind;
    }
    throw lua::detail::ArgError(3, "an Engine.EventSystems.EventTriggerType expected");
}

bool IsPointerKind(EventTriggerType type) {
    switch (type) {
        case EventTriggerType::UpdateSelected:
        case EventTriggerType::Select:
        case EventTriggerType::Deselect:
        case EventTriggerType::Move:
        case EventTriggerType::Submit:
        case EventTriggerType::Cancel: return false;
        default: return true;
    }
}

// Runs `send` with event data of the kind's type made from the script's pointer data.
template <class F>
auto WithData(const engine::PointerEventData& script, EventTriggerType type, F send) {
    if (type == EventTriggerType::Move) {
        engine::AxisEventData axis;
        return send(static_cast<void*>(&axis));
    }
    if (!IsPointerKind(type)) {
        engine::BaseEventData plain;
        return send(static_cast<void*>(&plain));
    }
    PointerEventData data;
    static_cast<engine::PointerEventData&>(data) = script;
    return send(static_cast<void*>(&data));
}

void BindExecution(lua::Binder& b) {
    b.Enum<EventTriggerType>("Engine.EventSystems.EventTriggerType")
        .Value("PointerEnter", EventTriggerType::PointerEnter)
        .Value("PointerExit", EventTriggerType::PointerExit)
        .Value("PointerDown", EventTriggerType::PointerDown)
        .Value("PointerUp", EventTriggerType::PointerUp)
        .Value("PointerClick", EventTriggerType::PointerClick)
        .Value("Drag", EventTriggerType::Drag)
        .Value("Drop", EventTriggerType::Drop)
        .Value("Scroll", EventTriggerType::Scroll)
        .Value("UpdateSelected", EventTriggerType::UpdateSelected)
        .Value("Select", EventTriggerType::Select)
        .Value("Deselect", EventTriggerType::Deselect)
        .Value("Move", EventTriggerType::Move)
        .Value("InitializePotentialDrag", EventTriggerType::InitializePotentialDrag)
        .Value("BeginDrag", EventTriggerType::BeginDrag)
        .Value("EndDrag", EventTriggerType::EndDrag)
        .Value("Submit", EventTriggerType::Submit)
        .Value("Cancel", EventTriggerType::Cancel);

    struct ExecuteEventsTag {};
    b.Class<ExecuteEventsTag>("Engine.EventSystems.ExecuteEvents")
        .StaticFunction("Execute", [](SceneObject* target, const engine::PointerEventData& data, EventTriggerType type) {
            return WithData(data, type, [&](void* d) { return detail::ExecuteOn(target, d, KindOf(type)); });
        })
        .Params({"target", "eventData", "kind"})
        .StaticFunction("ExecuteHierarchy", [](SceneObject* root, const engine::PointerEventData& data, EventTriggerType type) {
            return WithData(data, type, [&](void* d) { return detail::ExecuteUpHierarchy(root, d, KindOf(type)); });
        })
        .Params({"root", "eventData", "kind"})
        .StaticFunction("CanHandleEvent", [](const SceneObject* go, EventTriggerType type) { return detail::CanHandle(go, KindOf(type)); })
        .Params({"go", "kind"})
        .StaticFunction("GetEventHandler", [](SceneObject* root, EventTriggerType type) { return detail::HandlerUpHierarchy(root, KindOf(type)); })
        .Params({"root", "kind"})
        // Hands a pointer event to the first object below `go` under the pointer that handles it.
        .StaticFunction("PassEvent", [](SceneObject* go, const engine::PointerEventData& script, EventTriggerType type) -> SceneObject* {
            if (!IsPointerKind(type)) throw lua::detail::ArgError(3, "a pointer event kind expected");
            PointerEventData data;
            static_cast<engine::PointerEventData&>(data) = script;
            return detail::PassEventBelow(go, data, KindOf(type));
        })
        .Params({"go", "eventData", "kind"})
        .Constant("pointerEnterHandler", EventTriggerType::PointerEnter)
        .Constant("pointerExitHandler", EventTriggerType::PointerExit)
        .Constant("pointerDownHandler", EventTriggerType::PointerDown)
        .Constant("pointerUpHandler", EventTriggerType::PointerUp)
        .Constant("pointerClickHandler", EventTriggerType::PointerClick)
        .Constant("initializePotentialDrag", EventTriggerType::InitializePotentialDrag)
        .Constant("beginDragHandler", EventTriggerType::BeginDrag)
        .Constant("dragHandler", EventTriggerType::Drag)
        .Constant("endDragHandler", EventTriggerType::EndDrag)
        .Constant("dropHandler", EventTriggerType::Drop)
        .Constant("scrollHandler", EventTriggerType::Scroll)
        .Constant("updateSelectedHandler", EventTriggerType::UpdateSelected)
        .Constant("selectHandler", EventTriggerType::Select)
        .Constant("deselectHandler", EventTriggerType::Deselect)
        .Constant("moveHandler", EventTriggerType::Move)
        .Constant("submitHandler", EventTriggerType::Submit)
        .Constant("cancelHandler", EventTriggerType::Cancel);
}

// --- event system, modules, raycasters -----------------------------------------------------------

void BindEventSystem(lua::Binder& b) {
    b.Class<RaycastResult>("Engine.EventSystems.RaycastResult")
        .ValueType()
        .Constructor<>()
        .Property("sceneObject", [](const RaycastResult& r) { return r.sceneObject.Get(); })
        .Property("module", [](const RaycastResult& r) { return r.module.Get(); })
        .Field("distance", &RaycastResult::distance)
        .Field("index", &RaycastResult::index)
        .Field("depth", &RaycastResult::depth)
        .Field("sortingLayer", &RaycastResult::sortingLayer)
        .Field("sortingOrder", &RaycastResult::sortingOrder)
        .Field("worldPosition", &RaycastResult::worldPosition)
        .Field("worldNormal", &RaycastResult::worldNormal)
        .Field("screenPosition", &RaycastResult::screenPosition)
        .Property("isValid", &RaycastResult::isValid)
        .Method("Clear", &RaycastResult::Clear);

    b.Class<BaseRaycaster>("Engine.EventSystems.BaseRaycaster")
        .Base<engine::Behaviour>()
        .Property("eventCamera", &BaseRaycaster::eventCamera)
        .Property("sortOrderPriority", &BaseRaycaster::sortOrderPriority)
        .Property("renderOrderPriority", &BaseRaycaster::renderOrderPriority)
        .StaticFunction("GetRaycasters", [] { return BaseRaycaster::GetRaycasters(); });
    auto graphicRaycaster = b.Class<GraphicRaycaster>("Engine.UI.GraphicRaycaster");
    graphicRaycaster.Base<BaseRaycaster>().Property("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics,
                                                    &GraphicRaycaster::SetIgnoreReversedGraphics);
    ComponentAccess(graphicRaycaster);

    b.Class<BaseInputModule>("Engine.EventSystems.BaseInputModule")
        .Base<engine::Behaviour>()
        .Property("eventSystem", &BaseInputModule::eventSystem)
        .Method("IsPointerOverObject", &BaseInputModule::IsPointerOverObject);
    auto standalone = b.Class<StandaloneInputModule>("Engine.EventSystems.StandaloneInputModule");
    standalone.Base<BaseInputModule>();
    ComponentAccess(standalone);

    auto system = b.Class<EventSystem>("Engine.EventSystems.EventSystem");
    system.Base<engine::Behaviour>()
        .StaticProperty("current", &EventSystem::current, [](EventSystem* s) { EventSystem::SetCurrent(s); })
        .Property("currentSelectedObject", &EventSystem::currentSelectedObject)
        .Property("firstSelectedObject", &EventSystem::firstSelectedObject, &EventSystem::SetFirstSelectedObject)
        .Property("alreadySelecting", &EventSystem::alreadySelecting)
        .Property("pixelDragThreshold", &EventSystem::pixelDragThreshold, &EventSystem::SetPixelDragThreshold)
        .Property("sendNavigationEvents", &EventSystem::sendNavigationEvents, &EventSystem::SetSendNavigationEvents)
        .Property("currentInputModule", &EventSystem::currentInputModule)
        .Method("SetSelectedObject", [](EventSystem& s, SceneObject* go) { s.SetSelectedObject(go); })
        .Method("RaycastAll", [](EventSystem& s, const engine::PointerEventData& script) {
            PointerEventData data;
            static_cast<engine::PointerEventData&>(data) = script;
            std::vector<RaycastResult> hits;
            s.RaycastAll(data, hits);
            return hits;
        })
        .Method("IsPointerOverObject", [](const EventSystem& s, std::optional<int> id) { return s.IsPointerOverObject(id.value_or(-1)); })
        .Method("UpdateModules", &EventSystem::UpdateModules)
        .ToString([](const EventSystem& s) { return s.Describe(); });
    ComponentAccess(system);
}

// --- selectables ---------------------------------------------------------------------------------

void BindSelectables(lua::Binder& b) {
    using S = Selectable;
    b.Class<ColorBlock>("Engine.UI.ColorBlock")
        .ValueType()
        .Constructor<>()
        .StaticProperty("defaultColorBlock", &ColorBlock::defaultColorBlock)
        .Field("normalColor", &ColorBlock::normalColor)
        .Field("highlightedColor", &ColorBlock::highlightedColor)
        .Field("pressedColor", &ColorBlock::pressedColor)
        .Field("selectedColor", &ColorBlock::selectedColor)
        .Field("disabledColor", &ColorBlock::disabledColor)
        .Field("colorMultiplier", &ColorBlock::colorMultiplier)
        .Field("fadeDuration", &ColorBlock::fadeDuration);
    b.Class<AnimationTriggers>("Engine.UI.AnimationTriggers")
        .ValueType()
        .Constructor<>()
        .Field("normalTrigger", &AnimationTriggers::normalTrigger)
        .Field("highlightedTrigger", &AnimationTriggers::highlightedTrigger)
        .Field("pressedTrigger", &AnimationTriggers::pressedTrigger)
        .Field("selectedTrigger", &AnimationTriggers::selectedTrigger)
        .Field("disabledTrigger", &AnimationTriggers::disabledTrigger);

    auto selectable = b.Class<S>("Engine.UI.Selectable");
    selectable.Base<engine::Behaviour>()
        .StaticProperty("allSelectables", [] { return S::allSelectables(); })
        .Property("interactable", &S::interactable, &S::SetInteractable)
        .Property("transition", &S::transition, &S::SetTransition)
        .Property("colors", &S::colors, &S::SetColors)
        .Property("animationTriggers", &S::animationTriggers, [](S& s, AnimationTriggers t) { s.SetAnimationTriggers(std::move(t)); })
        .Property("navigationMode", [](const S& s) { return s.navigation().mode; },
                  [](S& s, Navigation::Mode mode) {
                      Navigation n = s.navigation();
                      n.mode = mode;
                      s.SetNavigation(n);
                  })
        .Property("targetGraphic", &S::targetGraphic, &S::SetTargetGraphic)
        // The object whose graphic the transitions act on (nil: none); setting takes its graphic.
        .Property("targetGraphicObject", [](const S& s) -> SceneObject* { return s.targetGraphic() ? &s.targetGraphic()->sceneObject() : nullptr; },
                  [](S& s, SceneObject* go) { s.SetTargetGraphic(go ? go->GetComponent<Graphic>() : nullptr); })
        .Property("image", &S::image)
        .Property("currentSelectionState", &S::currentSelectionState)
        .Method("IsInteractable", &S::IsInteractable)
        .Method("IsHighlighted", &S::IsHighlighted)
        .Method("IsPressed", &S::IsPressed)
        .Method("Select", &S::Select)
        .Method("FindSelectable", &S::FindSelectable)
        .Method("FindSelectableOnLeft", &S::FindSelectableOnLeft)
        .Method("FindSelectableOnRight", &S::FindSelectableOnRight)
        .Method("FindSelectableOnUp", &S::FindSelectableOnUp)
        .Method("FindSelectableOnDown", &S::FindSelectableOnDown)
        // Explicit neighbours for navigation (nil: none).
        .Method("SetNavigationTargets", [](S& s, S* up, S* down, S* left, S* right) {
            Navigation n = s.navigation();
            n.selectOnUp = up;
            n.selectOnDown = down;
            n.selectOnLeft = left;
            n.selectOnRight = right;
            s.SetNavigation(n);
        })
        .Params({"up", "down", "left", "right"});
    ComponentAccess(selectable);

    BindEvent<Button>(b, "Engine.UI.Button.ButtonClickedEvent");
    auto button = b.Class<Button>("Engine.UI.Button");
    button.Base<S>().Property("onClick", [](Button& x) { return HandleOf(x, &Button::onClick); });
    ComponentAccess(button);

    BindEvent<Toggle, bool>(b, "Engine.UI.Toggle.ToggleEvent");
    auto toggle = b.Class<Toggle>("Engine.UI.Toggle");
    toggle.Base<S>()
        .Property("isOn", &Toggle::isOn, &Toggle::SetIsOn)
        .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify)
        .Property("toggleTransition", &Toggle::toggleTransition, &Toggle::SetToggleTransition)
        .Property("group", &Toggle::group, &Toggle::SetGroup)
        .Property("graphic", &Toggle::graphic, &Toggle::SetGraphic)
        // The object of the graphic shown when on (the checkmark); setting takes its graphic.
        .Property("graphicObject", [](const Toggle& t) -> SceneObject* { return t.graphic() ? &t.graphic()->sceneObject() : nullptr; },
                  [](Toggle& t, SceneObject* go) { t.SetGraphic(go ? go->GetComponent<Graphic>() : nullptr); })
        .Property("onValueChanged", [](Toggle& x) { return HandleOf(x, &Toggle::onValueChanged); });
    ComponentAccess(toggle);

    auto group = b.Class<ToggleGroup>("Engine.UI.ToggleGroup");
    group.Base<engine::Behaviour>()
        .Property("allowSwitchOff", &ToggleGroup::allowSwitchOff, &ToggleGroup::SetAllowSwitchOff)
        .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn)
        .Method("ActiveToggles", &ToggleGroup::ActiveToggles)
        .Method("GetFirstActiveToggle", &ToggleGroup::GetFirstActiveToggle)
        .Method("SetAllTogglesOff", [](ToggleGroup& g, std::optional<bool> send) { g.SetAllTogglesOff(send.value_or(true)); })
        .Method("NotifyToggleOn", [](ToggleGroup& g, Toggle* t, std::optional<bool> send) { g.NotifyToggleOn(t, send.value_or(true)); })
        .Method("RegisterToggle", &ToggleGroup::RegisterToggle)
        .Method("UnregisterToggle", &ToggleGroup::UnregisterToggle)
        .Method("EnsureValidState", &ToggleGroup::EnsureValidState);
    ComponentAccess(group);

    BindEvent<Slider, float>(b, "Engine.UI.Slider.SliderEvent");
    auto slider = b.Class<Slider>("Engine.UI.Slider");
    slider.Base<S>()
        .Property("value", &Slider::value, &Slider::SetValue)
        .Property("normalizedValue", &Slider::normalizedValue, &Slider::SetNormalizedValue)
        .Property("minValue", &Slider::minValue, &Slider::SetMinValue)
        .Property("maxValue", &Slider::maxValue, &Slider::SetMaxValue)
        .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::SetWholeNumbers)
        .Property("direction", &Slider::direction, &Slider::SetDirection)
        .Property("fillRect", &Slider::fillRect, &Slider::SetFillRect)
        .Property("handleRect", &Slider::handleRect, &Slider::SetHandleRect)
        .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
        .Property("onValueChanged", [](Slider& x) { return HandleOf(x, &Slider::onValueChanged); });
    ComponentAccess(slider);

    BindEvent<Scrollbar, float>(b, "Engine.UI.Scrollbar.ScrollEvent");
    auto scrollbar = b.Class<Scrollbar>("Engine.UI.Scrollbar");
    scrollbar.Base<S>()
        .Property("value", &Scrollbar::value, &Scrollbar::SetValue)
        .Property("size", &Scrollbar::size, &Scrollbar::SetSize)
        .Property("numberOfSteps", &Scrollbar::numberOfSteps, &Scrollbar::SetNumberOfSteps)
        .Property("direction", &Scrollbar::direction, &Scrollbar::SetDirection)
        .Property("handleRect", &Scrollbar::handleRect, &Scrollbar::SetHandleRect)
        .Method("SetValueWithoutNotify", &Scrollbar::SetValueWithoutNotify)
        .Property("onValueChanged", [](Scrollbar& x) { return HandleOf(x, &Scrollbar::onValueChanged); });
    ComponentAccess(scrollbar);

    // The enumerations inside the class tables, once the classes exist.
    b.Enum<S::Transition>("Engine.UI.Selectable.Transition")
        .Value("None", S::Transition::None)
        .Value("ColorTint", S::Transition::ColorTint)
        .Value("SpriteSwap", S::Transition::SpriteSwap)
        .Value("Animation", S::Transition::Animation);
    b.Enum<S::SelectionState>("Engine.UI.Selectable.SelectionState")
        .Value("Normal", S::SelectionState::Normal)
        .Value("Highlighted", S::SelectionState::Highlighted)
        .Value("Pressed", S::SelectionState::Pressed)
        .Value("Selected", S::SelectionState::Selected)
        .Value("Disabled", S::SelectionState::Disabled);
    b.Enum<Navigation::Mode>("Engine.UI.Navigation.Mode")
        .Value("None", Navigation::Mode::None)
        .Value("Horizontal", Navigation::Mode::Horizontal)
        .Value("Vertical", Navigation::Mode::Vertical)
        .Value("Automatic", Navigation::Mode::Automatic)
        .Value("Explicit", Navigation::Mode::Explicit);
    b.Enum<AxisDirection>("Engine.UI.Slider.Direction")
        .Value("LeftToRight", AxisDirection::LeftToRight)
        .Value("RightToLeft", AxisDirection::RightToLeft)
        .Value("BottomToTop", AxisDirection::BottomToTop)
        .Value("TopToBottom", AxisDirection::TopToBottom);
    b.Alias("Engine.UI.Scrollbar.Direction", "Engine.UI.Slider.Direction");
    b.Enum<Toggle::ToggleTransition>("Engine.UI.Toggle.ToggleTransition")
        .Value("None", Toggle::ToggleTransition::None)
        .Value("Fade", Toggle::ToggleTransition::Fade);
}

}  // namespace

void BindUiEvents(lua::Binder& b) {
    BindExecution(b);
    BindEventSystem(b);
    BindSelectables(b);
}

void RegisterUiEventBindings() { lua::Bindings::Register("ui_events", BindUiEvents); }

}  // namespace ui
