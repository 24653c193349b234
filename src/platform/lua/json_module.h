// The JSON module for scripts, on RapidJSON. The host registers it as the built-in module
// "rapidjson" (LuaEnv::AddBuiltin("rapidjson", lua::OpenJson)) and scripts usually keep it in
// the global `json`.
//
//   json.decode(text)            -> value, or nil and a message (with the byte offset) when the
//                                   text is not one JSON value, is not UTF-8, nests deeper than
//                                   JSON_MAX_DEPTH or holds a number beyond a double's range
//   json.encode(value [, opts])  -> text; opts = {pretty = bool, sort_keys = bool,
//                                   empty_table_as_array = bool}; raises an error for reference
//                                   cycles, NaN and infinities, functions, userdata and threads,
//                                   keys that are neither strings nor integers, an integer key
//                                   whose text is also a string key of the table (a repeated
//                                   member name), strings that are not UTF-8, and nesting
//                                   deeper than JSON_MAX_DEPTH
//   json.null                    -> the JSON null (decoded nulls are this value, so arrays keep
//                                   their length)
//   json.array([t]), json.object([t]) -> t (or a new table) marked as a JSON array / object
//   json.isarray(v), json.isobject(v) -> whether v carries that mark
//
// Decoded arrays and objects carry the marks, so empty ones survive a round trip. Integers stay
// integers (64-bit, exact); numbers with a fraction or an exponent are floats, read correctly
// rounded from their text. An unmarked table
// is an array when its keys are exactly 1..n, otherwise an object (integer keys become strings);
// an empty unmarked table is an object unless empty_table_as_array is set.
#pragma once

#include <lua5.4/lua.hpp>

namespace lua {

constexpr int JSON_MAX_DEPTH = 128;

// The module's opener (pushes the module table).
int OpenJson(lua_State* L);

}  // namespace lua
