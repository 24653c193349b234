/*
 * Turns the record of bindings kept in a Lua state into plain structs, then turns those structs
 * into text. DescribeBindings walks the record in bind order, reads the live class, enumeration
 * and function tables behind the entries, and sorts the result by name. SetAt is the gate for
 * this: it tells a bound function set from other Lua values, and the set's overloads supply the
 * parameter and result types. The two formatters work on the finished catalog alone, without a Lua
 * state, and keep its order, so sorting has to happen before they run. While reading, tables stay
 * on the Lua stack at fixed absolute indices, and StackRestore or lua_settop drops them.
 */
#include "platform/lua/binding_catalog.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "platform/lua/binding.h"

namespace lua {
namespace {

using detail::FunctionSet;
using detail::OverloadDoc;

// The function set behind a bound function (a closure) or a property accessor (its userdata).
const FunctionSet* SetAt(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TFUNCTION) return detail::ToFunctionSet(L, idx);
    // The size test must come before the cast: reading magic from a smaller userdata would run
    // past its block. The magic then separates accessor sets from other userdata of sufficient
    // size, such as a bound value stored as a constant.
    if (lua_type(L, idx) != LUA_TUSERDATA || lua_rawlen(L, idx) < sizeof(FunctionSet)) return nullptr;
    const auto* set = static_cast<const FunctionSet*>(lua_touserdata(L, idx));
    return set->magic == detail::FUNCTION_SET_MAGIC ? set : nullptr;
}

// dropSelf removes the first parameter type, which for a method is the object itself. Names given
// through Params do not count self, so the counts agree only after this: types (T, string,
// integer) become (string, integer) beside the names key and value. Raw overloads are left as they
// are.
std::vector<OverloadDoc> Overloads(const FunctionSet& set, bool dropSelf) {
    std::vector<OverloadDoc> out;
    for (const auto& overload : set.overloads) {
        OverloadDoc doc = overload->Describe();
        if (dropSelf && !doc.raw && !doc.params.empty()) doc.params.erase(doc.params.begin());
        out.push_back(std::move(doc));
    }
    return out;
}

// A property's type is the first result of its getter's first overload, or "any" when there is no
// overload or no result.
std::string PropertyType(const FunctionSet& getter) {
    if (getter.overloads.empty()) return "any";
    const OverloadDoc doc = getter.overloads.front()->Describe();
    return doc.results.empty() ? "any" : doc.results.front();
}

// Calls visit(key) for each string key of the table at idx whose value passes, sorted by key.
template <class Visit>
void ForEachKey(lua_State* L, int idx, Visit visit) {
    // The pushes below would shift a relative index, so it is made absolute first.
    idx = lua_absindex(L, idx);
    // Keys are gathered before any visit because lua_next gives no defined order, and the output
    // has to be the same on each run.
    std::vector<std::string> keys;
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
        // The type is tested first because lua_tostring converts a number key in place, which
        // would confuse the next lua_next.
        if (lua_type(L, -2) == LUA_TSTRING) keys.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
        lua_pushlstring(L, key.data(), key.size());
        lua_rawget(L, idx);
        // The visitor finds the value at index -1 and must leave the stack height unchanged, since
        // the pop below removes exactly one slot.
        visit(key);
        lua_pop(L, 1);
    }
}

// Tells whether the function set under the key was declared by this owner; one copied from a base
// belongs to another class and does not count. The table index must be absolute, because the key
// is pushed before the lookup.
bool HasOwnKey(lua_State* L, int table, const std::string& key, const detail::ClassInfo* owner) {
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, table);
    const FunctionSet* set = SetAt(L, -1);
    const bool has = set && set->owner == owner;
    lua_pop(L, 1);
    return has;
}

