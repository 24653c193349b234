/*
 * Turns pointer samples into enter, exit, press, click, drag and scroll events. Order within a
 * sample matters: UpdatePointer refreshes the position and the current raycast, and the Process
 * methods then act on what it stored without casting again. What must last between samples, such
 * as the press object, the drag candidate and the click count, lives in the pointer's
 * PointerEventData, held by a slot of m_pointers. GetPointerData and RemovePointerData recycle
 * those slots, while ClearPointers and ReleaseAllPointers empty the list.
 */
#include "platform/ui/pointer_input_module.h"

#include <algorithm>

#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/ui/event_system.h"
#include "platform/ui/execute_events.h"

namespace ui {

namespace {
// Two presses on the same handler closer than this count as one multi-click.
constexpr double kMultiClickSeconds = 0.3;
}  // namespace

PointerEventData* PointerInputModule::GetPointerData(int pointerId, bool create, bool* created) {
    if (created) *created = false;
    for (Pointer& p : m_pointers)
        if (p.inUse && p.id == pointerId) return p.data.get();
    if (!create) return nullptr;
    if (created) *created = true;
    for (Pointer& p : m_pointers) {
        if (p.inUse) continue;
        // A lifted finger's slot: fresh data, the hovered list's room kept (no allocation). The same
        // finger again keeps what counts a quick second tap as a double click.
        std::vector<engine::Ref<engine::SceneObject>> hovered = std::move(p.data->hovered);
        hovered.clear();
        const engine::Ref<engine::SceneObject> lastPress = p.data->lastPress;
        const float clickTime = p.data->clickTime;
        const int clickCount = p.data->clickCount;
        *p.data = PointerEventData{};
        p.data->hovered = std::move(hovered);
        // The slot still carries the id of its last pointer, so this test must come before p.id is
        // overwritten below.
        if (p.id == pointerId) {
            p.data->lastPress = lastPress;
            p.data->clickTime = clickTime;
            p.data->clickCount = clickCount;
        }
        p.data->pointerId = pointerId;
        p.id = pointerId;
        p.inUse = true;
        return p.data.get();
    }
    Pointer p;
    p.id = pointerId;
    // The data sits on the heap, so pointers handed out earlier stay valid when the vector grows
    // and moves its slots.
    p.data = std::make_unique<PointerEventData>();
    p.data->pointerId = pointerId;
    m_pointers.push_back(std::move(p));
    return m_pointers.back().data.get();
}

const PointerEventData* PointerInputModule::GetPointerData(int pointerId) const {
    for (const Pointer& p : m_pointers)
        if (p.inUse && p.id == pointerId) return p.data.get();
    return nullptr;
}

void PointerInputModule::RemovePointerData(int pointerId) {
    for (Pointer& p : m_pointers) {
        if (!p.inUse || p.id != pointerId) continue;
        p.inUse = false;  // kept for the next finger
        // lastPress, clickTime and clickCount are left alone on purpose: GetPointerData reads them
        // back when the same id returns to this slot.
        p.data->pointerEnter.Reset();
        p.data->pointerPress.Reset();
        p.data->pointerDrag.Reset();
        p.data->hovered.clear();
    }
}

// Sends no events, unlike ReleaseAllPointers, and leaves data pointers from GetPointerData
// dangling.
void PointerInputModule::ClearPointers() { m_pointers.clear(); }

bool PointerInputModule::IsPointerOverObject(int pointerId) const {
    const PointerEventData* data = GetPointerData(pointerId);
    // Answers from the last enter or exit step, with no new raycast; an untracked pointer is over
    // nothing.
    return data && data->pointerEnter;
}

namespace {
std::string NameOf(const engine::Ref<engine::SceneObject>& o) { return o ? o->name() : std::string("none"); }
std::string Point(engine::Vector2 p) {
    std::string out = "(";  // appended, not "(" + ...: g++ 12 gives a false -Wrestrict on that form
    out += std::to_string(p.x);
    out += ", ";
    out += std::to_string(p.y);
    out += ")";
    return out;
}
}  // namespace

std::string PointerInputModule::Describe() const {
    std::string out;
    for (const Pointer& p : m_pointers) {
        if (!p.inUse) continue;
        const PointerEventData& d = *p.data;
        out += "Pointer: " + std::to_string(p.id) + " position " + Point(d.position) + " delta " + Point(d.delta) +
               " enter " + NameOf(d.pointerEnter) + " press " + NameOf(d.pointerPress) + " last press " + NameOf(d.lastPress) +
               " drag " + NameOf(d.pointerDrag) + (d.dragging ? " dragging" : "") + (d.eligibleForClick ? " eligible for click" : "") +
               " current raycast " + NameOf(d.pointerCurrentRaycast.sceneObject) + "\n";
    }
    return out;
}

bool PointerInputModule::ShouldStartDrag(engine::Vector2 pressPosition, engine::Vector2 currentPosition, float threshold,
                                         bool useDragThreshold) {
    if (!useDragThreshold) return true;
    const engine::Vector2 d = pressPosition - currentPosition;
    // Squared lengths spare a square root. With threshold 10, a move from (100, 100) to (106, 108)
    // gives 36 + 64 = 100, which just starts the drag.
    return d.x * d.x + d.y * d.y >= threshold * threshold;
}

void PointerInputModule::UpdatePointer(PointerEventData& data, engine::Vector2 position, bool pressed) {
    data.Reset();
    // Needs the old position, so it comes before the assignment below: from (100, 50) to (110, 50)
    // the delta is (10, 0).
    data.delta = pressed ? engine::Vector2{} : position - data.position;
    data.position = position;
    data.scrollDelta = {};
    EventSystem* system = eventSystem();
    if (system) system->RaycastAll(data, m_RaycastResultCache);
    else m_RaycastResultCache.clear();
    const RaycastResult* first = FindFirstRaycast(m_RaycastResultCache);
    // Copied by value, because the cache the hit was found in is emptied before returning.
    if (first) data.pointerCurrentRaycast = *first;
    else data.pointerCurrentRaycast.Clear();
    m_RaycastResultCache.clear();
}

void PointerInputModule::DeselectIfSelectionChanged(engine::SceneObject* currentOverGo, engine::BaseEventData& data) {
    EventSystem* system = eventSystem();
    if (!system) return;
    engine::SceneObject* selectHandler = ExecuteEvents::GetEventHandler(currentOverGo, ExecuteEvents::selectHandler);
    // This only clears the selection; selecting the newly pressed object is left to others. With
    // nothing selected and no select handler under the press, both sides are null and nothing is
    // sent.
    if (selectHandler != system->currentSelectedObject()) system->SetSelectedObject(nullptr, &data);
}

void PointerInputModule::ProcessPress(PointerEventData& data, bool pressed, bool released, bool isTouch) {
    // A copy, so that every step below works from the same hit even if a handler changes the event
    // data. When both flags are set, the release block follows the press block in the same call.
    const engine::Ref<engine::SceneObject> currentOverGo = data.pointerCurrentRaycast.sceneObject;

    if (pressed) {
        data.eligibleForClick = true;
        data.delta = {};
        data.dragging = false;
        // Set before initialize-potential-drag is sent, so a handler of that event can turn it off
        // and let the drag begin at the first movement.
        data.useDragThreshold = true;
        data.pressPosition = data.position;
        data.pointerPressRaycast = data.pointerCurrentRaycast;
        DeselectIfSelectionChanged(currentOverGo.Get(), data);
        if (data.pointerEnter.Get() != currentOverGo.Get()) HandlePointerExitAndEnter(data, currentOverGo.Get());

        // pointerPress and clickCount are assigned only after this event, so a down handler still
        // sees the values of the previous press.
        engine::SceneObject* newPressed = ExecuteEvents::ExecuteHierarchy(currentOverGo.Get(), data, ExecuteEvents::pointerDownHandler);
        if (!newPressed) newPressed = ExecuteEvents::GetEventHandler(currentOverGo.Get(), ExecuteEvents::pointerClickHandler);
        const float now = static_cast<float>(engine::Time::unscaledTime());
        // Measured from the previous press, not from the first. Presses on one handler at 10.0 s
        // and 10.2 s give a count of 2; a third at 10.6 s is 0.4 s later and starts again at 1.
        if (newPressed && newPressed == data.lastPress.Get() && now - data.clickTime < kMultiClickSeconds) ++data.clickCount;
        else data.clickCount = 1;
        data.clickTime = now;
        data.pointerPress = newPressed;
        data.lastPress = newPressed;
        data.rawPointerPress = currentOverGo;

        data.pointerDrag = ExecuteEvents::GetEventHandler(currentOverGo.Get(), ExecuteEvents::dragHandler);
        if (data.pointerDrag) ExecuteEvents::Execute(data.pointerDrag.Get(), data, ExecuteEvents::initializePotentialDrag);
    }

    if (released) {
        ExecuteEvents::Execute(data.pointerPress.Get(), data, ExecuteEvents::pointerUpHandler);
        // Searched from the object under the pointer now, not the one pressed, so sliding off a
        // button before lifting gives no click. The pointerPress test below guards the case where
        // no click handler is found, as two nulls would otherwise match.
        engine::SceneObject* clickHandler = ExecuteEvents::GetEventHandler(currentOverGo.Get(), ExecuteEvents::pointerClickHandler);
        if (data.pointerPress && data.pointerPress.Get() == clickHandler && data.eligibleForClick)
            ExecuteEvents::Execute(data.pointerPress.Get(), data, ExecuteEvents::pointerClickHandler);
        else if (data.pointerDrag && data.dragging)
            ExecuteEvents::ExecuteHierarchy(currentOverGo.Get(), data, ExecuteEvents::dropHandler);

        data.eligibleForClick = false;
        data.pointerPress.Reset();
        data.rawPointerPress.Reset();
        // Sent after any drop and before pointerDrag and dragging are cleared, so drop and
        // end-drag handlers can both still read them. pointerPress is already empty at this point.
        if (data.pointerDrag && data.dragging) ExecuteEvents::Execute(data.pointerDrag.Get(), data, ExecuteEvents::endDragHandler);
        data.dragging = false;
        data.pointerDrag.Reset();

        if (isTouch) {
            HandlePointerExitAndEnter(data, nullptr);  // a lifted finger is over nothing
        } else if (currentOverGo.Get() != data.pointerEnter.Get()) {
            // Passing through null exits everything hovered, then the object under the pointer is
            // entered afresh.
            HandlePointerExitAndEnter(data, nullptr);
            HandlePointerExitAndEnter(data, currentOverGo.Get());
        }
    }
}

void PointerInputModule::ProcessMove(PointerEventData& data) {
    // Relies on the raycast stored by UpdatePointer; when nothing was hit, the null target exits
    // whatever was hovered.
    HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.sceneObject.Get());
}

