/*
 * Scrolls a content rectangle behind a view rectangle by drag, wheel, inertia and scrollbars.
 * Input moves the content at once; LateUpdate then adds spring-back and inertia and compares the
 * outcome with the values saved by UpdatePrevData to decide whether scrollbars and listeners must
 * be told. The arithmetic rests on m_ViewBounds and m_ContentBounds, both in the view's local
 * space, so UpdateBounds has to run before CalculateOffset or ScrollingNeeded is asked. The
 * rebuild after layout refreshes the same state without raising the change event.
 */
#include "platform/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/engine/log.h"
#include "platform/engine/smooth_damp.h"
#include "platform/engine/time.h"
#include "platform/render/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/layout_rebuilder.h"
#include "platform/ui/layout_utility.h"
#include "platform/ui/rect_transform_utility.h"

namespace ui {
namespace {

constexpr const char* kTag = "[ScrollRect] ";

bool Finite(engine::Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

engine::RectNode* RectOf(const engine::Ref<engine::SceneObject>& ref) {
    engine::SceneObject* o = ref.Get();
    return o ? o->rectNode() : nullptr;
}

}  // namespace

ScrollRect::~ScrollRect() {
    // The registry was given this pointer and the shared scrollbars may outlive the view, so both
    // are told to let go here.
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    if (m_HorizontalScrollbar) m_HorizontalScrollbar->SetValueChangedHandler(nullptr);
    if (m_VerticalScrollbar) m_VerticalScrollbar->SetValueChangedHandler(nullptr);
}

engine::RectNode* ScrollRect::content() const { return RectOf(m_Content); }

void ScrollRect::SetContent(engine::RectNode* content) {
    m_Content = content ? &content->sceneObject() : nullptr;
    // Lets ContentLost tell content that was destroyed from content that was never set or was
    // removed on purpose.
    m_HadContent = content != nullptr;
    SetDirty();
}

engine::RectNode* ScrollRect::viewport() const { return RectOf(m_Viewport); }

void ScrollRect::SetViewport(engine::RectNode* viewport) {
    m_Viewport = viewport ? &viewport->sceneObject() : nullptr;
    SetDirty();
}

engine::RectNode* ScrollRect::viewRect() const {
    if (engine::RectNode* v = viewport()) return v;
    return sceneObject().rectNode();
}

void ScrollRect::SetHorizontalScrollbar(Scrollbar* bar) { SetHorizontalScrollbar(bar ? MakeScrollbarHook(*bar) : nullptr); }
void ScrollRect::SetVerticalScrollbar(Scrollbar* bar) { SetVerticalScrollbar(bar ? MakeScrollbarHook(*bar) : nullptr); }

void ScrollRect::SetHorizontalScrollbar(std::shared_ptr<IScrollRectScrollbar> bar) {
    // The old bar may live on elsewhere and must stop driving this view.
    if (m_HorizontalScrollbar) m_HorizontalScrollbar->SetValueChangedHandler(nullptr);
    m_HorizontalScrollbar = std::move(bar);
    // On an inactive view the bar stays unattached until OnEnable attaches it.
    if (isActiveAndEnabled()) AttachScrollbar(m_HorizontalScrollbar, 0);
    SetDirty();
}

void ScrollRect::SetVerticalScrollbar(std::shared_ptr<IScrollRectScrollbar> bar) {
    if (m_VerticalScrollbar) m_VerticalScrollbar->SetValueChangedHandler(nullptr);
    m_VerticalScrollbar = std::move(bar);
    if (isActiveAndEnabled()) AttachScrollbar(m_VerticalScrollbar, 1);
    SetDirty();
}

void ScrollRect::SetHorizontalScrollbarVisibility(ScrollbarVisibility v) {
    m_HorizontalScrollbarVisibility = v;
    SetDirty();
}

void ScrollRect::SetVerticalScrollbarVisibility(ScrollbarVisibility v) {
    m_VerticalScrollbarVisibility = v;
    SetDirty();
}

void ScrollRect::AttachScrollbar(const std::shared_ptr<IScrollRectScrollbar>& bar, int axis) {
    if (!bar) return;
    // The handler holds a checked reference instead of a raw pointer, so a bar that fires after
    // the view is gone does nothing.
    engine::Ref<ScrollRect> self(this);
    bar->SetValueChangedHandler([self, axis](float value) {
        if (ScrollRect* s = self.Get()) s->SetNormalizedPosition(value, axis);
    });
}

void ScrollRect::OnEnable() {
    // Sizes may have changed while disabled, so the next position query may force a layout pass
    // again.
    m_HasRebuiltLayout = false;
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
    AttachScrollbar(m_HorizontalScrollbar, 0);
    AttachScrollbar(m_VerticalScrollbar, 1);
    SetDirty();
}

void ScrollRect::OnDisable() {
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    if (m_HorizontalScrollbar) m_HorizontalScrollbar->SetValueChangedHandler(nullptr);
    if (m_VerticalScrollbar) m_VerticalScrollbar->SetValueChangedHandler(nullptr);
    // A drag left open would make LateUpdate skip inertia and spring-back after the view is
    // enabled again.
    m_Dragging = false;
    m_Scrolling = false;
    m_Velocity = {};
    SetDirty();
}

void ScrollRect::SetDirty() {
    if (!IsAlive() || !isActiveAndEnabled()) return;
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);  // bounds and scrollbars after the layout
    LayoutRebuilder::MarkLayoutForRebuild(sceneObject().rectNode());
}

bool ScrollRect::IsActive() const { return isActiveAndEnabled() && content() != nullptr; }

// True when there is no content to scroll. Content that was destroyed, as opposed to unset, also
// ends the drag and the motion, and is logged once because m_HadContent is cleared.
bool ScrollRect::ContentLost() {
    if (!m_Content.IsDestroyed()) return m_Content.Get() == nullptr;
    if (m_HadContent) {
        engine::Log::Error(std::string(kTag) + (m_Dragging ? "content destroyed during a drag on " : "content destroyed on ") +
                           sceneObject().name());
        m_HadContent = false;
    }
    m_Dragging = false;
    m_Velocity = {};
    return true;
}

// ---- geometry ----

bool ScrollRect::ScreenToViewport(engine::Vector2 screen, const render::Camera* camera, engine::Vector2& local) const {
    engine::RectNode* view = viewRect();
    if (!view || !Finite(screen)) return false;
    // Without a camera from the caller, the root canvas's event camera is used; it may itself be
    // null.
    if (!camera) {
        const Canvas* canvas = Canvas::Of(*view);
        camera = canvas ? canvas->rootCanvas()->eventCamera() : nullptr;
    }
    return RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, screen, camera, local) && Finite(local);
}

