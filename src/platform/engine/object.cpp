/*
 * Gives each object a unique id and a shared liveness record that can outlive it, so holders can
 * tell it is gone. Either MarkDead or destruction clears the flag; MarkDead also stops the
 * object's tasks, whose scope is created on first use.
 */
#include "platform/engine/object.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <typeinfo>

#include "platform/engine/task.h"

namespace engine {
namespace {
std::atomic<std::uint64_t> g_nextInstanceId{1};
}

Object::Object() : m_alive(std::make_shared<Liveness>()), m_instanceId(g_nextInstanceId++) {}

Object::~Object() {
    m_alive->alive = false;
}

TaskScope& Object::Tasks() {
    if (!m_tasks) m_tasks = std::make_unique<TaskScope>();
    return *m_tasks;
}

void Object::MarkDead() {
    // Cleared first, so anything run by StopAll already sees a dead object.
    m_alive->alive = false;
    if (m_tasks) m_tasks->StopAll();
}

std::string Object::TypeName() const { return ShortTypeName(typeid(*this)); }

std::string ShortTypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string full = (status == 0 && demangled) ? demangled : type.name();
    std::free(demangled);
    // Drop namespaces of the outer name: "NetLib::NetLibManager" -> "NetLibManager",
    // "engine::Foo<int>" -> "Foo<int>".
    const std::size_t templateStart = full.find('<');
    // Only the part before '<' is searched, so "engine::Foo<engine::Bar>" becomes
    // "Foo<engine::Bar>" rather than "Bar>".
    const std::string outer = full.substr(0, templateStart);
    const std::size_t colon = outer.rfind("::");
    if (colon == std::string::npos) return full;
    return full.substr(colon + 2);
}

}  // namespace engine