void PointerInputModule::ProcessDrag(PointerEventData& data) {
    // A still pointer sends no drag events, even in the middle of a drag.
    if (!data.IsPointerMoving() || !data.pointerDrag) return;
    EventSystem* system = eventSystem();
    const float threshold = system ? static_cast<float>(system->pixelDragThreshold()) : EventSystem::kDefaultDragThreshold;
    if (!data.dragging && ShouldStartDrag(data.pressPosition, data.position, threshold, data.useDragThreshold)) {
        ExecuteEvents::Execute(data.pointerDrag.Get(), data, ExecuteEvents::beginDragHandler);
        // Set after begin-drag, whose handler therefore still sees false. Control then falls
        // through, so the first drag event follows in the same call. When one object holds both
        // press and drag, the press is kept and a release over it can still click.
        data.dragging = true;
    }
    if (!data.dragging) return;
    // The drag takes the gesture: the press handler (when another object) is released, unclicked.
    if (data.pointerPress.Get() != data.pointerDrag.Get()) {
        ExecuteEvents::Execute(data.pointerPress.Get(), data, ExecuteEvents::pointerUpHandler);
        data.eligibleForClick = false;
        data.pointerPress.Reset();
        data.rawPointerPress.Reset();
    }
    ExecuteEvents::Execute(data.pointerDrag.Get(), data, ExecuteEvents::dragHandler);
}

