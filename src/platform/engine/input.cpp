/*
 * Holds touches, mouse position and the touch-support flag in one function-local static that the
 * setters overwrite and the getters read. Nothing ages here: a touch list stays until SetTouches
 * replaces it.
 */
#include "platform/engine/input.h"

#include <utility>

namespace engine {

namespace {

struct InputState {
    std::vector<Touch> touches;
    bool touchSupported = true;
    Vector2 mouse{};
};

InputState& State() {
    static InputState state;
    return state;
}

}  // namespace

int Input::touchCount() { return static_cast<int>(State().touches.size()); }

Touch Input::GetTouch(int index) {
    const auto& touches = State().touches;
    // With two touches, 0 and 1 are valid; -1 and 2 give Canceled with tapCount 0, since a default
    // Touch would look like a new tap.
    if (index < 0 || index >= static_cast<int>(touches.size())) {
        Touch none;
        none.phase = TouchPhase::Canceled;
        none.tapCount = 0;
        return none;
    }
    return touches[static_cast<std::size_t>(index)];
}

const std::vector<Touch>& Input::touches() { return State().touches; }
bool Input::touchSupported() { return State().touchSupported; }
Vector2 Input::mousePosition() { return State().mouse; }

void Input::SetTouches(std::vector<Touch> touches) { State().touches = std::move(touches); }
void Input::SetTouchSupported(bool supported) { State().touchSupported = supported; }
void Input::SetMousePosition(Vector2 position) { State().mouse = position; }

void Input::ResetForTests() { State() = InputState{}; }

}  // namespace engine
