/*
 * Answers which camera saw a pointer's hit, by way of the raycaster that reported it. A raycaster
 * that is gone or was never set gives null, and a hit is valid only while both its raycaster and
 * its object exist.
 */
#include "platform/ui/event_data.h"

#include "platform/ui/base_raycaster.h"

namespace ui {

bool RaycastResult::isValid() const { return module && sceneObject; }

namespace {
render::Camera* CameraOf(const RaycastResult& hit) {
    const BaseRaycaster* raycaster = hit.module.Get();
    return raycaster ? raycaster->eventCamera() : nullptr;
}
}  // namespace

render::Camera* PointerEventData::enterEventCamera() const { return CameraOf(pointerCurrentRaycast); }
render::Camera* PointerEventData::pressEventCamera() const { return CameraOf(pointerPressRaycast); }

}  // namespace ui
