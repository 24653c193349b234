// The Lua host's classes as scripts see them: LuaManager (Instance, Initialized, LuaDisposing,
// disposeLuaEnvWhenDestroy, the Register/Unregister operations, ClearComponentsUpdate,
// CreateLuaComponentByName, HostCallLuaMethod, GetMemory) and DisposableBehaviour (LuaDispose).
// Registered callbacks are Lua functions; unregistering takes the same function.
#pragma once

#include "platform/lua/binding.h"

void BindLuaHost(lua::Binder& binder);
