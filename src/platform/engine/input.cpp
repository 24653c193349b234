/*
 * Keeps one process-wide input state that setters overwrite and getters read back, with no lock,
 * so both sides belong on one thread. Nothing here clears per-frame values: touches and scroll
 * stay as last set until they are set again or the state is reset.
 */
#include "platform/engine/input.h"

#include <utility>

namespace engine {

namespace {

struct InputState {
    std::vector<Touch> touches;
    bool touchSupported = true;
    Vector2 mouse{};
    bool mousePresent = false;
    bool mouseButtons[3] = {false, false, false};
    Vector2 scroll{};
};

// Built on the first call, so static initialisers elsewhere can use it in any order.
InputState& State() {
    static InputState state;
    return state;
}

}  // namespace

int Input::touchCount() { return static_cast<int>(State().touches.size()); }

Touch Input::GetTouch(int index) {
    const auto& touches = State().touches;
    // The sign is tested before the cast below, where -1 would become a huge index.
    if (index < 0 || index >= static_cast<int>(touches.size())) {
        Touch none;
        none.phase = TouchPhase::Canceled;
        none.tapCount = 0;
        return none;
    }
    return touches[static_cast<std::size_t>(index)];
}

// The reference shows the live vector: the next SetTouches changes what the caller sees.
const std::vector<Touch>& Input::touches() { return State().touches; }
bool Input::touchSupported() { return State().touchSupported; }
Vector2 Input::mousePosition() { return State().mouse; }
bool Input::mousePresent() { return State().mousePresent; }
bool Input::GetMouseButton(int button) { return button >= 0 && button < 3 && State().mouseButtons[button]; }
Vector2 Input::mouseScrollDelta() { return State().scroll; }

void Input::SetTouches(std::vector<Touch> touches) { State().touches = std::move(touches); }
void Input::SetTouchSupported(bool supported) { State().touchSupported = supported; }
void Input::SetMousePosition(Vector2 position) { State().mouse = position; }
void Input::SetMousePresent(bool present) { State().mousePresent = present; }
void Input::SetMouseButton(int button, bool held) {
    if (button >= 0 && button < 3) State().mouseButtons[button] = held;
}
void Input::SetMouseScrollDelta(Vector2 delta) { State().scroll = delta; }

void Input::ResetForTests() { State() = InputState{}; }

}  // namespace engine
