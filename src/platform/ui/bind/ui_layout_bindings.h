// The UI layout classes as scripts see them. RegisterUiLayoutBindings() adds the binder
// "ui_layout" to every Lua environment made afterwards. What scripts get:
//
//   Engine.UI.RectOffset (RectOffset(left, right, top, bottom); left, right, top, bottom,
//     horizontal, vertical), Engine.UI.TextAnchor,
//   Engine.UI.LayoutElement (ignoreLayout, min/preferred/flexible width and height, layoutPriority),
//   Engine.UI.LayoutGroup (padding, childAlignment; the min/preferred/flexible sizes it reports),
//   Engine.UI.HorizontalOrVerticalLayoutGroup (spacing, childForceExpandWidth/Height,
//     childControlWidth/Height, childScaleWidth/Height, reverseArrangement),
//   Engine.UI.HorizontalLayoutGroup, Engine.UI.VerticalLayoutGroup,
//   Engine.UI.GridLayoutGroup (startCorner, startAxis, cellSize, spacing, constraint,
//     constraintCount) with Engine.UI.GridLayoutGroup.Corner / .Axis / .Constraint,
//   Engine.UI.ContentSizeFitter (horizontalFit, verticalFit; .FitMode), Engine.UI.AspectRatioFitter
//     (aspectMode, aspectRatio; .AspectMode),
//   Engine.UI.LayoutRebuilder.MarkLayoutForRebuild(rect), .ForceRebuildLayoutImmediate(rect),
//   Engine.UI.LayoutUtility.GetMinSize/GetPreferredSize/GetFlexibleSize(rect, axis) and
//     GetMin/Preferred/FlexibleWidth/Height(rect),
//   Engine.UI.ScrollRect (content, viewport, horizontal, vertical, movementType, elasticity,
//     inertia, decelerationRate, scrollSensitivity, horizontal/verticalScrollbarVisibility and
//     spacing, velocity, isDragging, normalizedPosition, horizontal/verticalNormalizedPosition,
//     StopMovement(), onValueChanged (AddListener(fn(normalizedPosition)), RemoveListener(fn), ...),
//     horizontalScrollbar / verticalScrollbar (Engine.UI.Scrollbar), and the drag handlers OnBeginDrag/OnDrag/OnEndDrag/
//     OnScroll/OnInitializePotentialDrag(eventData) that a script hands a gesture on through)
//     with .MovementType and .ScrollbarVisibility.
// Components are found and added with Get(go) / Add(go). Main thread only.
#pragma once

namespace lua {
class Binder;
}

namespace ui {

void RegisterUiLayoutBindings();
void BindUiLayout(lua::Binder& binder);

}  // namespace ui