ClassDoc DescribeClass(lua_State* L, const detail::ClassInfo& info) {
    ClassDoc doc;
    doc.name = info.name;
    if (info.base) doc.base = info.base->name;
    detail::StackRestore restore(L);
    // The record is keyed by the address of the ClassInfo. If this state has none, the result
    // carries just the name and base.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &info) != LUA_TTABLE) return doc;
    const int mt = lua_gettop(L);
    // Each call leaves one more table on the stack and returns its absolute index. With the record
    // at index 2, members is 3, getters 4, and so on up to staticSetters at 9. They must stay
    // there until the visits below are done; restore removes them.
    auto slot = [&](int s) {
        lua_rawgeti(L, mt, s);
        return lua_gettop(L);
    };
    const int members = slot(detail::MEMBERS), getters = slot(detail::GETTERS), setters = slot(detail::SETTERS);
    const int classTable = slot(detail::CLASS_TABLE), statics = slot(detail::STATICS);
    const int staticGetters = slot(detail::STATIC_GETTERS), staticSetters = slot(detail::STATIC_SETTERS);

    // Constructors are the __call overloads of the class table's own metatable, where Factory puts
    // them. Their arguments start after the class table, so there is no self to drop. The two pops
    // belong inside the branch, as lua_getmetatable pushes nothing when there is no metatable.
    if (lua_getmetatable(L, classTable)) {
        lua_getfield(L, -1, "__call");
        if (const FunctionSet* set = SetAt(L, -1)) doc.constructors = Overloads(*set, false);
        lua_pop(L, 2);
    }
    ForEachKey(L, members, [&](const std::string& key) {
        const FunctionSet* set = SetAt(L, -1);
        // Inherited members sit in the same table as copies, so the owner test keeps them out of
        // the derived class. set->method decides whether the first parameter is a self to drop.
        if (set && set->owner == &info) doc.methods.push_back({key, Overloads(*set, set->method)});
    });
    ForEachKey(L, getters, [&](const std::string& key) {
        const FunctionSet* set = SetAt(L, -1);
        if (set && set->owner == &info) doc.properties.push_back({key, PropertyType(*set), HasOwnKey(L, setters, key, &info)});
    });
    // Functions and constants share this table. Whatever SetAt does not recognise is taken as a
    // constant and described by type alone.
    ForEachKey(L, statics, [&](const std::string& key) {
        if (const FunctionSet* set = SetAt(L, -1)) {
            doc.statics.push_back({key, Overloads(*set, false)});
        } else {
            const int type = lua_type(L, -1);
            // Lua has one number type with two subtypes: 3 is listed as "integer", 3.5 as
            // "number".
            std::string name = type == LUA_TNUMBER && lua_isinteger(L, -1) ? "integer" : lua_typename(L, type);
            if (const detail::Box* box = detail::ToBox(L, -1)) name = box->cls->name;  // a bound value
            doc.constants.push_back({key, std::move(name)});
        }
    });
    ForEachKey(L, staticGetters, [&](const std::string& key) {
        const FunctionSet* set = SetAt(L, -1);
        if (!set) return;
        lua_pushlstring(L, key.data(), key.size());
        // The presence of a setter under the same key is enough here; its owner is not compared.
        const bool writable = lua_rawget(L, staticSetters) != LUA_TNIL;
        lua_pop(L, 1);
        doc.staticProperties.push_back({key, PropertyType(*set), writable});
    });
    return doc;
}

