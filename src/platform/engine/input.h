// The input state of the current frame: the touches on the screen and the mouse.
//
// The platform's input layer (or a test) sets the state before the frame's events are sent; the
// framework's components read it while they handle those events. A touch stays listed in the
// frame in which it ends (phase Ended or Canceled) and is gone from the next state on. Main thread.
#pragma once

#include <vector>

#include "platform/engine/math.h"

namespace engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    Vector2 position{};
    Vector2 deltaPosition{};
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

class Input {
public:
    // The touches on the screen now, in the order the platform reported them.
    static int touchCount();
    // The touch at `index`; a default touch (fingerId 0, phase Canceled) when out of range.
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    static bool touchSupported();
    static Vector2 mousePosition();
    // The mouse: whether one is attached, its buttons (0 left, 1 right, 2 middle) held now, and
    // the wheel's movement in this frame. No mouse unless the platform says so.
    static bool mousePresent();
    static bool GetMouseButton(int button);
    static Vector2 mouseScrollDelta();

    // Set by the platform's input layer for the frame (and by tests).
    static void SetTouches(std::vector<Touch> touches);
    static void SetTouchSupported(bool supported);
    static void SetMousePosition(Vector2 position);
    static void SetMousePresent(bool present);
    static void SetMouseButton(int button, bool held);  // buttons outside 0..2 are ignored
    static void SetMouseScrollDelta(Vector2 delta);

    // Test-only: no touches, touch supported, no mouse (at the origin, no button held).
    static void ResetForTests();
};

}  // namespace engine
