// A slider: a value between minValue and maxValue (whole numbers when asked), shown by a fill
// rectangle that grows with the value and a handle that moves along its container, in one of four
// directions. A left press on the slider's area (the handle's container, or the fill's) sets the
// value under the pointer (a press on the handle itself keeps the handle where it was grabbed),
// and dragging moves it, from the first pixel on (no drag threshold). onValueChanged is raised
// after every change made by SetValue, a drag or a limit change; SetValueWithoutNotify is silent.
// Values that are not finite numbers are refused and logged. Main thread.
#pragma once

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

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    using Direction = AxisDirection;
    using SliderEvent = UIEvent<float>;
    SliderEvent onValueChanged;

    float value() const { return m_value; }
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    // The value mapped onto 0..1 (0 when the range is empty).
    float normalizedValue() const;
    void SetNormalizedValue(float v);

    float minValue() const { return m_minValue; }
    void SetMinValue(float v);
    float maxValue() const { return m_maxValue; }
    void SetMaxValue(float v);
    bool wholeNumbers() const { return m_wholeNumbers; }
    void SetWholeNumbers(bool on);
    Direction direction() const { return m_direction; }
    void SetDirection(Direction d);

    // The rectangles the value moves (their parents are the containers).
    engine::RectNode* fillRect() const;
    void SetFillRect(engine::RectNode* rect);
    engine::RectNode* handleRect() const;
    void SetHandleRect(engine::RectNode* rect);

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override { eventData.useDragThreshold = false; }
    void OnMove(engine::AxisEventData& eventData) override;

protected:
    void OnEnable() override;

private:
    void Set(float input, bool sendCallback);
    float ClampValue(float input) const;
    void UpdateVisuals();
    void UpdateDrag(const PointerEventData& eventData, const render::Camera* camera);
    bool MayDrag(const PointerEventData& eventData) const;
    int axis() const { return AxisOf(m_direction); }
    bool reverseValue() const { return IsReversed(m_direction); }

    float m_minValue = 0, m_maxValue = 1, m_value = 0;
    bool m_wholeNumbers = false;
    Direction m_direction = Direction::LeftToRight;
    engine::Ref<engine::SceneObject> m_fill, m_handle;
    engine::Vector2 m_offset{};
};

}  // namespace ui
