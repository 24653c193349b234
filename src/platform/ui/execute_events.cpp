/*
 * Delivers one event to the components of an object that accept it, or searches up the parents for
 * an object that does. The header's templates reduce the event type to an EventKind and an untyped
 * data pointer, so the same four functions serve every kind. ExecuteUpHierarchy builds on
 * ExecuteOn, HandlerUpHierarchy on CanHandle, and both paths filter through Receives, so asking
 * and sending agree on who takes part. A shared nesting counter gives each running call its own
 * scratch list.
 */
#include "platform/ui/execute_events.h"

#include <exception>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"

namespace ui::detail {

namespace {

// One scratch list per nesting level, so a handler that sends events never clobbers the list of
// the call it runs inside; each keeps its capacity from frame to frame.
std::vector<engine::Ref<engine::Component>>& ScratchAt(int level) {
    // Sized once and not resized, so the reference a caller holds stays valid while nested calls
    // use the lists of deeper levels.
    static std::vector<std::vector<engine::Ref<engine::Component>>> lists(ExecuteEvents::kMaxNesting);
    return lists[static_cast<std::size_t>(level)];
}
int g_nesting = 0;

bool Receives(engine::Component& component, const EventKind& kind) {
    if (!component.IsAlive()) return false;
    if (auto* behaviour = dynamic_cast<engine::Behaviour*>(&component); behaviour && !behaviour->isActiveAndEnabled()) return false;
    return kind.handles(component);
}

engine::SceneObject* ParentOf(const engine::SceneObject& object) {
    engine::Node* parent = object.node().parent();
    return parent ? &parent->sceneObject() : nullptr;
}

}  // namespace

bool ExecuteOn(engine::SceneObject* target, void* data, const EventKind& kind) {
    if (!target || !target->IsAlive()) return false;
    // Levels 0 to 31 index the 32 lists. At 32 the call must stop before ScratchAt, which would
    // index past the end.
    if (g_nesting >= ExecuteEvents::kMaxNesting) {
        engine::Log::Error(std::string("[EventSystem] ") + kind.name + " to " + target->name() +
                           " refused: events nested too deep (a handler keeps sending events)");
        return false;
    }
    auto& handlers = ScratchAt(g_nesting);
    handlers.clear();
    for (const auto& component : target->components())
        if (Receives(*component, kind)) handlers.emplace_back(component.get());
    if (handlers.empty()) return false;
    ++g_nesting;
    for (const auto& handler : handlers) {
        engine::Component* component = handler.Get();
        if (!component) continue;  // destroyed by an earlier handler
        // Checked again because an earlier handler may have disabled this one since the list was
        // taken.
        if (auto* b = dynamic_cast<engine::Behaviour*>(component); b && !b->isActiveAndEnabled()) continue;
        // Nothing a handler throws may leave the loop: the decrement below would be skipped and
        // the level stay taken.
        try {
            kind.call(*component, data);
        } catch (...) {
            engine::Log::Exception(std::current_exception(), component);
        }
    }
    --g_nesting;
    handlers.clear();
    return true;
}

engine::SceneObject* ExecuteUpHierarchy(engine::SceneObject* root, void* data, const EventKind& kind) {
    engine::Ref<engine::SceneObject> current(root);
    while (engine::SceneObject* object = current.Get()) {
        const engine::Ref<engine::SceneObject> parent(ParentOf(*object));
        if (ExecuteOn(object, data, kind)) return current.Get();  // null when its handler destroyed it
        current = parent;
    }
    return nullptr;
}

bool CanHandle(const engine::SceneObject* object, const EventKind& kind) {
    if (!object || !object->IsAlive()) return false;
    for (const auto& component : object->components())
        if (Receives(*component, kind)) return true;
    return false;
}

// Sends nothing; the walk ends with null at the root or at a destroyed object.
engine::SceneObject* HandlerUpHierarchy(engine::SceneObject* root, const EventKind& kind) {
    for (engine::SceneObject* object = root; object && object->IsAlive(); object = ParentOf(*object))
        if (CanHandle(object, kind)) return object;
    return nullptr;
}

}  // namespace ui::detail
