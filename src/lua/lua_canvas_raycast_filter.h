// LuaCanvasRaycastFilter: lets Lua decide whether a screen point hits the UI element it sits on.
//
// IsRaycastLocationValid answers OnLuaIsRaycastLocationValid(screenPoint, eventCamera) when a
// script has set it, otherwise `defaultValid` (true unless changed). LuaDispose() (on destroy,
// and when the Lua host is disabled) drops the Lua function, so the filter falls back to
// `defaultValid`. A fault raised by the function propagates into the event system's hit test.
// Main thread.
#pragma once

#include "lua/disposable_behaviour.h"
#include "platform/engine/event_trigger.h"
#include "util/callback.h"

class LuaCanvasRaycastFilter : public DisposableBehaviour, public engine::ICanvasRaycastFilter {
public:
    bool defaultValid = true;
    Callback<bool(engine::Vector2, engine::Component*)> OnLuaIsRaycastLocationValid;

    bool IsRaycastLocationValid(engine::Vector2 screenPoint, engine::Component* eventCamera) override {
        if (!OnLuaIsRaycastLocationValid) return defaultValid;
        const auto keep = OnLuaIsRaycastLocationValid;  // the function may replace itself
        return keep(screenPoint, eventCamera);
    }
    void LuaDispose() override { OnLuaIsRaycastLocationValid = {}; }
};
