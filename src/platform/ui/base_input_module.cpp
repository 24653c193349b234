/*
 * Tells objects when a pointer enters or leaves them, and finds the first usable raycast hit.
 * HandlePointerExitAndEnter walks up from the old object to the common ancestor sending exits,
 * then up from the new object sending enters, and keeps pointerEnter and the hovered list in step.
 * Handlers may destroy objects, so the walks hold Ref handles and not plain pointers.
 */
#include "platform/ui/base_input_module.h"

#include <algorithm>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/event_system.h"
#include "platform/ui/execute_events.h"

namespace ui {

namespace {

engine::SceneObject* ParentOf(const engine::SceneObject& object) {
    engine::Node* parent = object.node().parent();
    return parent ? &parent->sceneObject() : nullptr;
}

// Also drops entries whose object no longer exists.
void ForgetHovered(PointerEventData& data, const engine::SceneObject* object) {
    auto& hovered = data.hovered;
    hovered.erase(std::remove_if(hovered.begin(), hovered.end(), [&](const auto& h) { return h.Get() == object || !h; }),
                  hovered.end());
}

}  // namespace

EventSystem* BaseInputModule::eventSystem() const { return sceneObject().GetComponent<EventSystem>(); }

// Enabling or disabling a module makes the event system on the same object update its modules.
void BaseInputModule::OnEnable() {
    if (EventSystem* system = eventSystem()) system->UpdateModules();
}

void BaseInputModule::OnDisable() {
    if (EventSystem* system = eventSystem()) system->UpdateModules();
}

const RaycastResult* BaseInputModule::FindFirstRaycast(const std::vector<RaycastResult>& candidates) {
    for (const RaycastResult& hit : candidates)
        if (hit.sceneObject) return &hit;
    return nullptr;
}

// Tries each ancestor of `a`, innermost first, against the whole chain of `b`. If `b` is a child
// of `a`, the result is `a` itself; objects in separate trees give null.
engine::SceneObject* BaseInputModule::FindCommonRoot(engine::SceneObject* a, engine::SceneObject* b) {
    if (!a || !b) return nullptr;
    for (engine::SceneObject* x = a; x; x = ParentOf(*x))
        for (engine::SceneObject* y = b; y; y = ParentOf(*y))
            if (x == y) return x;
    return nullptr;
}

void BaseInputModule::HandlePointerExitAndEnter(PointerEventData& data, engine::SceneObject* newEnterTarget) {
    // Left everything (or had entered nothing): exit all hovered objects.
    if (!newEnterTarget || !data.pointerEnter) {
        for (std::size_t i = 0; i < data.hovered.size(); ++i)  // a handler may change the list
            ExecuteEvents::Execute(data.hovered[i].Get(), data, ExecuteEvents::pointerExitHandler);
        data.hovered.clear();
        if (!newEnterTarget) {
            data.pointerEnter.Reset();
            return;
        }
    }
    // Still on the same object: no events.
    if (data.pointerEnter.Get() == newEnterTarget) return;

    const engine::Ref<engine::SceneObject> target(newEnterTarget);
    engine::SceneObject* commonRoot = FindCommonRoot(data.pointerEnter.Get(), newEnterTarget);
    const engine::Ref<engine::SceneObject> root(commonRoot);
    for (engine::Ref<engine::SceneObject> left = data.pointerEnter; left && left.Get() != root.Get();) {
        // The parent is read before the handler runs, since the handler may destroy or move the
        // object.
        const engine::Ref<engine::SceneObject> parent(ParentOf(*left.Get()));
        ExecuteEvents::Execute(left.Get(), data, ExecuteEvents::pointerExitHandler);
        ForgetHovered(data, left.Get());
        left = parent;
    }
    // Set before the enter handlers run, so they already see the new target. With no common root,
    // the loop below goes up to the topmost ancestor.
    data.pointerEnter = target;
    for (engine::Ref<engine::SceneObject> entered = target; entered && entered.Get() != root.Get();) {
        const engine::Ref<engine::SceneObject> parent(ParentOf(*entered.Get()));
        ExecuteEvents::Execute(entered.Get(), data, ExecuteEvents::pointerEnterHandler);
        data.hovered.push_back(entered);
        entered = parent;
    }
}

}  // namespace ui
