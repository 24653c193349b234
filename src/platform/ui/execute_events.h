// Sending one event to the handlers of an object, or to the nearest object up its parents that
// handles it.
//
//   ExecuteEvents::Execute(target, data, ExecuteEvents::pointerClickHandler);
//   SceneObject* handledBy = ExecuteEvents::ExecuteHierarchy(hit, data, ExecuteEvents::pointerDownHandler);
//
// A component takes part when it is alive and, for a behaviour, active and enabled, and when it
// implements the kind's interface (event_handlers.h) or is an engine::EventTrigger. Every such
// component of the target gets the event, in component order; the list is taken before the first
// call, so a handler may add or destroy components (a destroyed one is skipped). A handler that
// throws is logged and the others still run. Handlers may send further events (nesting deeper
// than kMaxNesting is refused and logged). No allocation once the scratch lists have grown.
// Main thread.
#pragma once

#include "platform/engine/event_trigger.h"
#include "platform/engine/pointer_event.h"
#include "platform/ui/event_handlers.h"

namespace engine {
class Component;
class SceneObject;
}  // namespace engine

namespace ui {

namespace detail {

struct EventKind {
    const char* name;
    bool (*handles)(engine::Component& component);
    void (*call)(engine::Component& component, void* data);
};

bool ExecuteOn(engine::SceneObject* target, void* data, const EventKind& kind);
engine::SceneObject* ExecuteUpHierarchy(engine::SceneObject* root, void* data, const EventKind& kind);
bool CanHandle(const engine::SceneObject* object, const EventKind& kind);
engine::SceneObject* HandlerUpHierarchy(engine::SceneObject* root, const EventKind& kind);

}  // namespace detail

// One tag type per event kind: its handler interface, its data and how each receiver is called.
#define HARBEL_UI_EVENT_KIND(Tag, Interface, Method, DataType)                                        \
    struct Tag {                                                                                      \
        using Handler = Interface;                                                                    \
        using Data = DataType;                                                                        \
        static constexpr const char* name = #Method;                                                  \
        static bool Handles(engine::Component& c) {                                                   \
            return dynamic_cast<Interface*>(&c) != nullptr || dynamic_cast<engine::EventTrigger*>(&c) != nullptr; \
        }                                                                                             \
        static void Call(engine::Component& c, void* data) {                                          \
            if (auto* h = dynamic_cast<Interface*>(&c)) h->Method(*static_cast<DataType*>(data));     \
            else if (auto* t = dynamic_cast<engine::EventTrigger*>(&c)) t->Method(*static_cast<DataType*>(data)); \
        }                                                                                             \
        static constexpr detail::EventKind kind{name, &Handles, &Call};                               \
    };

HARBEL_UI_EVENT_KIND(PointerEnterEvent, IPointerEnterHandler, OnPointerEnter, PointerEventData)
HARBEL_UI_EVENT_KIND(PointerExitEvent, IPointerExitHandler, OnPointerExit, PointerEventData)
HARBEL_UI_EVENT_KIND(PointerDownEvent, IPointerDownHandler, OnPointerDown, PointerEventData)
HARBEL_UI_EVENT_KIND(PointerUpEvent, IPointerUpHandler, OnPointerUp, PointerEventData)
HARBEL_UI_EVENT_KIND(PointerClickEvent, IPointerClickHandler, OnPointerClick, PointerEventData)
HARBEL_UI_EVENT_KIND(InitializePotentialDragEvent, IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData)
HARBEL_UI_EVENT_KIND(BeginDragEvent, IBeginDragHandler, OnBeginDrag, PointerEventData)
HARBEL_UI_EVENT_KIND(DragEvent, IDragHandler, OnDrag, PointerEventData)
HARBEL_UI_EVENT_KIND(EndDragEvent, IEndDragHandler, OnEndDrag, PointerEventData)
HARBEL_UI_EVENT_KIND(DropEvent, IDropHandler, OnDrop, PointerEventData)
HARBEL_UI_EVENT_KIND(ScrollEvent, IScrollHandler, OnScroll, PointerEventData)
HARBEL_UI_EVENT_KIND(UpdateSelectedEvent, IUpdateSelectedHandler, OnUpdateSelected, engine::BaseEventData)
HARBEL_UI_EVENT_KIND(SelectEvent, ISelectHandler, OnSelect, engine::BaseEventData)
HARBEL_UI_EVENT_KIND(DeselectEvent, IDeselectHandler, OnDeselect, engine::BaseEventData)
HARBEL_UI_EVENT_KIND(MoveEvent, IMoveHandler, OnMove, engine::AxisEventData)
HARBEL_UI_EVENT_KIND(SubmitEvent, ISubmitHandler, OnSubmit, engine::BaseEventData)
HARBEL_UI_EVENT_KIND(CancelEvent, ICancelHandler, OnCancel, engine::BaseEventData)

#undef HARBEL_UI_EVENT_KIND

class ExecuteEvents {
public:
    static constexpr int kMaxNesting = 32;

    static constexpr PointerEnterEvent pointerEnterHandler{};
    static constexpr PointerExitEvent pointerExitHandler{};
    static constexpr PointerDownEvent pointerDownHandler{};
    static constexpr PointerUpEvent pointerUpHandler{};
    static constexpr PointerClickEvent pointerClickHandler{};
    static constexpr InitializePotentialDragEvent initializePotentialDrag{};
    static constexpr BeginDragEvent beginDragHandler{};
    static constexpr DragEvent dragHandler{};
    static constexpr EndDragEvent endDragHandler{};
    static constexpr DropEvent dropHandler{};
    static constexpr ScrollEvent scrollHandler{};
    static constexpr UpdateSelectedEvent updateSelectedHandler{};
    static constexpr SelectEvent selectHandler{};
    static constexpr DeselectEvent deselectHandler{};
    static constexpr MoveEvent moveHandler{};
    static constexpr SubmitEvent submitHandler{};
    static constexpr CancelEvent cancelHandler{};

    // Sends the event to every handler on `target`; true when there was at least one (a null or
    // destroyed target has none).
    template <class Kind>
    static bool Execute(engine::SceneObject* target, typename Kind::Data& data, Kind) {
        return detail::ExecuteOn(target, &data, Kind::kind);
    }
    // Sends the event to the nearest object among `root` and its ancestors that handles it;
    // returns that object, or null when none does.
    template <class Kind>
    static engine::SceneObject* ExecuteHierarchy(engine::SceneObject* root, typename Kind::Data& data, Kind) {
        return detail::ExecuteUpHierarchy(root, &data, Kind::kind);
    }
    // True when `object` itself has a handler of the kind.
    template <class Kind>
    static bool CanHandleEvent(const engine::SceneObject* object, Kind) {
        return detail::CanHandle(object, Kind::kind);
    }
    // The nearest object among `root` and its ancestors with a handler of the kind, or null.
    template <class Kind>
    static engine::SceneObject* GetEventHandler(engine::SceneObject* root, Kind) {
        return detail::HandlerUpHierarchy(root, Kind::kind);
    }
};

}  // namespace ui
