/*
 * Finds the LuaComponents of a scene object and hands out their Lua tables, either the first match
 * or all matches in the hierarchy. A null or dead object gives an empty result.
 */
#include "lua/lua_object_ext.h"

#include "lua/lua_component.h"

lua::Table LuaObjectExtention::GetLuaTable(engine::SceneObject* object, const std::string& luaTypeName) {
    if (!object || !object->IsAlive()) return {};
    for (LuaComponent* component : object->GetComponents<LuaComponent>())
        if (luaTypeName.empty() || component->type() == luaTypeName) return component->GetLuaTable();
    return {};
}

std::vector<lua::Table> LuaObjectExtention::GetAllLuaTable(engine::SceneObject* object, const std::string& luaTypeName) {
    std::vector<lua::Table> tables;
    if (!object || !object->IsAlive()) return tables;
    for (LuaComponent* component : object->GetComponentsInChildren<LuaComponent>(false))
        if (component->type() == luaTypeName) tables.push_back(component->GetLuaTable());
    return tables;
}
