// Which layout roles a component plays, looked up once per component type.
//
// The layout passes ask every component of every object in a tree whether it is a layout element,
// a controller, a group, a self controller or an ignorer. A dynamic_cast per question made those
// lookups most of a rebuild's time, so the answer (where each interface sits inside an object of
// that type) is worked out once per dynamic type and reused: the place of a base inside a complete
// object is fixed by the object's type. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/engine/component.h"
#include "platform/ui/layout_element.h"

namespace ui {

struct LayoutRoles {
    static constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
    std::ptrdiff_t element = kNone, controller = kNone, group = kNone, selfController = kNone, ignorer = kNone;
    bool behaviour = false;
};

LayoutRoles LayoutRolesOf(const engine::Component& component);

template <class T> std::ptrdiff_t LayoutRoleOffset(const LayoutRoles& r) {
    if constexpr (std::is_same_v<T, ILayoutElement>) return r.element;
    else if constexpr (std::is_same_v<T, ILayoutController>) return r.controller;
    else if constexpr (std::is_same_v<T, ILayoutGroup>) return r.group;
    else if constexpr (std::is_same_v<T, ILayoutSelfController>) return r.selfController;
    else if constexpr (std::is_same_v<T, ILayoutIgnorer>) return r.ignorer;
    else static_assert(!sizeof(T), "not a layout role");
}

// The component as a T, or null when it does not play that role.
template <class T> T* AsLayoutRole(engine::Component& component, const LayoutRoles& roles) {
    const std::ptrdiff_t offset = LayoutRoleOffset<T>(roles);
    if (offset == LayoutRoles::kNone) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<char*>(&component) + offset);
}
template <class T> T* AsLayoutRole(engine::Component& component) { return AsLayoutRole<T>(component, LayoutRolesOf(component)); }

}  // namespace ui
