// A component that holds Lua references and can release them on demand.
//
// LuaDispose() releases the component's Lua references. A destroyed component calls its own
// LuaDispose(); the Lua host calls it on every such component, active or not, when the host is
// disabled. Script components and raycast filters derive from it.
#pragma once

#include "platform/engine/component.h"

class DisposableBehaviour : public engine::Behaviour {
public:
    virtual void LuaDispose() = 0;

protected:
    // Subclasses that override OnDestroy call this one.
    void OnDestroy() override { LuaDispose(); }
};
