// The Lua tables behind script components, looked up from a scene object (the scripts reach these
// as OrvoEngineObjectExtention.GetLuaTable / GetAllLuaTable, beside the engine-object helpers of
// util/engine_object_ext.h). Each component found is initialised first (see LuaComponent).
// Main thread.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/lua/value.h"

class LuaObjectExtention {
public:
    // Empty name: the table of the first LuaComponent on the object. Otherwise the table of the
    // first LuaComponent on the object itself (not its children) whose class name equals
    // `luaTypeName`. None when there is no such component or it has no table.
    static lua::Table GetLuaTable(engine::SceneObject* object, const std::string& luaTypeName);
    // The tables of every LuaComponent of that class name on the object and its active
    // descendants, in the engine's order (depth first); entries are none for components whose
    // table could not be made.
    static std::vector<lua::Table> GetAllLuaTable(engine::SceneObject* object, const std::string& luaTypeName);
};
