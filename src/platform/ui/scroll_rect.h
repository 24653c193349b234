// ScrollRect: a scroll view. It moves its content rectangle inside its viewport (the scroll view's
// own rectangle when no viewport is set) by drags, the scroll wheel, scrollbars and code.
//
// - Movement: unrestricted; elastic (the content may be pulled past its edges, with resistance,
//   and springs back over about `elasticity` seconds); clamped (never past its edges).
// - Inertia: after a drag the content goes on at the release velocity, which decays by
//   `decelerationRate` per second and stops below 1 unit per second.
// - Normalized position: 0 to 1 per axis (left to right, bottom to top) over the part of the
//   content that does not fit; scrollbars show it and set it.
// - onValueChanged is raised with the normalized position in every late update in which the
//   content, the content's bounds or the viewport changed.
// Drags handed on by a child (a button that turns a press into a drag) arrive at the same
// handlers. The drag handlers and the late update are virtual so that derived scroll views (a
// pager) can take over settling. Time is the unscaled frame time. A missing or destroyed content,
// a zero-sized viewport and non-finite positions are logged and leave the view still. Main thread.
#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/event_data.h"
#include "platform/ui/event_handlers.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/scroll_rect_scrollbar.h"
#include "platform/ui/ui_event.h"

namespace render {
class Camera;
}

namespace ui {

// An axis-aligned box in the viewport's local space.
struct ScrollBounds {
    engine::Vector2 min{}, max{};
    engine::Vector2 size() const { return max - min; }
    engine::Vector2 center() const { return (min + max) * 0.5f; }
    friend bool operator==(const ScrollBounds&, const ScrollBounds&) = default;
};

class Scrollbar;

class ScrollRect : public engine::Behaviour,
                   public ICanvasElement,
                   public ILayoutElement,
                   public ILayoutGroup,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
    enum class ScrollbarVisibility { Permanent = 0, AutoHide = 1, AutoHideAndExpandViewport = 2 };

    // Raised with the normalized position (see above). A listener that throws is logged and ends
    // that raise; the scroll view's own update still completes.
    using ScrollRectEvent = UIEvent<engine::Vector2>;
    ScrollRectEvent onValueChanged;

    ~ScrollRect() override;

    engine::RectNode* content() const;
    void SetContent(engine::RectNode* content);
    engine::RectNode* viewport() const;
    void SetViewport(engine::RectNode* viewport);
    bool horizontal() const { return m_Horizontal; }
    void SetHorizontal(bool v) { m_Horizontal = v; }
    bool vertical() const { return m_Vertical; }
    void SetVertical(bool v) { m_Vertical = v; }
    MovementType movementType() const { return m_MovementType; }
    void SetMovementType(MovementType v) { m_MovementType = v; }
    float elasticity() const { return m_Elasticity; }
    void SetElasticity(float v) { m_Elasticity = v; }
    bool inertia() const { return m_Inertia; }
    void SetInertia(bool v) { m_Inertia = v; }
    // The share of the velocity kept after one second (0: stops at once, 1: never slows down).
    float decelerationRate() const { return m_DecelerationRate; }
    void SetDecelerationRate(float v) { m_DecelerationRate = v; }
    float scrollSensitivity() const { return m_ScrollSensitivity; }
    void SetScrollSensitivity(float v) { m_ScrollSensitivity = v; }

    // Scrollbars: not owned; the scroll view drives their value and size and listens to them.
    // A Scrollbar widget, or anything else through IScrollRectScrollbar; null: none.
    void SetHorizontalScrollbar(Scrollbar* bar);
    void SetVerticalScrollbar(Scrollbar* bar);
    void SetHorizontalScrollbar(std::shared_ptr<IScrollRectScrollbar> bar);
    void SetVerticalScrollbar(std::shared_ptr<IScrollRectScrollbar> bar);
    const std::shared_ptr<IScrollRectScrollbar>& horizontalScrollbar() const { return m_HorizontalScrollbar; }
    const std::shared_ptr<IScrollRectScrollbar>& verticalScrollbar() const { return m_VerticalScrollbar; }
    ScrollbarVisibility horizontalScrollbarVisibility() const { return m_HorizontalScrollbarVisibility; }
    void SetHorizontalScrollbarVisibility(ScrollbarVisibility v);
    ScrollbarVisibility verticalScrollbarVisibility() const { return m_VerticalScrollbarVisibility; }
    void SetVerticalScrollbarVisibility(ScrollbarVisibility v);
    // Room between the viewport and a scrollbar when the viewport makes room for it.
    float horizontalScrollbarSpacing() const { return m_HorizontalScrollbarSpacing; }
    void SetHorizontalScrollbarSpacing(float v) { m_HorizontalScrollbarSpacing = v; SetDirty(); }
    float verticalScrollbarSpacing() const { return m_VerticalScrollbarSpacing; }
    void SetVerticalScrollbarSpacing(float v) { m_VerticalScrollbarSpacing = v; SetDirty(); }

