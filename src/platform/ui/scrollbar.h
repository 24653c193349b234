// A scrollbar: a handle of `size` (0..1 of its container) at position `value` (0..1) along its
// container, in one of four directions; with numberOfSteps above 1 the value snaps to that many
// evenly spaced steps. Dragging the handle moves it under the pointer (no drag threshold); a left
// press on the bar beside the handle pages the value by `size` toward the press, and keeps paging
// once per frame while held there. onValueChanged is raised after every change made by SetValue,
// a drag or a page; SetValueWithoutNotify is silent. Values that are not finite numbers are
// refused and logged. Main thread.
#pragma once

#include <cstdint>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/ui/control_geometry.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace engine {
class RectNode;
class SceneObject;
}  // namespace engine
namespace render {
class Camera;
}

namespace ui {

class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler, public IInitializePotentialDragHandler {
public:
    using Direction = AxisDirection;
    using ScrollEvent = UIEvent<float>;
    ScrollEvent onValueChanged;

    // The position (snapped to the steps when there are any).
    float value() const;
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float size() const { return m_size; }
    void SetSize(float size);
    int numberOfSteps() const { return m_numberOfSteps; }
    void SetNumberOfSteps(int steps);
    Direction direction() const { return m_direction; }
    void SetDirection(Direction d);

    // The handle (its parent is the container it moves in).
    engine::RectNode* handleRect() const;
    void SetHandleRect(engine::RectNode* rect);

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override { eventData.useDragThreshold = false; }
    void OnMove(engine::AxisEventData& eventData) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Set(float input, bool sendCallback);
    void UpdateVisuals();
    void UpdateDrag(const PointerEventData& eventData);
    bool MayDrag(const PointerEventData& eventData) const;
    // One page toward the held press when it is beside the handle.
    void PageTowardPress();
    float stepSize() const { return m_numberOfSteps > 1 ? 1.0f / static_cast<float>(m_numberOfSteps - 1) : 0.1f; }
    int axis() const { return AxisOf(m_direction); }
    bool reverseValue() const { return IsReversed(m_direction); }

    float m_value = 0, m_size = 0.2f;
    int m_numberOfSteps = 0;
    Direction m_direction = Direction::LeftToRight;
    engine::Ref<engine::SceneObject> m_handle;
    engine::Vector2 m_offset{};
    // A press beside the handle, paging while held.
    bool m_pagingPress = false;
    engine::Vector2 m_pressPosition{};
    engine::Ref<render::Camera> m_pressCamera;
    std::int64_t m_pressFrame = -1;  // the press pages once in its own frame
};

}  // namespace ui
