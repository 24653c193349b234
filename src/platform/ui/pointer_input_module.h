// The pointer gesture state machine shared by input modules: per pointer, the press, the release,
// the click, the enter and exit events, and the drag.
//
// For each pointer sample of a frame (a press, a release, or neither, at a screen position):
// - the topmost hit under it becomes the current raycast;
// - press: the selection is cleared unless the hit's select handler is already selected; enter
//   events reach the hit; pointer-down bubbles from the hit to the nearest down handler (none:
//   the nearest click handler takes the press); the nearest drag handler up the parents becomes
//   the drag candidate and receives initialize-potential-drag;
// - move (no release): enter and exit as the pointer crosses objects; once the pointer is
//   pixelDragThreshold pixels from the press position, begin-drag goes to the drag candidate,
//   then a drag event in every frame the pointer moves. When the candidate is not the object that
//   took the press, that object gets pointer-up at once and will get no click;
// - release: pointer-up to the object that took the press; a click when the nearest click
//   handler above the object now hit is that same object and no drag took the press away; drop
//   to the nearest drop handler under the pointer after a drag; end-drag to the dragged object.
//   A lifted touch then exits every hovered object.
// Scroll samples go to the nearest scroll handler under the pointer. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/pointer_event.h"
#include "platform/ui/base_input_module.h"

namespace ui {

class PointerInputModule : public BaseInputModule {
public:
    static constexpr int kMouseLeftId = -1;
    static constexpr int kMouseRightId = -2;
    static constexpr int kMouseMiddleId = -3;

    bool IsPointerOverObject(int pointerId) const override;
    // Every tracked pointer: id, position, delta, and the objects it enters, presses and drags.
    std::string Describe() const override;
    // The live data of a pointer, or null when it is not tracked.
    const PointerEventData* GetPointerData(int pointerId) const;

    static bool ShouldStartDrag(engine::Vector2 pressPosition, engine::Vector2 currentPosition, float threshold,
                                bool useDragThreshold);

protected:
    // The data of a pointer, made when missing and `create` is set (`created` tells).
    PointerEventData* GetPointerData(int pointerId, bool create, bool* created = nullptr);
    void RemovePointerData(int pointerId);
    void ClearPointers();

    // Moves the pointer to `position` (its delta is the movement since the last sample; zero for
    // a new pointer or a press) and finds its topmost hit.
    void UpdatePointer(PointerEventData& data, engine::Vector2 position, bool pressed);
    void ProcessPress(PointerEventData& data, bool pressed, bool released, bool isTouch);
    void ProcessMove(PointerEventData& data);
    void ProcessDrag(PointerEventData& data);
    void ProcessScroll(PointerEventData& data, engine::Vector2 scrollDelta);
    // Sends update-selected to the selected object; true when it used the event.
    bool SendUpdateEventToSelectedObject();
    // Deselects when the press lands on something other than the selected object's handler.
    void DeselectIfSelectionChanged(engine::SceneObject* currentOverGo, engine::BaseEventData& data);
    // Ends every press and drag in progress (the module is switched off).
    void ReleaseAllPointers();

private:
    // Slots stay when a finger lifts and serve the next one, so taps allocate nothing.
    struct Pointer {
        int id = 0;
        bool inUse = true;
        std::unique_ptr<PointerEventData> data;
    };
    std::vector<Pointer> m_pointers;
    engine::BaseEventData m_selectedEvent;
};

}  // namespace ui