    engine::Vector2 velocity() const { return m_Velocity; }
    void SetVelocity(engine::Vector2 v) { m_Velocity = v; }
    void StopMovement() { m_Velocity = {}; }
    bool isDragging() const { return m_Dragging; }

    engine::Vector2 normalizedPosition();
    void SetNormalizedPosition(engine::Vector2 value);
    float horizontalNormalizedPosition();
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    float verticalNormalizedPosition();
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

    // Pointer handlers (the event system, or a child handing its gesture on, calls them).
    void OnInitializePotentialDrag(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;
    void OnScroll(PointerEventData& data) override;

    // Rebuild pass: after the layout, the bounds and the scrollbars follow the new sizes.
    void Rebuild(CanvasUpdate executing) override;
    engine::Node* transform() const override { return &node(); }
    bool IsDestroyed() const override { return !IsAlive(); }
    void LayoutComplete() override {}

    // A scroll view reports no sizes of its own.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return -1; }
    float preferredWidth() const override { return -1; }
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return -1; }
    float preferredHeight() const override { return -1; }
    float flexibleHeight() const override { return -1; }
    int layoutPriority() const override { return -1; }
    // Makes room in the viewport for scrollbars that are shown (AutoHideAndExpandViewport).
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    // The resistance of an elastic view to being pulled `overStretching` past its edge.
    static float RubberDelta(float overStretching, float viewSize);

protected:
    void OnEnable() override;
    void OnDisable() override;
    // The update step: springing back, inertia, the drag velocity, the value-changed event.
    void LateUpdate() override;

    // True when the view can move: enabled on an active object, with a live content.
    virtual bool IsActive() const;
    // Moves the content (only along the enabled axes).
    virtual void SetContentAnchoredPosition(engine::Vector2 position);
    virtual void SetNormalizedPosition(float value, int axis);
    // Recomputes the content and view bounds in the viewport's space.
    void UpdateBounds();
    // How far the content must move so that, after moving by `delta`, it covers the view (zero
    // for unrestricted movement).
    engine::Vector2 CalculateOffset(engine::Vector2 delta) const;
    void UpdatePrevData();
    void UpdateScrollbars(engine::Vector2 offset);
    // The viewport point under a screen point seen through `camera` (none: the canvas's event
    // camera); false when there is none.
    bool ScreenToViewport(engine::Vector2 screen, const render::Camera* camera, engine::Vector2& local) const;
    // Logs once when the content went away (mid-drag or between frames) and ends a drag.
    bool ContentLost();
    void SetDirty();
    engine::RectNode* viewRect() const;

    const ScrollBounds& contentBounds() const { return m_ContentBounds; }
    const ScrollBounds& viewBounds() const { return m_ViewBounds; }
    bool dragging() const { return m_Dragging; }

private:
    bool ScrollingNeeded(int axis) const;
    // Before the first layout since the view was enabled, lays out now (a script that fills the
    // list and sets the position in the same frame gets the filled size).
    void EnsureLayoutHasRebuilt();
    void RaiseValueChanged(engine::Vector2 position);
    void UpdateScrollbarVisibility();
    void AttachScrollbar(const std::shared_ptr<IScrollRectScrollbar>& bar, int axis);
    ScrollBounds GetContentBounds() const;

    engine::Ref<engine::SceneObject> m_Content;
    engine::Ref<engine::SceneObject> m_Viewport;
    bool m_Horizontal = true;
    bool m_Vertical = true;
    MovementType m_MovementType = MovementType::Elastic;
    float m_Elasticity = 0.1f;
    bool m_Inertia = true;
    float m_DecelerationRate = 0.135f;
    float m_ScrollSensitivity = 1;
    std::shared_ptr<IScrollRectScrollbar> m_HorizontalScrollbar, m_VerticalScrollbar;
    ScrollbarVisibility m_HorizontalScrollbarVisibility = ScrollbarVisibility::Permanent;
    ScrollbarVisibility m_VerticalScrollbarVisibility = ScrollbarVisibility::Permanent;
    float m_HorizontalScrollbarSpacing = 0, m_VerticalScrollbarSpacing = 0;

    engine::Vector2 m_PointerStartLocalCursor{};
    engine::Ref<render::Camera> m_DragCamera;  // the camera the drag's press was seen through
    engine::Vector2 m_ContentStartPosition{};
    ScrollBounds m_ContentBounds, m_ViewBounds;
    engine::Vector2 m_Velocity{};
    bool m_Dragging = false;
    bool m_Scrolling = false;
    bool m_HadContent = false;
    bool m_HasRebuiltLayout = false;
    bool m_LoggedNoView = false;
    bool m_LoggedBadContent = false;
    engine::Vector2 m_PrevPosition{};
    ScrollBounds m_PrevContentBounds, m_PrevViewBounds;
};

}  // namespace ui