EnumDoc DescribeEnum(lua_State* L, const std::string& path) {
    EnumDoc doc;
    doc.name = path;
    detail::StackRestore restore(L);
    // If the values table cannot be pushed and a std::exception is thrown, the enumeration is
    // still listed, with its name and no values.
    try {
        detail::PushEnumValues(L, path);
    } catch (const std::exception&) {
        return doc;
    }
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isinteger(L, -1))
            doc.values.emplace_back(lua_tostring(L, -2), static_cast<std::int64_t>(lua_tointeger(L, -1)));
        lua_pop(L, 1);
    }
    // Names break ties between equal values, so B = 1, A = 1, C = 0 comes out as C, A, B whatever
    // order lua_next gave.
    std::sort(doc.values.begin(), doc.values.end(),
              [](const auto& a, const auto& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    return doc;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

// The name of parameter i: the binding's, or argN.
std::string ParamName(const OverloadDoc& doc, std::size_t i) {
    // Names are used all or none: with three parameters and two names, the result is arg1, arg2,
    // arg3 rather than a mix that could label the wrong parameter.
    if (doc.names.size() == doc.params.size()) return doc.names[i];
    std::string name = "arg";
    name += std::to_string(i + 1);
    return name;
}

// Parameters (string, integer) named key and value with result boolean give "(key: string, value:
// integer): boolean"; without matching names they give "(string, integer): boolean". A raw
// overload reads the stack itself, so its types are unknown.
std::string Signature(const OverloadDoc& doc) {
    if (doc.raw) return "(...): ...";
    std::string out = "(";  // appended piece by piece: g++ 12 warns falsely on "(" + string
    const bool named = doc.names.size() == doc.params.size();
    for (std::size_t i = 0; i < doc.params.size(); ++i) {
        if (i) out += ", ";
        if (named) {
            out += doc.names[i];
            out += ": ";
        }
        out += doc.params[i];
    }
    out += ')';
    if (!doc.results.empty()) {
        out += ": ";
        out += Join(doc.results);
    }
    return out;
}

// --- annotations ---------------------------------------------------------------------------------

std::string ParamNames(const OverloadDoc& doc) {
    if (doc.raw) return "...";
    std::string out;
    for (std::size_t i = 0; i < doc.params.size(); ++i) {
        if (i) out += ", ";
        out += ParamName(doc, i);
    }
    return out;
}

// Builds a language server function type, such as "fun(self: T, key: string): boolean". An empty
// self means a plain function; `first` carries the comma state from self over to the parameters.
std::string FunType(const OverloadDoc& doc, const std::string& self) {
    std::string out = "fun(";
    bool first = true;
    if (!self.empty()) {
        out += "self: " + self;
        first = false;
    }
    if (doc.raw) {
        out += first ? "..." : ", ...";
    } else {
        for (std::size_t i = 0; i < doc.params.size(); ++i) {
            if (!first) out += ", ";
            out += ParamName(doc, i);
            out += ": ";
            out += doc.params[i];
            first = false;
        }
    }
    out += ")";
    if (doc.raw) out += ": any";
    else if (!doc.results.empty()) out += ": " + Join(doc.results);
    return out;
}

// A stub can have just one parameter list, so the first overload becomes the function line with
// its param and return tags, and the others become overload tags. Those spell out self, while the
// stub of a method gets it from the ":" separator.
void AnnotateFunction(std::ostream& out, const std::string& owner, const std::string& sep, const FunctionDoc& fn,
                      const std::string& self) {
    // Calling front() on an empty vector is undefined, so this test must stay ahead of it.
    if (fn.overloads.empty()) return;
    const OverloadDoc& main = fn.overloads.front();
    for (std::size_t i = 1; i < fn.overloads.size(); ++i) out << "---@overload " << FunType(fn.overloads[i], self) << "\n";
    if (main.raw) {
        out << "---@param ... any\n---@return any\n";
    } else {
        for (std::size_t i = 0; i < main.params.size(); ++i) out << "---@param " << ParamName(main, i) << " " << main.params[i] << "\n";
        for (const std::string& r : main.results) out << "---@return " << r << "\n";
    }
    out << "function " << owner << sep << fn.name << "(" << ParamNames(main) << ") end\n";
}

// Namespace tables that must exist before "A.B.C = ..." lines.
void CollectNamespaces(const std::string& path, std::set<std::string>& out) {
    // "A.B.C" adds "A" and "A.B"; a name without a dot adds nothing. The ordered set puts "A"
    // before "A.B", so a parent table is written before its children.
    for (std::size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) out.insert(path.substr(0, dot));
}

}  // namespace

// Matches the full dotted name and does not look at aliases. The pointer goes into the classes
// vector, so changing that vector can invalidate it.
const ClassDoc* BindingCatalog::FindClass(const std::string& name) const {
    for (const ClassDoc& c : classes)
        if (c.name == name) return &c;
    return nullptr;
}

BindingCatalog DescribeBindings(lua_State* L) {
    BindingCatalog catalog;
    // Covers the deepest use here: the record array, a class record, its seven tables, and a key
    // with its value come to eleven slots.
    detail::EnsureStack(L, 12);
    detail::StackRestore restore(L);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, detail::CatalogKey()) != LUA_TTABLE) return catalog;
    const int entries = lua_gettop(L);
    // A name can be noted several times, for instance once per overload of a function. The first
    // entry is enough, because the description reads the live set with its overloads already in
    // it.
    std::set<std::string> seenClasses, seenEnums, seenFunctions;
    std::map<std::string, std::string> aliases;
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, entries));
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, entries, i);
        const int e = lua_gettop(L);
        lua_rawgeti(L, e, 1);
        const auto kind = static_cast<detail::CatalogKind>(lua_tointeger(L, -1));
        lua_rawgeti(L, e, 2);
        // Name and target must be strings in every entry, since building a std::string from a null
        // pointer is undefined. They are copied here, before the stack is cut back.
        const std::string name = lua_tostring(L, -1);
        lua_rawgeti(L, e, 3);
        const std::string target = lua_tostring(L, -1);
        lua_rawgeti(L, e, 4);
        const auto* info = static_cast<const detail::ClassInfo*>(lua_touserdata(L, -1));
        // Drops the entry and its four fields, so each description starts from the same height.
        // info stays usable because a light userdata is a bare pointer.
        lua_settop(L, entries);
        switch (kind) {
            case detail::CatalogKind::Class:
                // The info test comes first, so an entry without class info does not use up the
                // name for a later one.
                if (info && seenClasses.insert(name).second) catalog.classes.push_back(DescribeClass(L, *info));
                break;
            case detail::CatalogKind::Enum:
                if (seenEnums.insert(name).second) catalog.enums.push_back(DescribeEnum(L, name));
                break;
            case detail::CatalogKind::Function:
                // PushGlobalPath leaves nothing on the stack when it fails, so the cleanup sits
                // inside the branch. A global that does not hold a bound function set is left out.
                if (seenFunctions.insert(name).second && detail::PushGlobalPath(L, name)) {
                    if (const FunctionSet* set = SetAt(L, -1)) catalog.functions.push_back({name, Overloads(*set, false)});
                    lua_settop(L, entries);
                }
                break;
            // A later alias of the same name replaces the earlier one. The map also keeps them
            // ordered, which is why aliases are not sorted below.
            case detail::CatalogKind::Alias: aliases[name] = target; break;
        }
    }
    for (auto& [name, target] : aliases) catalog.aliases.push_back({name, target});
    auto byName = [](const auto& a, const auto& b) { return a.name < b.name; };
    std::sort(catalog.classes.begin(), catalog.classes.end(), byName);
    std::sort(catalog.enums.begin(), catalog.enums.end(), byName);
    std::sort(catalog.functions.begin(), catalog.functions.end(), byName);
    return catalog;
}

