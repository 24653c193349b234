// The Lua-side names of C++ parameter and result types, for the printed list of bindings and the
// editor annotations: integer, number, boolean, string, function, table, any, a bound class by its
// script name, T? for a value that may be nil or missing, T[] for arrays.
//
// A converter of another layer can name its type with `static constexpr const char* LUA_TYPE`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/lua/stack.h"

namespace lua::detail {

template <class T> struct IsOptionalValue : std::false_type {};
template <class T> struct IsOptionalValue<std::optional<T>> : std::true_type {};
template <class T> struct IsVectorValue : std::false_type {};
template <class T, class A> struct IsVectorValue<std::vector<T, A>> : std::true_type {};
template <class T> struct IsStringMapValue : std::false_type {};
template <class T> struct IsStringMapValue<std::map<std::string, T>> : std::true_type {};
template <class T> struct IsStdFunction : std::false_type {};
template <class T> struct IsStdFunction<std::function<T>> : std::true_type {};

template <class T, class = void> struct HasLuaTypeName : std::false_type {};
template <class T> struct HasLuaTypeName<T, std::void_t<decltype(Converter<T>::LUA_TYPE)>> : std::true_type {};

template <class C>
std::string ClassNameOf() {
    const std::string& name = InfoOf<C>().name;
    return name.empty() ? "userdata" : name;
}

template <class T>
std::string LuaTypeNameOf() {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        return "boolean";
    } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
        return "integer";
    } else if constexpr (std::is_floating_point_v<D>) {
        return "number";
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> ||
                         std::is_same_v<D, const char*> || std::is_same_v<D, char*> || std::is_array_v<D> ||
                         std::is_same_v<D, std::vector<std::uint8_t>> || std::is_same_v<D, std::span<const std::uint8_t>>) {
        return "string";
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        return "nil";
    } else if constexpr (IsOptionalValue<D>::value) {
        return LuaTypeNameOf<typename D::value_type>() + "?";
    } else if constexpr (IsVectorValue<D>::value) {
        return LuaTypeNameOf<typename D::value_type>() + "[]";
    } else if constexpr (IsStringMapValue<D>::value) {
        return "table<string, " + LuaTypeNameOf<typename D::mapped_type>() + ">";
    } else if constexpr (std::is_same_v<D, Function> || std::is_same_v<D, lua_CFunction> || IsStdFunction<D>::value) {
        return "function";
    } else if constexpr (std::is_same_v<D, Table>) {
        return "table";
    } else if constexpr (std::is_same_v<D, Value> || std::is_same_v<D, Variant>) {
        return "any";
    } else if constexpr (BoundPointer<D>::value) {
        return ClassNameOf<typename BoundPointer<D>::Class>();
    } else if constexpr (IsUniquePtr<D>::value || IsSharedPtr<D>::value) {
        return ClassNameOf<std::remove_cv_t<typename D::element_type>>();
    } else if constexpr (HasLuaTypeName<D>::value) {
        return Converter<D>::LUA_TYPE;
    } else if constexpr (BoundClass<D>) {
        return ClassNameOf<D>();
    } else {
        return "any";
    }
}

}  // namespace lua::detail
