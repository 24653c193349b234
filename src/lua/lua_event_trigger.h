// LuaEventTrigger: forwards pointer gestures on its scene object to Lua callbacks, following one
// finger at a time.
//
// The tracked pointer (`m_pointerId`, -1 at first) is set by a press: a press is ignored (and
// logged "LuaEventTrigger OnPointerDown returned <new> cur:<tracked> touches:<count>") while the
// tracked finger is still on the screen together with other touches; otherwise the new pointer
// becomes the tracked one and OnLuaPointerDown runs. Begin drag, end drag, click, exit and up run
// their callback only for the tracked pointer (others are logged "LuaEventTrigger On... returned
// <id>"); drag runs only for the tracked pointer (others are ignored silently); scroll runs for
// any pointer; cancel only logs. The tracked pointer is not reset when it is lifted: the next
// press replaces it. These events do not reach the entries configured on the trigger; the other
// events (enter, select, submit, ...) keep the event trigger's behaviour.
//
// The callbacks are set by scripts; ClearLuaEvent() (on destroy, and for every trigger when the
// Lua host is disabled) drops them all. A fault raised by a callback propagates into the event
// system's call. Main thread.
#pragma once

#include "lua/lua_event_holder.h"
#include "platform/engine/event_trigger.h"
#include "platform/engine/pointer_event.h"
#include "util/callback.h"

class LuaEventTrigger : public engine::EventTrigger, public ILuaEventHolder {
public:
    using PointerCallback = Callback<void(const engine::PointerEventData&)>;

    PointerCallback OnLuaBeginDrag;
    PointerCallback OnLuaDrag;
    PointerCallback OnLuaEndDrag;
    PointerCallback OnLuaPointerClick;
    PointerCallback OnLuaPointerDown;
    PointerCallback OnLuaPointerExit;
    PointerCallback OnLuaPointerUp;
    PointerCallback OnLuaScroll;

    void OnBeginDrag(engine::PointerEventData& data) override;
    void OnDrag(engine::PointerEventData& data) override;
    void OnEndDrag(engine::PointerEventData& data) override;
    void OnPointerClick(engine::PointerEventData& data) override;
    void OnPointerDown(engine::PointerEventData& data) override;
    void OnPointerExit(engine::PointerEventData& data) override;
    void OnPointerUp(engine::PointerEventData& data) override;
    void OnScroll(engine::PointerEventData& data) override;
    void OnCancel(engine::BaseEventData& data) override;

    // Drops all eight callbacks.
    void ClearLuaEvent() override;
    // Kept for scripts that call it; does nothing.
    void ResetPressedState() {}

    int pointerId() const { return m_pointerId; }

protected:
    void OnDestroy() override { ClearLuaEvent(); }

private:
    // Runs the callback when the event's pointer is the tracked one, otherwise logs `what` + id.
    void ForTracked(const PointerCallback& callback, const engine::PointerEventData& data, const char* what);
    static void Run(const PointerCallback& callback, const engine::PointerEventData& data);

    int m_pointerId = -1;
};