// Writes one line per overload, so a function with two overloads takes two lines with the same
// name. Sections follow a fixed order inside each class, which keeps the text comparable between
// runs.
std::string FormatListing(const BindingCatalog& catalog) {
    std::ostringstream out;
    for (const ClassDoc& c : catalog.classes) {
        out << "class " << c.name;
        if (!c.base.empty()) out << " : " << c.base;
        out << "\n";
        for (const OverloadDoc& o : c.constructors) out << "  constructor" << Signature(o) << "\n";
        for (const ConstantDoc& k : c.constants) out << "  constant " << k.name << ": " << k.type << "\n";
        for (const PropertyDoc& p : c.staticProperties)
            out << "  static property " << p.name << ": " << p.type << (p.writable ? "" : " (read-only)") << "\n";
        for (const FunctionDoc& f : c.statics)
            for (const OverloadDoc& o : f.overloads) out << "  static " << f.name << Signature(o) << "\n";
        for (const PropertyDoc& p : c.properties)
            out << "  property " << p.name << ": " << p.type << (p.writable ? "" : " (read-only)") << "\n";
        for (const FunctionDoc& f : c.methods)
            for (const OverloadDoc& o : f.overloads) out << "  method " << f.name << Signature(o) << "\n";
    }
    for (const EnumDoc& e : catalog.enums) {
        out << "enum " << e.name << "\n";
        for (const auto& [name, value] : e.values) out << "  " << name << " = " << value << "\n";
    }
    for (const FunctionDoc& f : catalog.functions)
        for (const OverloadDoc& o : f.overloads) out << "function " << f.name << Signature(o) << "\n";
    for (const AliasDoc& a : catalog.aliases) out << "alias " << a.name << " = " << a.target << "\n";
    return out.str();
}

