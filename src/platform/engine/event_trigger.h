// The event-trigger component: receives every pointer, selection, submit, cancel and move event
// the UI event system sends to its scene object, and runs the entries configured for the event's
// kind (callbacks added in the editor or by code).
//
// Subclasses override the handlers they take over; a handler they do not override keeps running
// the configured entries. The event system (and tests) calls the handlers directly. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/pointer_event.h"

namespace engine {

class EventTrigger : public Behaviour {
public:
    using EntryCallback = std::function<void(BaseEventData& data)>;
    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        std::vector<EntryCallback> callback;
    };

    // The configured entries, run in order for events of their kind.
    std::vector<Entry> triggers;
    // Appends an entry of `type` with one callback.
    void AddTrigger(EventTriggerType type, EntryCallback callback);

    virtual void OnPointerEnter(PointerEventData& data) { Execute(EventTriggerType::PointerEnter, data); }
    virtual void OnPointerExit(PointerEventData& data) { Execute(EventTriggerType::PointerExit, data); }
    virtual void OnPointerDown(PointerEventData& data) { Execute(EventTriggerType::PointerDown, data); }
    virtual void OnPointerUp(PointerEventData& data) { Execute(EventTriggerType::PointerUp, data); }
    virtual void OnPointerClick(PointerEventData& data) { Execute(EventTriggerType::PointerClick, data); }
    virtual void OnInitializePotentialDrag(PointerEventData& data) { Execute(EventTriggerType::InitializePotentialDrag, data); }
    virtual void OnBeginDrag(PointerEventData& data) { Execute(EventTriggerType::BeginDrag, data); }
    virtual void OnDrag(PointerEventData& data) { Execute(EventTriggerType::Drag, data); }
    virtual void OnEndDrag(PointerEventData& data) { Execute(EventTriggerType::EndDrag, data); }
    virtual void OnDrop(PointerEventData& data) { Execute(EventTriggerType::Drop, data); }
    virtual void OnScroll(PointerEventData& data) { Execute(EventTriggerType::Scroll, data); }
    virtual void OnUpdateSelected(BaseEventData& data) { Execute(EventTriggerType::UpdateSelected, data); }
    virtual void OnSelect(BaseEventData& data) { Execute(EventTriggerType::Select, data); }
    virtual void OnDeselect(BaseEventData& data) { Execute(EventTriggerType::Deselect, data); }
    virtual void OnMove(AxisEventData& data) { Execute(EventTriggerType::Move, data); }
    virtual void OnSubmit(BaseEventData& data) { Execute(EventTriggerType::Submit, data); }
    virtual void OnCancel(BaseEventData& data) { Execute(EventTriggerType::Cancel, data); }

protected:
    // Runs every configured callback of `type`, in order. A callback that throws is logged and
    // the others still run.
    void Execute(EventTriggerType type, BaseEventData& data);
};

// A UI element's own hit-test filter: the event system asks every component of the hit element
// that implements it, and the element is hit only when all of them answer true.
class ICanvasRaycastFilter {
public:
    virtual ~ICanvasRaycastFilter() = default;
    // `screenPoint` in screen pixels; `eventCamera` is the camera component of the canvas that is
    // tested (none for an overlay canvas).
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, Component* eventCamera) = 0;
};

}  // namespace engine
