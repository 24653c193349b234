// What the engine's UI event system hands to the components of the object under a pointer: the
// event data of pointer gestures (press, release, click, drag, scroll), of selection, submit and
// cancel, and of move (arrow keys, gamepad).
//
// Event data are plain values: the event system fills one per gesture step and passes it by
// reference to every handler on the object; a handler that wants to stop the event from reaching
// the next handler of the walk calls Use(). Main thread.
#pragma once

#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {

class SceneObject;

struct BaseEventData {
    // Marks the event as handled.
    void Use() { used = true; }
    void Reset() { used = false; }
    bool used = false;
};

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

// One pointer (a finger, or the mouse with pointerId -1 for its left button, -2 right, -3 middle).
struct PointerEventData : BaseEventData {
    int pointerId = -1;
    Vector2 position{};       // screen pixels, origin bottom left
    Vector2 delta{};          // movement since the last event of this pointer
    Vector2 pressPosition{};  // where the press began
    Vector2 scrollDelta{};    // wheel or two-finger scroll amount of a scroll event
    PointerButton button = PointerButton::Left;
    int clickCount = 0;       // consecutive clicks (double click: 2)
    float clickTime = 0;      // unscaled time of the last click
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    // The objects the gesture concerns (none when the gesture has none).
    Ref<SceneObject> pointerEnter;  // the object the pointer is over
    Ref<SceneObject> pointerPress;  // the object that received the press
    Ref<SceneObject> pointerDrag;   // the object being dragged

    bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
    bool IsScrolling() const { return scrollDelta.x != 0 || scrollDelta.y != 0; }
};

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

struct AxisEventData : BaseEventData {
    Vector2 moveVector{};
    MoveDirection moveDir = MoveDirection::None;
};

// The kinds of event an event trigger receives (the names of the editor's event-trigger entries).
enum class EventTriggerType {
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    Move = 11,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
    Cancel = 16,
};
const char* ToString(EventTriggerType type);

}  // namespace engine
