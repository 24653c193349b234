/*
 * Keeps the execution order per component type and turns a change of a behaviour's enabled flag
 * into a SetLive call on the current engine.
 */
#include "platform/engine/component.h"

#include <mutex>
#include <unordered_map>

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"

namespace engine {
namespace {
std::unordered_map<std::type_index, int>& Orders() {
    static std::unordered_map<std::type_index, int> orders;
    return orders;
}
}  // namespace

Node& Component::node() const { return m_sceneObject->node(); }
const std::string& Component::name() const { return m_sceneObject->name(); }

void Behaviour::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    Engine* e = Engine::Current();
    // Before Awake, or without an engine, only the flag is stored.
    if (!e || !IsAlive() || !m_awoken) return;
    // Enabling under an inactive parent gives false, which equals m_live, so SetLive is not
    // called.
    const bool shouldLive = enabled && m_sceneObject->activeInHierarchy();
    if (shouldLive != m_live) e->SetLive(*this, shouldLive);
}

void ExecutionOrder::Set(std::type_index type, int order) { Orders()[type] = order; }

// Looks up with find so that asking about an unset type adds no entry.
int ExecutionOrder::Get(std::type_index type) {
    auto it = Orders().find(type);
    return it == Orders().end() ? 0 : it->second;
}

void ExecutionOrder::ResetForTests() { Orders().clear(); }

}  // namespace engine
