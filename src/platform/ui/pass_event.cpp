/*
 * Runs a pointer event on the next object under the pointer that handles its kind, using a fresh
 * raycast rather than the hit stored in the event data.
 */
#include "platform/ui/pass_event.h"

#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/event_system.h"

namespace ui::detail {

engine::SceneObject* PassEventBelow(engine::SceneObject* start, PointerEventData& data, const EventKind& kind) {
    if (!start || !start->IsAlive()) {
        engine::Log::Error("PassEvent failed, go = null");
        return nullptr;
    }
    EventSystem* system = EventSystem::current();
    if (!system) return nullptr;
    std::vector<RaycastResult> hits;  // its own list: the handler may cast again
    system->RaycastAll(data, hits);
    std::size_t first = 0;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (hits[i].sceneObject.Get() == start) {
            // With the start at index 1 the walk begins at 2; when it is not found, it begins at
            // 0.
            first = i + 1;
            break;
        }
    }
    for (std::size_t i = first; i < hits.size(); ++i) {
        engine::SceneObject* object = hits[i].sceneObject.Get();
        // The start can be listed again further down, so it is skipped here too.
        if (!object || object == start || !CanHandle(object, kind)) continue;
        ExecuteOn(object, &data, kind);
        return object;
    }
    return nullptr;
}

}  // namespace ui::detail