// Takes the content's four corners through world space into the view's space and boxes them, so
// rotation and scale count: 100 by 50 content turned by 90 degrees relative to the view gives
// bounds 50 wide and 100 high.
ScrollBounds ScrollRect::GetContentBounds() const {
    engine::RectNode* c = content();
    engine::RectNode* view = viewRect();
    if (!c || !view) return {};
    const engine::Rect r = c->rect();
    const engine::Vector3 corners[4] = {
        {r.x, r.y, 0}, {r.x + r.width, r.y, 0}, {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0}};
    ScrollBounds b;
    for (int i = 0; i < 4; ++i) {
        const engine::Vector3 p = view->InverseTransformPoint(c->TransformPoint(corners[i]));
        if (i == 0) {
            b.min = b.max = {p.x, p.y};
        } else {
            b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
            b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
        }
    }
    return b;
}

void ScrollRect::UpdateBounds() {
    engine::RectNode* view = viewRect();
    if (view) {
        const engine::Rect r = view->rect();
        m_ViewBounds = {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
        // Written as a negation so that a NaN size also counts as no size. The flag limits the
        // warning to once until the view has a size again.
        const bool noSize = !(r.width > 0 && r.height > 0);
        if (noSize && !m_LoggedNoView) engine::Log::Warning(std::string(kTag) + "viewport has no size on " + sceneObject().name());
        m_LoggedNoView = noSize;
    }
    m_ContentBounds = GetContentBounds();
    engine::RectNode* c = content();
    if (!c) return;
    if (!Finite(m_ContentBounds.min) || !Finite(m_ContentBounds.max)) {
        // A broken size or transform: treat the content as exactly filling the view (nothing to scroll).
        if (!m_LoggedBadContent) engine::Log::Error(std::string(kTag) + "content has a non-finite size or place on " + sceneObject().name());
        m_LoggedBadContent = true;
        m_ContentBounds = m_ViewBounds;
        return;
    }
    m_LoggedBadContent = false;
    // Content smaller than the view counts as view-sized, placed by its pivot.
    engine::Vector2 size = m_ContentBounds.size(), center = m_ContentBounds.center();
    // Example on x: view 0 to 100, content 0 to 60, so the excess is 40. With pivot 0 the centre
    // moves from 30 to 50 and the bounds become 0 to 100, keeping the left edge; with pivot 1 it
    // moves to 10 and they become -40 to 60, keeping the right edge.
    const engine::Vector2 excess = m_ViewBounds.size() - size;
    if (excess.x > 0) {
        center.x -= excess.x * (c->pivot.x - 0.5f);
        size.x = m_ViewBounds.size().x;
    }
    if (excess.y > 0) {
        center.y -= excess.y * (c->pivot.y - 0.5f);
        size.y = m_ViewBounds.size().y;
    }
    m_ContentBounds = {center - size * 0.5f, center + size * 0.5f};
}

// Returns the shift that would bring the content back over the view once it had moved by delta;
// zero means no gap. With view 0 to 100 and content 0 to 300, a delta of 20 opens a gap on the
// left and gives -20, while -220 puts the right edge at 80 and gives 20. Gaps up to 0.001 are
// ignored as rounding, and a locked axis gives 0.
engine::Vector2 ScrollRect::CalculateOffset(engine::Vector2 delta) const {
    engine::Vector2 offset{};
    if (m_MovementType == MovementType::Unrestricted) return offset;
    engine::Vector2 min = m_ContentBounds.min, max = m_ContentBounds.max;
    if (m_Horizontal) {
        min.x += delta.x;
        max.x += delta.x;
        const float maxOffset = m_ViewBounds.max.x - max.x;
        const float minOffset = m_ViewBounds.min.x - min.x;
        if (minOffset < -0.001f) offset.x = minOffset;
        else if (maxOffset > 0.001f) offset.x = maxOffset;
    }
    if (m_Vertical) {
        min.y += delta.y;
        max.y += delta.y;
        const float maxOffset = m_ViewBounds.max.y - max.y;
        const float minOffset = m_ViewBounds.min.y - min.y;
        if (maxOffset > 0.001f) offset.y = maxOffset;
        else if (minOffset < -0.001f) offset.y = minOffset;
    }
    return offset;
}

// Turns the distance pulled past an edge into the smaller distance shown, with the same sign. The
// result approaches viewSize but does not grow beyond it: with a view of 100, a pull of 100 gives
// (1 - 1 / 1.55) * 100, about 35.5.
float ScrollRect::RubberDelta(float overStretching, float viewSize) {
    if (!(viewSize > 0) || !std::isfinite(overStretching)) return 0;  // no room to stretch into
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.f : 1.f);
}

