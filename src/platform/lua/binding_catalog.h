// What a Lua state offers the scripts, read back from the binding layer's own records: every
// bound class with its constructors, methods, properties, static members and constants, every
// enumeration with its values, the free functions and the second names of classes.
//
// FormatListing gives a stable plain-text listing (sorted by name; a golden copy of it shows
// every change of the script-facing surface in review); FormatAnnotations gives a definition
// file for the Lua language server (---@class, ---@field, ---@param, ---@return), so editors
// complete and check calls into the framework.
//
// Main thread (reads the state).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/lua/function.h"

namespace lua {

struct FunctionDoc {
    std::string name;
    std::vector<detail::OverloadDoc> overloads;  // methods: without self
};

struct PropertyDoc {
    std::string name;
    std::string type;
    bool writable = false;
};

struct ConstantDoc {
    std::string name;
    std::string type;  // the Lua type of the value (values differ between builds)
};

struct ClassDoc {
    std::string name;
    std::string base;  // "" without a bound base
    std::vector<detail::OverloadDoc> constructors;
    std::vector<FunctionDoc> methods;        // declared by this class (inherited ones are the base's)
    std::vector<PropertyDoc> properties;
    std::vector<FunctionDoc> statics;
    std::vector<PropertyDoc> staticProperties;
    std::vector<ConstantDoc> constants;
};

struct EnumDoc {
    std::string name;
    std::vector<std::pair<std::string, std::int64_t>> values;  // by value, then name
};

struct AliasDoc {
    std::string name;
    std::string target;
};

struct BindingCatalog {
    std::vector<ClassDoc> classes;
    std::vector<EnumDoc> enums;
    std::vector<FunctionDoc> functions;
    std::vector<AliasDoc> aliases;

    const ClassDoc* FindClass(const std::string& name) const;
};

BindingCatalog DescribeBindings(lua_State* L);

std::string FormatListing(const BindingCatalog& catalog);
std::string FormatAnnotations(const BindingCatalog& catalog);

}  // namespace lua
