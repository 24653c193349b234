#include "lua/lua_debug_tool.h"

#include <algorithm>

#include "platform/lua/binding.h"
#include "platform/lua/class_info.h"

namespace {

std::string TextAt(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    if (lua_isnoneornil(L, idx)) return "Null";
    lua_pushcfunction(L, [](lua_State* S) -> int {
        luaL_tolstring(S, 1, nullptr);
        return 1;
    });
    lua_pushvalue(L, idx);
    // __tostring may raise; the inspector shows the fault instead.
    std::string text;
    if (lua_pcall(L, 1, 1, 0) == LUA_OK) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        text.assign(s ? s : "", n);
    } else {
        text = "<tostring failed>";
    }
    lua_pop(L, 1);
    return text;
}

}  // namespace

void LuaDebugTool::PushHostValue(lua_State* L, int obj, int key) {
    obj = lua_absindex(L, obj);
    key = lua_absindex(L, key);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_gettable(S, 1);
        return 1;
    });
    lua_pushvalue(L, obj);
    lua_pushvalue(L, key);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

LuaIdeDebugInsTypeEnum LuaDebugTool::getInsType(const std::vector<std::string>& typeChain) {
    for (const std::string& name : typeChain) {
        if (name.starts_with("Dictionary`") || name.starts_with("SortedDictionary`") || name.starts_with("SortedList`"))
            return LuaIdeDebugInsTypeEnum::KeyValue;
        if (name.starts_with("List`")) return LuaIdeDebugInsTypeEnum::List;
    }
    return LuaIdeDebugInsTypeEnum::None;
}

std::vector<std::string> LuaDebugTool::TypeChainAt(lua_State* L, int idx) {
    std::vector<std::string> chain;
    const lua::detail::Box* box = lua::detail::ToBox(L, idx);
    for (const lua::detail::ClassInfo* cls = box ? box->cls : nullptr; cls; cls = cls->base)
        if (!cls->name.empty()) chain.push_back(cls->name);
    return chain;
}

bool LuaDebugTool::checkIsValue(lua_State* L, int idx) {
    const int type = lua_type(L, idx);
    return type == LUA_TNONE || type == LUA_TNIL || type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING;
}

LuaValueInfo LuaDebugTool::DescribeAt(lua_State* L, int idx, const std::string& name) {
    idx = lua_absindex(L, idx);
    LuaValueInfo info;
    info.name = name;
    const std::vector<std::string> chain = TypeChainAt(L, idx);
    info.valueType = chain.empty() ? luaL_typename(L, idx) : chain.front();
    info.valueStr = TextAt(L, idx);
    info.isValue = checkIsValue(L, idx);
    return info;
}

std::vector<LuaValueInfo> LuaDebugTool::getListValues(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    luaL_checkstack(L, 8, "LuaDebugTool");  // may raise: before any C++ object lives
    std::vector<LuaValueInfo> out;
    if (!lua_istable(L, idx)) return out;
    const lua_Unsigned n = lua_rawlen(L, idx);
    for (lua_Unsigned i = 1; i <= n; ++i) {
        lua_rawgeti(L, idx, static_cast<lua_Integer>(i));
        // Built by appending: g++ 12 reports a false -Wrestrict for "[" + std::string&&.
        std::string name = "[";
        name += std::to_string(i);
        name += ']';
        out.push_back(DescribeAt(L, -1, name));
        lua_pop(L, 1);
    }
    return out;
}

std::vector<LuaValueInfo> LuaDebugTool::getDictionaryValues(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    luaL_checkstack(L, 8, "LuaDebugTool");  // may raise: before any C++ object lives
    std::vector<LuaValueInfo> out;
    if (!lua_istable(L, idx)) return out;
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
        const std::string key = TextAt(L, -2);
        out.push_back(DescribeAt(L, -1, key));
        lua_pop(L, 1);
    }
    std::sort(out.begin(), out.end(), [](const LuaValueInfo& a, const LuaValueInfo& b) { return a.name < b.name; });
    return out;
}

std::vector<LuaValueInfo> LuaDebugTool::getUserDataInfo(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    luaL_checkstack(L, 8, "LuaDebugTool");  // may raise: before any C++ object lives
    std::vector<LuaValueInfo> out;
    const lua::detail::Box* box = lua::detail::ToBox(L, idx);
    if (!box || !box->cls) return out;
    const std::vector<std::string> chain = TypeChainAt(L, idx);
    for (std::size_t i = 0; i < chain.size(); ++i) out.push_back(LuaValueInfo{i == 0 ? "type" : "base", "string", chain[i], true});
    // The bound properties (the class record's getters include the inherited ones), by name.
    std::vector<std::string> names;
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, box->cls) == LUA_TTABLE) {
        lua_rawgeti(L, -1, lua::detail::GETTERS);
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                if (lua_type(L, -2) == LUA_TSTRING) names.emplace_back(lua_tostring(L, -2));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        lua_pushlstring(L, name.data(), name.size());
        PushHostValue(L, idx, -1);
        out.push_back(DescribeAt(L, -1, name));
        lua_pop(L, 2);
    }
    return out;
}
