/*
 * Measures once per dynamic type, with dynamic_cast, where each layout interface lies inside a
 * component, and keeps the answers in a static list that later calls search.
 */
#include "platform/ui/layout_roles.h"

#include <typeinfo>
#include <utility>
#include <vector>

namespace ui {
namespace {

template <class T>
std::ptrdiff_t OffsetIn(engine::Component& c) {
    T* t = dynamic_cast<T*>(&c);
    // The distance runs from the Component part, the address AsLayoutRole adds it back to. It may
    // be 0, so absence needs kNone.
    return t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(&c) : LayoutRoles::kNone;
}

}  // namespace

LayoutRoles LayoutRolesOf(const engine::Component& component) {
    // A UI tree holds a handful of component types: a short list searched in order beats a hash.
    static std::vector<std::pair<const std::type_info*, LayoutRoles>> cache;
    // Compared by address: a second type_info object for one type would only add another entry.
    const std::type_info* type = &typeid(component);
    for (const auto& [t, r] : cache)
        if (t == type) return r;
    auto& c = const_cast<engine::Component&>(component);
    LayoutRoles roles;
    roles.element = OffsetIn<ILayoutElement>(c);
    roles.controller = OffsetIn<ILayoutController>(c);
    roles.group = OffsetIn<ILayoutGroup>(c);
    roles.selfController = OffsetIn<ILayoutSelfController>(c);
    roles.ignorer = OffsetIn<ILayoutIgnorer>(c);
    roles.behaviour = dynamic_cast<engine::Behaviour*>(&c) != nullptr;
    cache.emplace_back(type, roles);
    return cache.back().second;
}

}  // namespace ui
