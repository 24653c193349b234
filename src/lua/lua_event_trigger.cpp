/*
 * Filters pointer events by one tracked pointer id and hands the accepted ones to the callbacks
 * scripts have stored. OnPointerDown alone changes that id, so a press decides which later events
 * get through ForTracked or the check in OnDrag. Run makes the actual call for each of them and
 * ignores an unset callback.
 */
#include "lua/lua_event_trigger.h"

#include <string>

#include "platform/engine/input.h"
#include "platform/engine/log.h"

void LuaEventTrigger::Run(const PointerCallback& callback, const engine::PointerEventData& data) {
    if (!callback) return;
    const PointerCallback keep = callback;  // the callback may clear the trigger's callbacks
    keep(data);
}

void LuaEventTrigger::ForTracked(const PointerCallback& callback, const engine::PointerEventData& data, const char* what) {
    if (data.pointerId == m_pointerId) Run(callback, data);
    else engine::Log::Info(std::string(what) + std::to_string(data.pointerId));
}

void LuaEventTrigger::OnPointerDown(engine::PointerEventData& data) {
    // Example: finger 0 is tracked and finger 1 presses. With both down, the loop finds finger 0
    // among two touches and refuses the press; if finger 0 has lifted, nothing matches and finger
    // 1 takes over. With no touches reported, the loop is skipped and the press is accepted.
    const int touches = engine::Input::touchCount();
    for (const engine::Touch& touch : engine::Input::touches()) {
        if (touch.fingerId == m_pointerId && touches > 1) {
            engine::Log::Info("LuaEventTrigger OnPointerDown returned " + std::to_string(data.pointerId) + " cur:" +
                              std::to_string(m_pointerId) + " touches:" + std::to_string(touches));
            return;
        }
    }
    // Set before the callback runs, so a script that reads pointerId() there sees the new pointer.
    m_pointerId = data.pointerId;
    Run(OnLuaPointerDown, data);
}

void LuaEventTrigger::OnBeginDrag(engine::PointerEventData& data) { ForTracked(OnLuaBeginDrag, data, "LuaEventTrigger OnBeginDrag returned "); }

// Does not use ForTracked, which would write a log line for every drag event of another pointer.
void LuaEventTrigger::OnDrag(engine::PointerEventData& data) {
    if (data.pointerId == m_pointerId) Run(OnLuaDrag, data);
}

void LuaEventTrigger::OnEndDrag(engine::PointerEventData& data) { ForTracked(OnLuaEndDrag, data, "LuaEventTrigger OnEndDrag returned "); }

void LuaEventTrigger::OnPointerClick(engine::PointerEventData& data) {
    ForTracked(OnLuaPointerClick, data, "LuaEventTrigger OnPointerClick returned ");
}

void LuaEventTrigger::OnPointerExit(engine::PointerEventData& data) {
    ForTracked(OnLuaPointerExit, data, "LuaEventTrigger OnPointerExit returned ");
}

void LuaEventTrigger::OnPointerUp(engine::PointerEventData& data) { ForTracked(OnLuaPointerUp, data, "LuaEventTrigger OnPointerUp returned "); }

void LuaEventTrigger::OnScroll(engine::PointerEventData& data) { Run(OnLuaScroll, data); }

void LuaEventTrigger::OnCancel(engine::BaseEventData& /*data*/) { engine::Log::Info("LuaEventTrigger OnCancel "); }

void LuaEventTrigger::ClearLuaEvent() {
    OnLuaBeginDrag = {};
    OnLuaDrag = {};
    OnLuaEndDrag = {};
    OnLuaPointerClick = {};
    OnLuaPointerDown = {};
    OnLuaPointerExit = {};
    OnLuaPointerUp = {};
    OnLuaScroll = {};
}
