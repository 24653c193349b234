// Handing a pointer event on to what lies beneath an object: for controls that let a gesture go
// through them (a button inside a scroll view hands a drag to the view), and for scripts.
//
// The event's position is cast through the current event system (hits topmost first); the walk
// starts below `start` among the hits (from the topmost hit when `start` is not among them) and
// gives the event to the first hit object that itself handles that kind of event; that object is
// returned (null: none, or no event system). A null or destroyed `start` is logged as
// "PassEvent failed, go = null" and hands nothing on. Main thread.
#pragma once

#include <vector>

#include "platform/ui/event_data.h"
#include "platform/ui/execute_events.h"

namespace engine {
class SceneObject;
}

namespace ui {

namespace detail {
engine::SceneObject* PassEventBelow(engine::SceneObject* start, PointerEventData& data, const EventKind& kind);
}

template <class Kind>
engine::SceneObject* PassEvent(engine::SceneObject* start, PointerEventData& data, Kind) {
    return detail::PassEventBelow(start, data, Kind::kind);
}

}  // namespace ui
