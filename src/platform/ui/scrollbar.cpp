/*
 * Turns drags, held presses and directional moves into a value between 0 and 1 and places the
 * handle to match. The input paths all end in Set, which clamps, compares, moves the handle and
 * then raises the event. The handle is placed through its anchors alone, as fractions of its
 * parent, so it follows a resize of the container. m_value keeps the unsnapped number; value()
 * applies the steps, and the handle and the listeners get that result.
 */
#include "platform/ui/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/render/camera.h"
#include "platform/ui/rect_transform_utility.h"

namespace ui {

engine::RectNode* Scrollbar::handleRect() const { return m_handle ? m_handle->rectNode() : nullptr; }

void Scrollbar::SetHandleRect(engine::RectNode* rect) {
    m_handle = rect ? &rect->sceneObject() : nullptr;
    UpdateVisuals();
}

// Snaps on reading. With 5 steps there are 4 intervals, so a stored 0.3 becomes round(1.2) / 4 =
// 0.25. With 0 or 1 steps the stored value is returned as it is.
float Scrollbar::value() const {
    if (m_numberOfSteps > 1) {
        const float steps = static_cast<float>(m_numberOfSteps - 1);
        return std::round(m_value * steps) / steps;
    }
    return m_value;
}

void Scrollbar::Set(float input, bool sendCallback) {
    if (!std::isfinite(input)) {
        engine::Log::Warning("[Scrollbar] " + sceneObject().name() + ": a value that is not a number was refused", this);
        return;
    }
    const float before = value();
    m_value = std::clamp(input, 0.0f, 1.0f);
    // Both sides are snapped values: with 5 steps, going from 0.25 to 0.3 stores 0.3 but still
    // reads 0.25, so neither the handle nor the listeners hear of it.
    if (before == value()) return;
    UpdateVisuals();
    if (sendCallback) onValueChanged.Invoke(value());
}

void Scrollbar::SetSize(float size) {
    if (!std::isfinite(size)) {
        engine::Log::Warning("[Scrollbar] " + sceneObject().name() + ": a size that is not a number was refused", this);
        return;
    }
    m_size = std::clamp(size, 0.0f, 1.0f);
    UpdateVisuals();
}

void Scrollbar::SetNumberOfSteps(int steps) {
    m_numberOfSteps = std::clamp(steps, 0, 11);
    Set(m_value, true);
    UpdateVisuals();
}

void Scrollbar::SetDirection(Direction d) {
    m_direction = d;
    UpdateVisuals();
}

void Scrollbar::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

void Scrollbar::OnDisable() {
    // Ends a held press here, so that paging does not resume when the scrollbar is enabled again.
    m_pagingPress = false;
    Selectable::OnDisable();
}

void Scrollbar::UpdateVisuals() {
    engine::RectNode* handle = handleRect();
    if (!handle) return;
    const int a = axis();
    // The handle can travel only over the part of the container it does not fill. Value 0.25 with
    // size 0.2 gives 0.25 * 0.8 = 0.2, so the anchors run from 0.2 to 0.4, or from 0.6 to 0.8 when
    // reversed.
    const float movement = std::clamp(value(), 0.0f, 1.0f) * (1 - m_size);
    engine::Vector2 min{0, 0}, max{1, 1};
    if (reverseValue()) {
        SetAxis(min, a, 1 - movement - m_size);
        SetAxis(max, a, 1 - movement);
    } else {
        SetAxis(min, a, movement);
        SetAxis(max, a, movement + m_size);
    }
    handle->anchorMin = min;
    handle->anchorMax = max;
}

bool Scrollbar::MayDrag(const PointerEventData& eventData) const {
    return isActiveAndEnabled() && IsInteractable() && eventData.button == engine::PointerButton::Left;
}

void Scrollbar::OnBeginDrag(PointerEventData& eventData) {
    // A drag takes over from paging; otherwise both would move the value in the same frame.
    m_pagingPress = false;
    if (!MayDrag(eventData)) return;
    engine::RectNode* handle = handleRect();
    if (!handle || !ParentRect(handle)) return;
    // The offset is where the handle was gripped, measured from its centre, so the handle does not
    // jump when the drag starts. It stays zero for a press outside the handle, whose centre then
    // goes to the pointer.
    m_offset = {};
    const render::Camera* camera = eventData.enterEventCamera();
    if (RectTransformUtility::RectangleContainsScreenPoint(*handle, eventData.pressPosition, camera)) {
        engine::Vector2 local{};
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(*handle, eventData.pressPosition, camera, local)) {
            const engine::Rect r = handle->rect();
            m_offset = local - engine::Vector2{r.x + r.width / 2, r.y + r.height / 2};
        }
    }
}