void PointerInputModule::ProcessScroll(PointerEventData& data, engine::Vector2 scrollDelta) {
    // A zero scroll sends nothing and leaves scrollDelta as UpdatePointer set it.
    if (scrollDelta.x * scrollDelta.x + scrollDelta.y * scrollDelta.y <= 0) return;
    data.scrollDelta = scrollDelta;
    engine::SceneObject* handler = ExecuteEvents::GetEventHandler(data.pointerCurrentRaycast.sceneObject.Get(), ExecuteEvents::scrollHandler);
    ExecuteEvents::ExecuteHierarchy(handler, data, ExecuteEvents::scrollHandler);
}

bool PointerInputModule::SendUpdateEventToSelectedObject() {
    EventSystem* system = eventSystem();
    if (!system || !system->currentSelectedObject()) return false;
    // One event object serves every call, so a used flag from the last frame has to be cleared
    // before sending.
    m_selectedEvent.Reset();
    ExecuteEvents::Execute(system->currentSelectedObject(), m_selectedEvent, ExecuteEvents::updateSelectedHandler);
    return m_selectedEvent.used;
}

void PointerInputModule::ReleaseAllPointers() {
    // An index stays usable if a handler run inside the loop causes another slot to be added,
    // where an iterator might not.
    for (std::size_t i = 0; i < m_pointers.size(); ++i) {
        if (!m_pointers[i].inUse) continue;
        PointerEventData& data = *m_pointers[i].data;
        if (data.pointerPress || data.pointerDrag) {
            // With no current hit, the release below finds neither a click handler nor a drop
            // target; pointer-up and end-drag are still sent.
            data.pointerCurrentRaycast.Clear();
            data.eligibleForClick = false;  // no click from a gesture cut short
            // Passed as a touch even for a mouse, because that path exits every hovered object.
            ProcessPress(data, false, true, true);
        } else {
            HandlePointerExitAndEnter(data, nullptr);
        }
    }
    m_pointers.clear();
}

}  // namespace ui