std::string FormatAnnotations(const BindingCatalog& catalog) {
    std::ostringstream out;
    // The meta tag tells the language server that this is a definition file and not code to run.
    out << "---@meta\n-- The framework's classes as the scripts see them (generated by harbel-client --lua-annotations).\n\n";
    std::set<std::string> namespaces, defined;
    for (const ClassDoc& c : catalog.classes) {
        CollectNamespaces(c.name, namespaces);
        defined.insert(c.name);
    }
    for (const EnumDoc& e : catalog.enums) {
        CollectNamespaces(e.name, namespaces);
        defined.insert(e.name);
    }
    for (const FunctionDoc& f : catalog.functions) CollectNamespaces(f.name, namespaces);
    for (const AliasDoc& a : catalog.aliases) CollectNamespaces(a.name, namespaces);
    // A namespace that is itself a class or enumeration is skipped, because its own "= {}" or
    // value table is written further down.
    for (const std::string& ns : namespaces)
        if (!defined.count(ns)) out << ns << " = " << ns << " or {}\n";
    out << "\n";
    for (const ClassDoc& c : catalog.classes) {
        out << "---@class " << c.name;
        if (!c.base.empty()) out << " : " << c.base;
        out << "\n";
        for (const ConstantDoc& k : c.constants) out << "---@field " << k.name << " " << k.type << "\n";
        for (const PropertyDoc& p : c.staticProperties) out << "---@field " << p.name << " " << p.type << "\n";
        for (const PropertyDoc& p : c.properties) out << "---@field " << p.name << " " << p.type << "\n";
        // Calling the class table constructs an object, so constructors appear as overloads on the
        // class itself, without self.
        for (const OverloadDoc& o : c.constructors) out << "---@overload " << FunType(o, "") << "\n";
        out << c.name << " = {}\n\n";
        for (const FunctionDoc& f : c.statics) {
            AnnotateFunction(out, c.name, ".", f, "");
            out << "\n";
        }
        for (const FunctionDoc& f : c.methods) {
            // The class name is passed as self so that the extra overloads, written as function
            // types, show the object parameter.
            AnnotateFunction(out, c.name, ":", f, c.name);
            out << "\n";
        }
    }
    for (const EnumDoc& e : catalog.enums) {
        out << "---@enum " << e.name << "\n" << e.name << " = {\n";
        for (const auto& [name, value] : e.values) out << "    " << name << " = " << value << ",\n";
        out << "}\n\n";
    }
    for (const FunctionDoc& f : catalog.functions) {
        // The function's name already holds its full dotted path, so owner and separator stay
        // empty.
        AnnotateFunction(out, "", "", f, "");
        out << "\n";
    }
    // Aliases come last, so the assignment refers to a class or enumeration table written above
    // it.
    for (const AliasDoc& a : catalog.aliases) out << "---@type " << a.target << "\n" << a.name << " = " << a.target << "\n\n";
    return out.str();
}

}  // namespace lua
