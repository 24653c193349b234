// The input module over the engine's input (engine::Input): touches when there are any, the mouse
// otherwise (when one is present).
//
// A touch is pressed in the frame its phase is Began and released when Ended or Canceled (its
// pointer id is its finger id; its data is dropped after the release). The mouse buttons (ids -1
// left, -2 right, -3 middle) are pressed and released as their held state changes between
// frames; they share the left button's hit, and the wheel scrolls whatever is under the mouse.
// A position that is not a finite number is logged and replaced by the pointer's last position
// (a new pointer at such a position is ignored until it has a real one). Main thread.
#pragma once

#include "platform/ui/pointer_input_module.h"

namespace ui {

class StandaloneInputModule : public PointerInputModule {
public:
    void Process() override;
    void DeactivateModule() override;

private:
    bool ProcessTouchEvents();
    void ProcessMouseEvent();
    // False (logged) when the position cannot be used; otherwise `position` is usable.
    bool UsablePosition(int pointerId, engine::Vector2& position);

    bool m_mouseHeld[3] = {false, false, false};
    bool m_loggedBadPosition = false;
};

}  // namespace ui
