// Registrations of the UI layout classes (see ui_layout_bindings.h for what scripts get).
#include "platform/ui/bind/ui_layout_bindings.h"

#include "platform/ui/bind/ui_event_handle.h"

#include <exception>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/pointer_event.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "platform/lua/function.h"
#include "platform/lua/value.h"
#include "platform/ui/aspect_ratio_fitter.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/horizontal_layout_group.h"
#include "platform/ui/layout_element_component.h"
#include "platform/ui/layout_rebuilder.h"
#include "platform/ui/layout_utility.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/vertical_layout_group.h"

namespace ui {
namespace {

using engine::RectNode;
using engine::Vector2;

// The scroll rect hands out its scrollbars as shared IScrollRectScrollbar hooks, while scripts
// deal in Scrollbar components; both scrollbar getters in BindScrollRect come through here. An
// unset hook gives nullptr instead of being dereferenced, and the raw pointer carries no
// ownership.
Scrollbar* WidgetOf(const std::shared_ptr<IScrollRectScrollbar>& hook) { return hook ? hook->widget() : nullptr; }

// The UI event data around a script's pointer data; what the handler changes (used, dragging) goes
// back to the script's copy.
template <class F>
void WithUiData(engine::PointerEventData& script, F call) {
    // Built anew for each forwarded event, so whatever ui::PointerEventData adds to the engine
    // part starts from its defaults and does not carry over between calls. It dies with this
    // function: call gets it by reference and must not keep it.
    ui::PointerEventData data;
    // The cast picks the base class assignment, so only the engine part is overwritten.
    static_cast<engine::PointerEventData&>(data) = script;
    call(data);
    // Slices the engine part back out; UI-only changes are dropped here. If call throws, this line
    // is skipped and the script's data keeps its earlier values.
    script = data;
}

// Adds the static Get and Add to a component class. C is deduced from the builder, so each caller
// passes the builder of the very class that scripts should find or create; the shared bases
// LayoutGroup and HorizontalOrVerticalLayoutGroup are not passed in.
template <class C>
void ComponentAccess(lua::ClassBuilder<C>& c) {
    // Get answers a null object with a null result, so scripts can probe without a check of their
    // own, while Add below raises an error for the same input.
    c.StaticFunction("Get", [](engine::SceneObject* go) { return go ? go->GetComponent<C>() : nullptr; })
        .StaticFunction("Add", [](engine::SceneObject* go) {
            // Has to come before the rect node test, which dereferences go. The 1 is the position
            // of the argument the error names.
            if (!go) throw lua::detail::ArgError(1, "Engine.SceneObject expected, got nil");
            // Refuses an object without a rect node before AddComponent runs, so a failed Add
            // leaves the object unchanged.
            if (!go->rectNode()) throw lua::detail::ArgError(1, "a UI object (with a rect node) expected");
            return go->AddComponent<C>();
        });
}

// Binds the two plain types that the groups' padding and childAlignment are made of.
void BindValues(lua::Binder& b) {
    // The four-number constructor takes left, right, top, bottom in that order. Writing one side
    // on a RectOffset sets the field directly and runs no setter, unlike assigning padding on a
    // LayoutGroup, which goes through SetPadding. The horizontal and vertical properties have no
    // setter, so they are read-only.
    b.Class<RectOffset>("Engine.UI.RectOffset")
        .Constructor<>()
        .Constructor<int, int, int, int>()
        .Params({"left", "right", "top", "bottom"})
        .Field("left", &RectOffset::left)
        .Field("right", &RectOffset::right)
        .Field("top", &RectOffset::top)
        .Field("bottom", &RectOffset::bottom)
        .Property("horizontal", &RectOffset::horizontal)
        .Property("vertical", &RectOffset::vertical);
    // The strings are what scripts spell, so renaming one breaks the scripts that use it even if
    // the C++ enumerator stays.
    b.Enum<TextAnchor>("Engine.UI.TextAnchor")
        .Value("UpperLeft", TextAnchor::UpperLeft)
        .Value("UpperCenter", TextAnchor::UpperCenter)
        .Value("UpperRight", TextAnchor::UpperRight)
        .Value("MiddleLeft", TextAnchor::MiddleLeft)
        .Value("MiddleCenter", TextAnchor::MiddleCenter)
        .Value("MiddleRight", TextAnchor::MiddleRight)
        .Value("LowerLeft", TextAnchor::LowerLeft)
        .Value("LowerCenter", TextAnchor::LowerCenter)
        .Value("LowerRight", TextAnchor::LowerRight);
}

// Registers each base ahead of the classes that name it in Base: LayoutGroup first, then the
// horizontal-or-vertical base, then the concrete groups. Keep that order when adding a group.
void BindGroups(lua::Binder& b) {
    // The builder is kept in a variable because ComponentAccess takes it by non-const reference
    // after the members have been added.
    auto element = b.Class<LayoutElement>("Engine.UI.LayoutElement");
    // Every property here is a getter and setter pair rather than a bare field, so a script's
    // write runs LayoutElement's own setter.
    element.Base<engine::Behaviour>()
        .Property("ignoreLayout", &LayoutElement::ignoreLayout, &LayoutElement::SetIgnoreLayout)
        .Property("minWidth", &LayoutElement::minWidth, &LayoutElement::SetMinWidth)
        .Property("minHeight", &LayoutElement::minHeight, &LayoutElement::SetMinHeight)
        .Property("preferredWidth", &LayoutElement::preferredWidth, &LayoutElement::SetPreferredWidth)
        .Property("preferredHeight", &LayoutElement::preferredHeight, &LayoutElement::SetPreferredHeight)
        .Property("flexibleWidth", &LayoutElement::flexibleWidth, &LayoutElement::SetFlexibleWidth)
        .Property("flexibleHeight", &LayoutElement::flexibleHeight, &LayoutElement::SetFlexibleHeight)
        .Property("layoutPriority", &LayoutElement::layoutPriority, &LayoutElement::SetLayoutPriority);
    ComponentAccess(element);

    // Only padding and childAlignment can be written. The six sizes are bound without setters,
    // since they are the group's answers and not its settings. Scripts create groups through the
    // concrete classes below.
    b.Class<LayoutGroup>("Engine.UI.LayoutGroup")
        .Base<engine::Behaviour>()
        .Property("padding", &LayoutGroup::padding, &LayoutGroup::SetPadding)
        .Property("childAlignment", &LayoutGroup::childAlignment, &LayoutGroup::SetChildAlignment)
        .Property("minWidth", &LayoutGroup::minWidth)
        .Property("preferredWidth", &LayoutGroup::preferredWidth)
        .Property("flexibleWidth", &LayoutGroup::flexibleWidth)
        .Property("minHeight", &LayoutGroup::minHeight)
        .Property("preferredHeight", &LayoutGroup::preferredHeight)
        .Property("flexibleHeight", &LayoutGroup::flexibleHeight)
        .Method("SetDirty", &LayoutGroup::SetDirty);

    using HV = HorizontalOrVerticalLayoutGroup;
    // Holds all the settings that rows and columns share; the two concrete classes below inherit
    // them and add only Get and Add.
    b.Class<HV>("Engine.UI.HorizontalOrVerticalLayoutGroup")
        .Base<LayoutGroup>()
        .Property("spacing", &HV::spacing, &HV::SetSpacing)
        .Property("childForceExpandWidth", &HV::childForceExpandWidth, &HV::SetChildForceExpandWidth)
        .Property("childForceExpandHeight", &HV::childForceExpandHeight, &HV::SetChildForceExpandHeight)
        .Property("childControlWidth", &HV::childControlWidth, &HV::SetChildControlWidth)
        .Property("childControlHeight", &HV::childControlHeight, &HV::SetChildControlHeight)
        .Property("childScaleWidth", &HV::childScaleWidth, &HV::SetChildScaleWidth)
        .Property("childScaleHeight", &HV::childScaleHeight, &HV::SetChildScaleHeight)
        .Property("reverseArrangement", &HV::reverseArrangement, &HV::SetReverseArrangement);
    auto horizontal = b.Class<HorizontalLayoutGroup>("Engine.UI.HorizontalLayoutGroup");
    horizontal.Base<HV>();
    // Must get the concrete builder: with C as HorizontalLayoutGroup, Add calls
    // AddComponent<HorizontalLayoutGroup>.
    ComponentAccess(horizontal);
    auto vertical = b.Class<VerticalLayoutGroup>("Engine.UI.VerticalLayoutGroup");
    vertical.Base<HV>();
    ComponentAccess(vertical);

    using G = GridLayoutGroup;
    // The grid derives from LayoutGroup directly, so it binds a spacing of its own and has none of
    // the childControl, childForceExpand or childScale properties.
    auto grid = b.Class<G>("Engine.UI.GridLayoutGroup");
    grid.Base<LayoutGroup>()
        .Property("startCorner", &G::startCorner, &G::SetStartCorner)
        .Property("startAxis", &G::startAxis, &G::SetStartAxis)
        .Property("cellSize", &G::cellSize, &G::SetCellSize)
        .Property("spacing", &G::spacing, &G::SetSpacing)
        .Property("constraint", &G::constraint, &G::SetConstraint)
        .Property("constraintCount", &G::constraintCount, &G::SetConstraintCount);
    ComponentAccess(grid);
    // The enumerations nested under a class's name are registered after that class, here and for
    // the fitters and the scroll rect; one registered earlier would be hidden by the class.
    b.Enum<G::Corner>("Engine.UI.GridLayoutGroup.Corner")
        .Value("UpperLeft", G::Corner::UpperLeft)
        .Value("UpperRight", G::Corner::UpperRight)
        .Value("LowerLeft", G::Corner::LowerLeft)
        .Value("LowerRight", G::Corner::LowerRight);
    b.Enum<G::Axis>("Engine.UI.GridLayoutGroup.Axis").Value("Horizontal", G::Axis::Horizontal).Value("Vertical", G::Axis::Vertical);
    b.Enum<G::Constraint>("Engine.UI.GridLayoutGroup.Constraint")
        .Value("Flexible", G::Constraint::Flexible)
        .Value("FixedColumnCount", G::Constraint::FixedColumnCount)
        .Value("FixedRowCount", G::Constraint::FixedRowCount);
}

// Covers the two fitter components and the two static helpers, LayoutRebuilder and LayoutUtility,
// which get no Get or Add because they are not components.
void BindFitters(lua::Binder& b) {
    using F = ContentSizeFitter;
    auto fitter = b.Class<F>("Engine.UI.ContentSizeFitter");
    // The two SetLayout methods are bound next to the fit modes, so a script can run the fitter
    // for one axis by itself.
    fitter.Base<engine::Behaviour>()
        .Property("horizontalFit", &F::horizontalFit, &F::SetHorizontalFit)
        .Property("verticalFit", &F::verticalFit, &F::SetVerticalFit)
        .Method("SetLayoutHorizontal", &F::SetLayoutHorizontal)
        .Method("SetLayoutVertical", &F::SetLayoutVertical);
    ComponentAccess(fitter);
    b.Enum<F::FitMode>("Engine.UI.ContentSizeFitter.FitMode")
        .Value("Unconstrained", F::FitMode::Unconstrained)
        .Value("MinSize", F::FitMode::MinSize)
        .Value("PreferredSize", F::FitMode::PreferredSize);

    using A = AspectRatioFitter;
    auto aspect = b.Class<A>("Engine.UI.AspectRatioFitter");
    aspect.Base<engine::Behaviour>()
        .Property("aspectMode", &A::aspectMode, &A::SetAspectMode)
        .Property("aspectRatio", &A::aspectRatio, &A::SetAspectRatio);
    ComponentAccess(aspect);
    b.Enum<A::AspectMode>("Engine.UI.AspectRatioFitter.AspectMode")
        .Value("None", A::AspectMode::None)
        .Value("WidthControlsHeight", A::AspectMode::WidthControlsHeight)
        .Value("HeightControlsWidth", A::AspectMode::HeightControlsWidth)
        .Value("FitInParent", A::AspectMode::FitInParent)
        .Value("EnvelopeParent", A::AspectMode::EnvelopeParent);

    // The lambdas pin each function to a single RectNode argument. They pass the pointer on as it
    // came, so a nil rect is for LayoutRebuilder to handle, whereas the LayoutUtility functions
    // below refuse it first.
    b.Class<LayoutRebuilder>("Engine.UI.LayoutRebuilder")
        .StaticFunction("MarkLayoutForRebuild", [](RectNode* rect) { LayoutRebuilder::MarkLayoutForRebuild(rect); })
        .Params({"rect"})
        .StaticFunction("ForceRebuildLayoutImmediate", [](RectNode* rect) { LayoutRebuilder::ForceRebuildLayoutImmediate(rect); })
        .Params({"rect"});

    // Turns the script's pointer into the reference LayoutUtility is given, raising a script error
    // that names argument 1 before a null could be dereferenced.
    auto rectArg = [](RectNode* rect) -> RectNode& {
        if (!rect) throw lua::detail::ArgError(1, "Engine.RectNode expected, got nil");
        return *rect;
    };
    // Lets only 0 and 1 through and returns the value, so the check can sit inside the call: axis
    // 1 comes back as 1, while 2 or -1 raises an error on argument 2.
    auto axisArg = [](int axis) {
        if (axis != 0 && axis != 1) throw lua::detail::ArgError(2, "axis 0 (horizontal) or 1 (vertical) expected");
        return axis;
    };
    // The [=] matters: the bound functions outlive this call, so each needs its own copy of
    // rectArg and axisArg, and capturing by reference would leave them dangling. In the
    // two-argument functions C++ does not fix which check runs first, so GetMinSize(nil, 2) may
    // report either argument.
    b.Class<LayoutUtility>("Engine.UI.LayoutUtility")
        .StaticFunction("GetMinSize", [=](RectNode* r, int axis) { return LayoutUtility::GetMinSize(rectArg(r), axisArg(axis)); })
        .Params({"rect", "axis"})
        .StaticFunction("GetPreferredSize", [=](RectNode* r, int axis) { return LayoutUtility::GetPreferredSize(rectArg(r), axisArg(axis)); })
        .Params({"rect", "axis"})
        .StaticFunction("GetFlexibleSize", [=](RectNode* r, int axis) { return LayoutUtility::GetFlexibleSize(rectArg(r), axisArg(axis)); })
        .Params({"rect", "axis"})
        .StaticFunction("GetMinWidth", [=](RectNode* r) { return LayoutUtility::GetMinWidth(rectArg(r)); })
        .Params({"rect"})
        .StaticFunction("GetPreferredWidth", [=](RectNode* r) { return LayoutUtility::GetPreferredWidth(rectArg(r)); })
        .Params({"rect"})
        .StaticFunction("GetFlexibleWidth", [=](RectNode* r) { return LayoutUtility::GetFlexibleWidth(rectArg(r)); })
        .Params({"rect"})
        .StaticFunction("GetMinHeight", [=](RectNode* r) { return LayoutUtility::GetMinHeight(rectArg(r)); })
        .Params({"rect"})
        .StaticFunction("GetPreferredHeight", [=](RectNode* r) { return LayoutUtility::GetPreferredHeight(rectArg(r)); })
        .Params({"rect"})
        .StaticFunction("GetFlexibleHeight", [=](RectNode* r) { return LayoutUtility::GetFlexibleHeight(rectArg(r)); })
        .Params({"rect"});
}

void BindScrollRect(lua::Binder& b) {
    using S = ScrollRect;
    using engine::PointerEventData;
    // Registers the handle type that the onValueChanged property returns. The template arguments
    // must match those HandleOf deduces from S::onValueChanged, here one Vector2; if the event's
    // arguments change, change them here too or the property returns a type never bound.
    BindEvent<S, Vector2>(b, "Engine.UI.ScrollRect.ScrollRectEvent");
    auto scroll = b.Class<S>("Engine.UI.ScrollRect");
    // onValueChanged has no setter: scripts get a handle and cannot replace the event. The handle
    // holds a Ref, so after the scroll rect is gone listenerCount reads 0 and Invoke does nothing.
    // The five gesture methods share one path: WithUiData wraps the script's data, the handler
    // runs on the wrapper, and its changes to the engine part return to the script. For example, a
    // flag set there by OnBeginDrag is visible to the script when the call returns.
    scroll.Base<engine::Behaviour>()
        .Property("content", &S::content, [](S& s, RectNode* r) { s.SetContent(r); })
        .Property("viewport", &S::viewport, [](S& s, RectNode* r) { s.SetViewport(r); })
        .Property("horizontal", &S::horizontal, &S::SetHorizontal)
        .Property("vertical", &S::vertical, &S::SetVertical)
        .Property("movementType", &S::movementType, &S::SetMovementType)
        .Property("elasticity", &S::elasticity, &S::SetElasticity)
        .Property("inertia", &S::inertia, &S::SetInertia)
        .Property("decelerationRate", &S::decelerationRate, &S::SetDecelerationRate)
        .Property("scrollSensitivity", &S::scrollSensitivity, &S::SetScrollSensitivity)
        .Property("horizontalScrollbarVisibility", &S::horizontalScrollbarVisibility, &S::SetHorizontalScrollbarVisibility)
        .Property("verticalScrollbarVisibility", &S::verticalScrollbarVisibility, &S::SetVerticalScrollbarVisibility)
        .Property("horizontalScrollbarSpacing", &S::horizontalScrollbarSpacing, &S::SetHorizontalScrollbarSpacing)
        .Property("verticalScrollbarSpacing", &S::verticalScrollbarSpacing, &S::SetVerticalScrollbarSpacing)
        .Property("velocity", &S::velocity, &S::SetVelocity)
        .Property("isDragging", &S::isDragging)
        .Property("normalizedPosition", [](S& s) { return s.normalizedPosition(); }, [](S& s, Vector2 v) { s.SetNormalizedPosition(v); })
        .Property("horizontalNormalizedPosition", [](S& s) { return s.horizontalNormalizedPosition(); },
                  [](S& s, float v) { s.SetHorizontalNormalizedPosition(v); })
        .Property("verticalNormalizedPosition", [](S& s) { return s.verticalNormalizedPosition(); },
                  [](S& s, float v) { s.SetVerticalNormalizedPosition(v); })
        .Method("StopMovement", &S::StopMovement)
        // onValueChanged:AddListener(fn(normalizedPosition)) / RemoveListener(fn); a raising fn is logged.
        .Property("onValueChanged", [](S& s) { return HandleOf(s, &S::onValueChanged); })
        .Property("horizontalScrollbar", [](const S& s) { return WidgetOf(s.horizontalScrollbar()); },
                  [](S& s, Scrollbar* bar) { s.SetHorizontalScrollbar(bar); })
        .Property("verticalScrollbar", [](const S& s) { return WidgetOf(s.verticalScrollbar()); },
                  [](S& s, Scrollbar* bar) { s.SetVerticalScrollbar(bar); })
        // A script hands a gesture on with the event data it was given (the pointer's engine part).
        .Method("OnInitializePotentialDrag", [](S& s, PointerEventData& d) { WithUiData(d, [&](auto& u) { s.OnInitializePotentialDrag(u); }); })
        .Params({"eventData"})
        .Method("OnBeginDrag", [](S& s, PointerEventData& d) { WithUiData(d, [&](auto& u) { s.OnBeginDrag(u); }); })
        .Params({"eventData"})
        .Method("OnDrag", [](S& s, PointerEventData& d) { WithUiData(d, [&](auto& u) { s.OnDrag(u); }); })
        .Params({"eventData"})
        .Method("OnEndDrag", [](S& s, PointerEventData& d) { WithUiData(d, [&](auto& u) { s.OnEndDrag(u); }); })
        .Params({"eventData"})
        .Method("OnScroll", [](S& s, PointerEventData& d) { WithUiData(d, [&](auto& u) { s.OnScroll(u); }); })
        .Params({"eventData"});
    ComponentAccess(scroll);
    // These values are what movementType takes and returns; the next enumeration serves both
    // scrollbar visibility properties.
    b.Enum<S::MovementType>("Engine.UI.ScrollRect.MovementType")
        .Value("Unrestricted", S::MovementType::Unrestricted)
        .Value("Elastic", S::MovementType::Elastic)
        .Value("Clamped", S::MovementType::Clamped);
    b.Enum<S::ScrollbarVisibility>("Engine.UI.ScrollRect.ScrollbarVisibility")
        .Value("Permanent", S::ScrollbarVisibility::Permanent)
        .Value("AutoHide", S::ScrollbarVisibility::AutoHide)
        .Value("AutoHideAndExpandViewport", S::ScrollbarVisibility::AutoHideAndExpandViewport);
}

}  // namespace

// Fills one binder. BindValues goes first, so RectOffset and TextAnchor are in place before the
// group properties that use them. Engine.UI.Scrollbar, which the scroll rect's scrollbar
// properties hand out, is not bound here but with the UI event bindings.
void BindUiLayout(lua::Binder& b) {
    BindValues(b);
    BindGroups(b);
    BindFitters(b);
    BindScrollRect(b);
}

// Only stores the function under its name; no class is bound until a binder is passed to
// BindUiLayout.
void RegisterUiLayoutBindings() { lua::Bindings::Register("ui_layout", BindUiLayout); }

}  // namespace ui
