/*
 * Turns pointer positions and move events into a number, and that number into anchors on two
 * rectangles. Input goes through SetNormalizedValue or SetValue and ends in Set, which clamps,
 * stores, redraws and then notifies, so a handler reads the new value. UpdateVisuals derives the
 * anchors from the value and the direction. A press sets m_offset and the drags after it use it,
 * so OnPointerDown has to come before OnDrag.
 */
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/rect_transform_utility.h"

namespace ui {

engine::RectNode* Slider::fillRect() const { return m_fill ? m_fill->rectNode() : nullptr; }
engine::RectNode* Slider::handleRect() const { return m_handle ? m_handle->rectNode() : nullptr; }

void Slider::SetFillRect(engine::RectNode* rect) {
    m_fill = rect ? &rect->sceneObject() : nullptr;
    UpdateVisuals();
}

void Slider::SetHandleRect(engine::RectNode* rect) {
    m_handle = rect ? &rect->sceneObject() : nullptr;
    UpdateVisuals();
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // Brings a value outside the limits back in without raising an event. Set returns early when
    // nothing changes, hence the separate redraw.
    Set(m_value, false);
    UpdateVisuals();
}

// The limits may stand in either order; std::clamp needs the lower bound first, so they are sorted
// here.
float Slider::ClampValue(float input) const {
    float v = std::clamp(input, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
    if (m_wholeNumbers) v = std::round(v);
    return v;
}

float Slider::normalizedValue() const {
    // Equal limits would divide by zero below. Inverted ones work: limits 10 and 0 with value 2.5
    // give -7.5 / -10 = 0.75.
    if (m_minValue == m_maxValue) return 0;
    return std::clamp((m_value - m_minValue) / (m_maxValue - m_minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float v) {
    if (!std::isfinite(v)) {
        engine::Log::Warning("[Slider] " + sceneObject().name() + ": a normalized value that is not a number was refused", this);
        return;
    }
    SetValue(m_minValue + (m_maxValue - m_minValue) * std::clamp(v, 0.0f, 1.0f));
}

void Slider::Set(float input, bool sendCallback) {
    if (!std::isfinite(input)) {
        engine::Log::Warning("[Slider] " + sceneObject().name() + ": a value that is not a number was refused", this);
        return;
    }
    const float v = ClampValue(input);
    // Compared after clamping: at 1 in a range 0..1, an input of 3 raises nothing.
    if (v == m_value) return;
    m_value = v;
    UpdateVisuals();
    if (sendCallback) onValueChanged.Invoke(m_value);
}

void Slider::SetMinValue(float v) {
    if (!std::isfinite(v) || v == m_minValue) return;
    m_minValue = v;
    Set(m_value, true);
    // Needed even when the value stayed: with value 5 and maximum 10, raising the minimum from 0
    // to 4 moves the normalized value from 0.5 to about 0.17.
    UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
    if (!std::isfinite(v) || v == m_maxValue) return;
    m_maxValue = v;
    Set(m_value, true);
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool on) {
    if (on == m_wholeNumbers) return;
    m_wholeNumbers = on;
    Set(m_value, true);
    UpdateVisuals();
}

void Slider::SetDirection(Direction d) {
    m_direction = d;
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const int a = axis();
    const float n = normalizedValue();
    if (engine::RectNode* fill = fillRect()) {
        engine::Vector2 min{0, 0}, max{1, 1};
        // A normalized value of 0.25 spans 0 to 0.25 of the parent, or 0.75 to 1 when reversed.
        if (reverseValue()) SetAxis(min, a, 1 - n);
        else SetAxis(max, a, n);
        fill->anchorMin = min;
        fill->anchorMax = max;
    }
    if (engine::RectNode* handle = handleRect()) {
        engine::Vector2 min{0, 0}, max{1, 1};
        const float at = reverseValue() ? 1 - n : n;
        SetAxis(min, a, at);
        SetAxis(max, a, at);
        handle->anchorMin = min;
        handle->anchorMax = max;
    }
}

bool Slider::MayDrag(const PointerEventData& eventData) const {
    return isActiveAndEnabled() && IsInteractable() && eventData.button == engine::PointerButton::Left;
}

void Slider::UpdateDrag(const PointerEventData& eventData, const render::Camera* camera) {
    engine::RectNode* clickRect = ParentRect(handleRect());
    if (!clickRect) clickRect = ParentRect(fillRect());
    if (!clickRect) return;
    const engine::Rect r = clickRect->rect();
    const float size = GetAxis(engine::Vector2{r.width, r.height}, axis());
    // Written as a negation so that a NaN size is turned away too, before the division.
    if (!(size > 0)) return;
    engine::Vector2 local{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*clickRect, eventData.position, camera, local)) return;
    // Moves the origin to the rectangle's corner: with r.x = -100, width 200 and local x 50, 150 /
    // 200 gives 0.75, or 0.25 when reversed.
    local = local - engine::Vector2{r.x, r.y};
    const float t = std::clamp(GetAxis(local - m_offset, axis()) / size, 0.0f, 1.0f);
    SetNormalizedValue(reverseValue() ? 1 - t : t);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    Selectable::OnPointerDown(eventData);
    // A press beside the handle must not inherit the grab point of an earlier drag.
    m_offset = {};
    engine::RectNode* handle = handleRect();
    const render::Camera* camera = eventData.pressEventCamera();
    if (handle && ParentRect(handle) && RectTransformUtility::RectangleContainsScreenPoint(*handle, eventData.position, camera)) {
        engine::Vector2 local{};
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(*handle, eventData.position, camera, local)) m_offset = local;
    } else {
        UpdateDrag(eventData, camera);  // a press beside the handle jumps there
    }
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    UpdateDrag(eventData, eventData.pressEventCamera());
}

void Slider::OnMove(engine::AxisEventData& eventData) {
    if (!isActiveAndEnabled() || !IsInteractable()) {
        Selectable::OnMove(eventData);
        return;
    }
    const float step = m_wholeNumbers ? 1.0f : (m_maxValue - m_minValue) * 0.1f;
    const float sign = MoveSign(eventData.moveDir, axis(), reverseValue());
    // Zero means the move does not run along the slider's axis, so it is left to the base class to
    // select a neighbour.
    if (sign == 0) {
        Selectable::OnMove(eventData);
        return;
    }
    eventData.Use();
    SetValue(m_value + sign * step);
}

}  // namespace ui
