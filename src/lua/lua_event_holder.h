// Something that holds Lua callbacks for pointer or UI events (the event triggers of script
// components). When the Lua host is disabled it calls ClearLuaEvent() on every component that
// implements this, active or not, so no callback of the old script world runs again.
#pragma once

class ILuaEventHolder {
public:
    virtual ~ILuaEventHolder() = default;
    virtual void ClearLuaEvent() = 0;
};
