// The Lua host's classes as scripts see them: LuaManager (Instance, Initialized, LuaDisposing,
// disposeLuaEnvWhenDestroy, the Register/Unregister operations, ClearComponentsUpdate,
// CreateLuaComponentByName, HostCallLuaMethod, GetMemory, ResetCdnConfigFileVersionMap,
// CheckLuaValid, LoadDynamicConfigAsync, IsLoadingDynamicConfig, HttpGet (nil and an error line
// when it fails)) and DisposableBehaviour (LuaDispose).
// Registered callbacks are Lua functions; unregistering takes the same function.
#pragma once

#include "platform/lua/binding.h"

void BindLuaHost(lua::Binder& binder);

// Parts of BindLuaHost (lua_component_bindings.cpp):
// - LuaManager's code loading operations, and CdnConfigFileVersionMap: the live CDN override
//   list that LuaManager:ResetCdnConfigFileVersionMap() returns (Add, set_Item, get_Item,
//   ContainsKey, Remove, Clear, Count);
// - Engine.PointerEventData (value type), Engine.Touch, Engine.Input; LuaComponent (type,
//   GetLuaTable, HasFunction, Call, SetValueForName, SetStrings, SetType, RemoveString),
//   ReferenceContainer (luaClassName; ObjReferences, Strings, Toggles as read-only copies of the
//   value types ObjectReference, LuaComponent.String, LuaComponent.Toggle), LuaEventTrigger (the eight OnLua... callbacks, ClearLuaEvent,
//   ResetPressedState), LuaCanvasRaycastFilter (defaultValid, OnLuaIsRaycastLocationValid,
//   IsRaycastLocationValid);
// - StringHelper, Physics2DExtensions (OverlapPoint(point | x, y) -> Engine.Collider2D or nil),
//   TransformExt (DORotateLoop returns its Engine.Tween), OrvoEngineObjectExtention
//   (with GetLuaTable / GetAllLuaTable, EncodeToPNGData), EnumExt.
void BindLuaHostLoading(lua::Binder& binder);
void BindLuaComponents(lua::Binder& binder);
void BindExtensions(lua::Binder& binder);
// LuaDebugHelper, LuaRemoteHelper, LuaTestHelper, LuaDebugTool and its records
// (lua_dev_helper_bindings.cpp).
void BindLuaDevHelpers(lua::Binder& binder);
