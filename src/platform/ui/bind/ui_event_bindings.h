// The UI event system and the selectables as scripts see them. RegisterUiEventBindings() adds
// the binder "ui_events" to every Lua environment made afterwards (after the render bindings,
// which bind Engine.Camera, and the UI core's, which bind Engine.UI.Graphic and Engine.UI.Image; the
// pointer event data is the Lua host's Engine.PointerEventData).
//
//   Engine.EventSystems.EventTriggerType (the event kinds), RaycastResult (value: sceneObject,
//     module, distance, index, depth, sortingLayer, sortingOrder, screenPosition, worldPosition,
//     worldNormal, isValid), BaseRaycaster (eventCamera, sortOrderPriority, renderOrderPriority;
//     GetRaycasters()), EventSystem (current, currentSelectedObject, SetSelectedObject,
//     firstSelectedObject, alreadySelecting, pixelDragThreshold, sendNavigationEvents,
//     RaycastAll(data) -> RaycastResult[], IsPointerOverObject([id]), currentInputModule,
//     tostring(): the selection and the tracked pointers),
//     BaseInputModule, StandaloneInputModule, ExecuteEvents (Execute, ExecuteHierarchy,
//     CanHandleEvent, GetEventHandler, PassEvent: each with an EventTriggerType; the kinds as
//     pointerClickHandler and the like)
//   Engine.UI.GraphicRaycaster (ignoreReversedGraphics), Engine.UI.ColorBlock and
//     Engine.UI.AnimationTriggers (values), Engine.UI.Navigation.Mode, Engine.UI.Selectable
//     (interactable, transition, colors, navigationMode, SetNavigationTargets, animationTriggers,
//     targetGraphic, image, targetGraphicObject, currentSelectionState, IsInteractable, IsHighlighted, IsPressed,
//     Select, FindSelectable(direction), FindSelectableOn*, allSelectables),
//     Engine.UI.Button (onClick), Engine.UI.Toggle (isOn, SetIsOnWithoutNotify, group, graphic, graphicObject,
//     toggleTransition, onValueChanged), Engine.UI.ToggleGroup (allowSwitchOff, AnyTogglesOn,
//     ActiveToggles, GetFirstActiveToggle, SetAllTogglesOff, NotifyToggleOn, EnsureValidState),
//     Engine.UI.Slider (value, normalizedValue, minValue, maxValue, wholeNumbers, direction,
//     fillRect, handleRect, SetValueWithoutNotify, onValueChanged), Engine.UI.Scrollbar (value,
//     size, numberOfSteps, direction, handleRect, SetValueWithoutNotify, onValueChanged); their
//     events (AddListener(fn), RemoveListener(fn), RemoveAllListeners, Invoke, listenerCount).
//   Components are found and added with Get(go) / Add(go) on each component class.
// Main thread only.
#pragma once

namespace lua {
class Binder;
}

namespace ui {

void RegisterUiEventBindings();
void BindUiEvents(lua::Binder& binder);

}  // namespace ui