void Scrollbar::OnDrag(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    UpdateDrag(eventData);
}

void Scrollbar::UpdateDrag(const PointerEventData& eventData) {
    engine::RectNode* handle = handleRect();
    engine::RectNode* container = ParentRect(handle);
    if (!container) return;
    engine::Vector2 local{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*container, eventData.position, eventData.pressEventCamera(), local)) return;
    const engine::Rect c = container->rect();
    const engine::Rect h = handle->rect();
    // The handle's corner nearest the origin, relative to the container's corner.
    const engine::Vector2 handleCenter = local - m_offset - engine::Vector2{c.x, c.y};
    const engine::Vector2 corner = handleCenter - engine::Vector2{h.width, h.height} * 0.5f;
    const float parentSize = GetAxis(engine::Vector2{c.width, c.height}, axis());
    const float remaining = parentSize * (1 - m_size);
    // A handle that fills its container has nowhere to go, and the division below would be by
    // zero.
    if (!(remaining > 0)) return;
    // In a container 200 units long with size 0.2, 160 units remain; a corner at 40 gives 0.25.
    // Positions beyond either end are clamped.
    const float t = std::clamp(GetAxis(corner, axis()) / remaining, 0.0f, 1.0f);
    Set(reverseValue() ? 1 - t : t, true);
}

void Scrollbar::PageTowardPress() {
    engine::RectNode* handle = handleRect();
    if (!handle) return;
    const render::Camera* camera = m_pressCamera.Get();
    // This ends the paging: once the handle has moved under the press, further calls change
    // nothing.
    if (RectTransformUtility::RectangleContainsScreenPoint(*handle, m_pressPosition, camera)) return;
    engine::Vector2 local{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*handle, m_pressPosition, camera, local)) return;
    const float along = GetAxis(local, axis());
    // The side of the press and the direction together give the sign. A press on the negative side
    // lowers the value on a normal bar and raises it on a reversed one.
    const float page = (along < 0) != reverseValue() ? -m_size : m_size;
    Set(m_value + page, true);
}

void Scrollbar::OnPointerDown(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    Selectable::OnPointerDown(eventData);
    m_pagingPress = true;
    m_pressPosition = eventData.position;
    m_pressCamera = eventData.pressEventCamera();
    m_pressFrame = engine::Time::frameCount();
    PageTowardPress();
}

void Scrollbar::OnPointerUp(PointerEventData& eventData) {
    m_pagingPress = false;
    Selectable::OnPointerUp(eventData);
}

void Scrollbar::Update() {
    // The press has already paged once in OnPointerDown, so repeats wait for a later frame,
    // whichever of the two runs first.
    if (m_pagingPress && m_pointerDown && engine::Time::frameCount() > m_pressFrame) PageTowardPress();
}

void Scrollbar::OnMove(engine::AxisEventData& eventData) {
    if (!isActiveAndEnabled() || !IsInteractable()) {
        Selectable::OnMove(eventData);
        return;
    }
    const float sign = MoveSign(eventData.moveDir, axis(), reverseValue());
    // A move that does not run along the bar goes to the base class, which navigates to a
    // neighbour instead.
    if (sign == 0) {
        Selectable::OnMove(eventData);
        return;
    }
    eventData.Use();
    Set(m_value + sign * stepSize(), true);
}

}  // namespace ui
