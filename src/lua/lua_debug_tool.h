// The host side of the debugger's value inspector: records describing Lua and host values.
//
// A value shows as a LuaValueInfo: its name (an index "[1]", a key, or a member name), its type
// (the Lua type name, or the bound class name of a host object), its text (tostring; "Null" for a
// missing value) and whether it is a plain value (nil, boolean, number, string) rather than
// something to expand. Only the debugger's own scripts read these records.
//
// Main thread only; the Lua-facing operations are bound in lua_dev_helper_bindings.cpp.
#pragma once

#include <string>
#include <vector>

#include "platform/lua/core.h"
#include "platform/lua/value.h"

struct LuaValueInfo {
    std::string name;
    std::string valueType;
    std::string valueStr;
    bool isValue = false;
};

struct SearchValueInfo {
    lua::Value value;
    std::string key;
    LuaValueInfo luaValueInfo;
};

enum class LuaIdeDebugInsTypeEnum { KeyValue = 0, List = 1, None = 2 };

class LuaDebugTool {
public:
    // A type chain (the type first, then its base types): the first name beginning with
    // "Dictionary`", "SortedDictionary`" or "SortedList`" gives KeyValue, the first beginning with
    // "List`" gives List; none of them: None.
    static LuaIdeDebugInsTypeEnum getInsType(const std::vector<std::string>& typeChain);
    // The chain of a host object's bound class names ("" entries never); empty for other values.
    static std::vector<std::string> TypeChainAt(lua_State* L, int idx);

    // Pushes obj[key] read through the object's own metamethods, or nil when that raises.
    static void PushHostValue(lua_State* L, int obj, int key);
    // True for nil, booleans, numbers and strings.
    static bool checkIsValue(lua_State* L, int idx);
    // The record of the value at idx under `name`.
    static LuaValueInfo DescribeAt(lua_State* L, int idx, const std::string& name);
    // Records of a table's array part, by index ("[1]", "[2]", ...).
    static std::vector<LuaValueInfo> getListValues(lua_State* L, int idx);
    // Records of a host object: "type" (its bound class), "base" (each bound base class), then one
    // per bound property, by name (a property that cannot be read shows as "Null"). Empty for
    // other values.
    static std::vector<LuaValueInfo> getUserDataInfo(lua_State* L, int idx);
    // Records of a table's entries by key, sorted by the key's text.
    static std::vector<LuaValueInfo> getDictionaryValues(lua_State* L, int idx);
};