void ScrollRect::SetContentAnchoredPosition(engine::Vector2 position) {
    engine::RectNode* c = content();
    if (!c) return;
    const engine::Vector2 current = c->anchoredPosition();
    // Locked axes keep their present value, so callers may pass a position computed for both.
    if (!m_Horizontal) position.x = current.x;
    if (!m_Vertical) position.y = current.y;
    if (!Finite(position)) {
        engine::Log::Error(std::string(kTag) + "non-finite content position ignored on " + sceneObject().name());
        return;
    }
    // Moving the content makes the bounds stale, hence the refresh below; an unchanged position
    // needs neither.
    if (position == current) return;
    c->SetAnchoredPosition(position);
    UpdateBounds();
}

// ---- pointer handlers ----

void ScrollRect::OnInitializePotentialDrag(PointerEventData& data) {
    if (data.button != engine::PointerButton::Left) return;
    // Pressing stops coasting content at once, even if no drag follows.
    m_Velocity = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
    if (data.button != engine::PointerButton::Left || ContentLost() || !IsActive()) return;
    UpdateBounds();
    m_DragCamera = data.pressEventCamera();
    // m_Dragging is set last, so a press that cannot be mapped into the view leaves no
    // half-started drag for OnDrag to continue.
    if (!ScreenToViewport(data.position, m_DragCamera.Get(), m_PointerStartLocalCursor)) return;
    m_ContentStartPosition = content()->anchoredPosition();
    m_PrevPosition = m_ContentStartPosition;  // the drag's velocity counts from here, not from a jump by code
    m_Dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& data) {
    if (!m_Dragging || ContentLost()) return;
    if (data.button != engine::PointerButton::Left || !IsActive()) return;
    engine::Vector2 local;
    if (!ScreenToViewport(data.position, m_DragCamera.Get(), local)) return;
    UpdateBounds();
    // Measured from the start of the drag, not from the previous event, so the rubber effect is
    // not applied again on top of itself.
    engine::Vector2 position = m_ContentStartPosition + (local - m_PointerStartLocalCursor);
    // The bounds describe the content where it is now, so the wanted position is passed as a
    // difference from the current one.
    const engine::Vector2 offset = CalculateOffset(position - content()->anchoredPosition());
    position = position + offset;
    if (m_MovementType == MovementType::Elastic) {
        // The offset has already put the content back at its edge; this gives part of the pull
        // back. Pulled 100 too far in a view of 100, the offset is -100 and RubberDelta about
        // -35.5, so the content rests about 35.5 past the edge.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, m_ViewBounds.size().x);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, m_ViewBounds.size().y);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& data) {
    if (data.button != engine::PointerButton::Left) return;
    // The velocity is kept, so LateUpdate can let the content coast after release.
    m_Dragging = false;
}

void ScrollRect::OnScroll(PointerEventData& data) {
    if (ContentLost() || !IsActive()) return;
    UpdateBounds();
    engine::Vector2 delta = data.scrollDelta;
    if (!Finite(delta)) return;
    delta.y *= -1;  // wheel up shows what is above: the content moves down
    // With one axis enabled, the stronger wheel direction drives it: a delta of (3, -1) on a
    // vertical view scrolls y by 3.
    if (m_Vertical && !m_Horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (m_Horizontal && !m_Vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    // Stays set until the end of the next LateUpdate, where it makes the spring-back three times
    // slower so that it pulls less against the wheel.
    if (data.IsScrolling()) m_Scrolling = true;
    const engine::Vector2 current = content()->anchoredPosition();
    engine::Vector2 position = current + delta * m_ScrollSensitivity;
    // Only Clamped is held at the edge here; Elastic may overshoot and is pulled back in
    // LateUpdate.
    if (m_MovementType == MovementType::Clamped) position = position + CalculateOffset(position - current);
    SetContentAnchoredPosition(position);
    UpdateBounds();
}

// ---- the update step ----

void ScrollRect::LateUpdate() {
    if (ContentLost()) return;
    engine::RectNode* c = content();
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    // Unscaled time keeps scrolling alive when the game's time scale is zero.
    const float dt = engine::Time::unscaledDeltaTime();
    engine::Vector2 offset = CalculateOffset({});
    // A zero step would divide by zero in the drag velocity below.
    if (dt > 0) {
        const bool moving = offset.x != 0 || offset.y != 0 || m_Velocity.x != 0 || m_Velocity.y != 0;
        if (!m_Dragging && moving) {
            const engine::Vector2 current = c->anchoredPosition();
            engine::Vector2 position = current;
            for (int axis = 0; axis < 2; ++axis) {
                float& v = AxisRef(m_Velocity, axis);
                // Each axis chooses for itself, so x can spring back while y still coasts.
                // SmoothDamp aims at the nearest position without a gap and updates v through the
                // reference.
                if (m_MovementType == MovementType::Elastic && AxisOf(offset, axis) != 0) {
                    const float smoothTime = m_Scrolling ? m_Elasticity * 3 : m_Elasticity;
                    AxisRef(position, axis) = engine::SmoothDamp(AxisOf(current, axis), AxisOf(current, axis) + AxisOf(offset, axis), v,
                                                                smoothTime, dt);
                    if (std::fabs(v) < 1) v = 0;
                } else if (m_Inertia) {
                    // The rate is the share of speed left after one second, whatever the frame
                    // rate: with 0.25, a speed of 1000 falls to 500 after half a second and 250
                    // after one. Decay alone would hardly ever end, so speeds below 1 become 0.
                    v *= std::pow(m_DecelerationRate, dt);
                    if (std::fabs(v) < 1) v = 0;
                    AxisRef(position, axis) += v * dt;
                } else {
                    v = 0;
                }
            }
            if (m_MovementType == MovementType::Clamped) {
                // Inertia may have carried the content past an edge, so the offset is worked out
                // again for the new position.
                offset = CalculateOffset(position - current);
                position = position + offset;
            }
            SetContentAnchoredPosition(position);
        }
        if (m_Dragging && m_Inertia) {
            // Uses the position saved at the last reported change, so it must run before
            // UpdatePrevData. The blend smooths uneven pointer input: a step of 0.02 s takes 20
            // percent of the new speed, and one of 0.1 s or more takes all of it.
            const engine::Vector2 newVelocity = (c->anchoredPosition() - m_PrevPosition) * (1 / dt);
            const float t = std::min(dt * 10, 1.f);
            m_Velocity = m_Velocity + (newVelocity - m_Velocity) * t;
        }
        if (!Finite(m_Velocity)) m_Velocity = {};
    }
    // Compares with saved state instead of tracking who moved what, so drags, inertia, resizes and
    // moves by other code are all noticed.
    if (!(m_ViewBounds == m_PrevViewBounds) || !(m_ContentBounds == m_PrevContentBounds) ||
        !(c->anchoredPosition() == m_PrevPosition)) {
        UpdateScrollbars(offset);
        RaiseValueChanged(normalizedPosition());
        // Saved after the listeners ran, so a move they make themselves is included and does not
        // count as a new change next frame.
        UpdatePrevData();
    }
    UpdateScrollbarVisibility();
    m_Scrolling = false;
}

void ScrollRect::RaiseValueChanged(engine::Vector2 position) {
    // A listener that throws ends that raise, as for every UI event, but not the view's update.
    if (onValueChanged.listenerCount() == 0) return;
    try {
        onValueChanged.Invoke(position);
    } catch (const std::exception& e) {
        engine::Log::Exception(e, this);
    }
}

void ScrollRect::UpdatePrevData() {
    if (engine::RectNode* c = content()) m_PrevPosition = c->anchoredPosition();
    m_PrevViewBounds = m_ViewBounds;
    m_PrevContentBounds = m_ContentBounds;
}

// Forces at most one canvas update per enable, so positions are not computed from sizes that were
// never laid out. During a running rebuild it returns, as that would start an update inside an
// update.
void ScrollRect::EnsureLayoutHasRebuilt() {
    if (m_HasRebuiltLayout || CanvasUpdateRegistry::IsRebuildingLayout() || CanvasUpdateRegistry::IsRebuildingGraphics()) return;
    Canvas::ForceUpdateCanvases();
    m_HasRebuiltLayout = true;
}

void ScrollRect::Rebuild(CanvasUpdate executing) {
    if (executing != CanvasUpdate::PostLayout) return;
    // Set before UpdateScrollbars, whose position queries call EnsureLayoutHasRebuilt.
    m_HasRebuiltLayout = true;
    if (!content()) return;
    UpdateBounds();
    UpdateScrollbars({});
    // Storing the new state here keeps LateUpdate from reporting the layout's own change to
    // listeners.
    UpdatePrevData();
}

// ---- normalized position and scrollbars ----

float ScrollRect::horizontalNormalizedPosition() {
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    const float contentSize = m_ContentBounds.size().x, viewSize = m_ViewBounds.size().x;
    // With nothing hidden the division below would be by about zero, so the answer is just one end
    // or the other.
    if (contentSize <= viewSize + 0.001f) return m_ViewBounds.min.x > m_ContentBounds.min.x ? 1.f : 0.f;
    // The hidden part to the left as a share of all that is hidden: view 0 to 100 and content -50
    // to 250 give 50 / 200 = 0.25.
    return (m_ViewBounds.min.x - m_ContentBounds.min.x) / (contentSize - viewSize);
}

float ScrollRect::verticalNormalizedPosition() {
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    const float contentSize = m_ContentBounds.size().y, viewSize = m_ViewBounds.size().y;
    if (contentSize <= viewSize + 0.001f) return m_ViewBounds.min.y > m_ContentBounds.min.y ? 1.f : 0.f;
    // Measured from the lower edges, so 0 shows the bottom of the content and 1 the top.
    return (m_ViewBounds.min.y - m_ContentBounds.min.y) / (contentSize - viewSize);
}

engine::Vector2 ScrollRect::normalizedPosition() { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }

void ScrollRect::SetNormalizedPosition(engine::Vector2 value) {
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    engine::RectNode* c = content();
    if (!c) return;
    if (!std::isfinite(value)) {
        engine::Log::Error(std::string(kTag) + "non-finite normalized position ignored on " + sceneObject().name());
        return;
    }
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    // The reverse of the position queries. With view 0 to 100, content -50 to 250 and value 0.75,
    // hidden is 200, the content's edge belongs at -150, and the local position moves by -100.
    // Values outside 0 to 1 are not clamped here; LateUpdate pulls the content back unless
    // movement is Unrestricted.
    const float hidden = AxisOf(m_ContentBounds.size(), axis) - AxisOf(m_ViewBounds.size(), axis);
    const float contentMin = AxisOf(m_ViewBounds.min, axis) - value * hidden;
    engine::Vector3 local = c->localPosition();
    float& l = axis == 0 ? local.x : local.y;
    const float target = l + contentMin - AxisOf(m_ContentBounds.min, axis);
    // Differences up to 0.01 are treated as rounding and leave the inertia alone; a real jump
    // stops it on this axis.
    if (std::fabs(l - target) > 0.01f) {
        l = target;
        c->SetLocalPosition(local);
        AxisRef(m_Velocity, axis) = 0;
        UpdateBounds();
    }
}

void ScrollRect::UpdateScrollbars(engine::Vector2 offset) {
    auto update = [&](IScrollRectScrollbar* bar, int axis) {
        if (!bar) return;
        const float contentSize = AxisOf(m_ContentBounds.size(), axis);
        // The handle shows the visible share and shrinks while the content is pulled past an edge:
        // view 100 and content 400 give 0.25, or 0.2 with an offset of 20.
        const float size = contentSize > 0
            ? std::clamp((AxisOf(m_ViewBounds.size(), axis) - std::fabs(AxisOf(offset, axis))) / contentSize, 0.f, 1.f)
            : 1.f;
        bar->SetSize(size);
        // A notifying setter would come back through the bar's handler into SetNormalizedPosition.
        bar->SetValueWithoutNotify(axis == 0 ? horizontalNormalizedPosition() : verticalNormalizedPosition());
    };
    update(m_HorizontalScrollbar.get(), 0);
    update(m_VerticalScrollbar.get(), 1);
}

bool ScrollRect::ScrollingNeeded(int axis) const {
    // The margin keeps rounding in the sizes from switching a bar on and off.
    return AxisOf(m_ContentBounds.size(), axis) > AxisOf(m_ViewBounds.size(), axis) + 0.01f;
}

void ScrollRect::UpdateScrollbarVisibility() {
    auto update = [&](IScrollRectScrollbar* bar, ScrollbarVisibility visibility, int axis) {
        if (!bar) return;
        engine::SceneObject* o = bar->scrollbarObject();
        if (!o) return;
        const bool show = visibility == ScrollbarVisibility::Permanent || ScrollingNeeded(axis);
        if (o->activeSelf() == show) return;
        o->SetActive(show);
        // In this mode the viewport makes room for the bar, so showing or hiding it calls for a
        // new layout.
        if (visibility == ScrollbarVisibility::AutoHideAndExpandViewport) SetDirty();
    };
    update(m_HorizontalScrollbar.get(), m_HorizontalScrollbarVisibility, 0);
    update(m_VerticalScrollbar.get(), m_VerticalScrollbarVisibility, 1);
}

void ScrollRect::SetLayoutHorizontal() {
    const bool hExpand = m_HorizontalScrollbar && m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    const bool vExpand = m_VerticalScrollbar && m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    engine::RectNode* view = viewport();
    // The insets are measured from the parent's edges, so the viewport must be a direct child of
    // this node.
    if (!(hExpand || vExpand) || !view || view->parent() != &node()) return;
    const engine::Vector2 full = sceneObject().rectNode()->size();
    // Starts from the full size, so the need for bars is judged afresh and not from a viewport
    // already narrowed by the last pass.
    SetInsetAndSizeFromParentEdge(*view, 0, 0, full.x);
    SetInsetAndSizeFromParentEdge(*view, 1, 0, full.y);
    UpdateBounds();
    auto thickness = [](IScrollRectScrollbar& bar, int axis) {
        engine::SceneObject* o = bar.scrollbarObject();
        return o && o->rectNode() ? AxisOf(o->rectNode()->size(), axis) : 0.f;
    };
    if (vExpand && ScrollingNeeded(1)) {
        // A width of 200 with a bar of 20 and spacing 3 leaves 177; negative spacing lets the
        // viewport reach under the bar. The refreshed bounds matter to the horizontal check below,
        // since the narrower view may now hide content sideways.
        SetInsetAndSizeFromParentEdge(*view, 0, 0, full.x - (thickness(*m_VerticalScrollbar, 0) + m_VerticalScrollbarSpacing));
        UpdateBounds();
    }
    if (hExpand && ScrollingNeeded(0)) {
        SetInsetAndSizeFromParentEdge(*view, 1, 0, full.y - (thickness(*m_HorizontalScrollbar, 1) + m_HorizontalScrollbarSpacing));
        UpdateBounds();
    }
}

// Heights may have changed since the horizontal pass, so the bounds are taken again.
void ScrollRect::SetLayoutVertical() { UpdateBounds(); }

}  // namespace ui
