/*
 * Polls the input state once per Process call and turns it into pointer data, presses, moves,
 * drags and scrolls through the helpers of the base class. Each pointer is updated first, then its
 * press is processed, then its move and drag, so the later steps work on this frame's position.
 * Touch phases give presses directly, while mouse presses come from comparing with m_mouseHeld of
 * the previous call.
 */
#include "platform/ui/standalone_input_module.h"

#include <cmath>
#include <string>

#include "platform/engine/input.h"
#include "platform/engine/log.h"

namespace ui {

bool StandaloneInputModule::UsablePosition(int pointerId, engine::Vector2& position) {
    if (std::isfinite(position.x) && std::isfinite(position.y)) {
        m_loggedBadPosition = false;
        return true;
    }
    const PointerEventData* known = GetPointerData(pointerId);
    // One flag serves all pointers: a run of bad positions logs once, and a good position from any
    // pointer arms the warning again.
    if (!m_loggedBadPosition) {
        engine::Log::Warning("[EventSystem] pointer " + std::to_string(pointerId) + " reported a position that is not a number; " +
                             (known ? "its last position is used" : "it is ignored"));
        m_loggedBadPosition = true;
    }
    if (!known) return false;
    position = known->position;
    return true;
}

void StandaloneInputModule::Process() {
    SendUpdateEventToSelectedObject();
    // One touch is enough to skip the mouse for this call, even a touch whose position was
    // refused.
    if (!ProcessTouchEvents() && engine::Input::mousePresent()) ProcessMouseEvent();
}

bool StandaloneInputModule::ProcessTouchEvents() {
    const auto& touches = engine::Input::touches();
    for (std::size_t i = 0; i < touches.size(); ++i) {
        const engine::Touch touch = touches[i];  // a copy: handlers may change the input state
        const bool pressed = touch.phase == engine::TouchPhase::Began;
        const bool released = touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled;
        engine::Vector2 position = touch.position;
        if (!UsablePosition(touch.fingerId, position)) continue;
        bool created = false;
        PointerEventData* data = GetPointerData(touch.fingerId, true, &created);
        if (created && !pressed) data->position = position;  // first seen mid-gesture: no jump
        data->button = engine::PointerButton::Left;
        UpdatePointer(*data, position, pressed || created);
        ProcessPress(*data, pressed, released, true);
        // The release has been processed with the data still present; after this removal `data`
        // must not be used, so move and drag are left out.
        if (released) {
            RemovePointerData(touch.fingerId);
        } else {
            ProcessMove(*data);
            ProcessDrag(*data);
        }
    }
    return !touches.empty();
}

void StandaloneInputModule::ProcessMouseEvent() {
    engine::Vector2 position = engine::Input::mousePosition();
    // Returns before m_mouseHeld is updated, so a button pushed meanwhile still counts as a press
    // in the first call that gets through.
    if (!UsablePosition(kMouseLeftId, position)) return;
    static constexpr int kIds[3] = {kMouseLeftId, kMouseRightId, kMouseMiddleId};
    static constexpr engine::PointerButton kButtons[3] = {engine::PointerButton::Left, engine::PointerButton::Right,
                                                          engine::PointerButton::Middle};
    PointerEventData* left = nullptr;
    // Left has to come first: the other two copy its raycast result.
    for (int b = 0; b < 3; ++b) {
        bool created = false;
        PointerEventData* data = GetPointerData(kIds[b], true, &created);
        if (created) data->position = position;
        data->button = kButtons[b];
        const bool held = engine::Input::GetMouseButton(b);
        // Held states of false, true, true, false over four calls give a press in the second and a
        // release in the fourth.
        const bool pressed = held && !m_mouseHeld[b];
        const bool released = !held && m_mouseHeld[b];
        m_mouseHeld[b] = held;
        if (b == 0) {
            UpdatePointer(*data, position, false);
            left = data;
        } else {
            // The other buttons see what the left one sees.
            data->Reset();
            // The delta needs the old position: from x 10 to 14 it is 4, but 0 if the position
            // were stored first.
            data->delta = position - data->position;
            data->position = position;
            data->pointerCurrentRaycast = left->pointerCurrentRaycast;
        }
        ProcessPress(*data, pressed, released, false);
        if (b == 0) {
            ProcessMove(*data);
            ProcessDrag(*data);
            ProcessScroll(*data, engine::Input::mouseScrollDelta());
        } else {
            ProcessDrag(*data);
        }
    }
}

void StandaloneInputModule::DeactivateModule() {
    ReleaseAllPointers();
    // A button still down when processing resumes is then seen as a new press.
    for (bool& held : m_mouseHeld) held = false;
}

}  // namespace ui
