// What the UI event system knows about a pointer beyond the engine's pointer event data: the hit
// under it now and at the press, the objects it passed over, and the cameras through which the
// hits were seen. Handlers receive it by reference; event triggers see its engine part.
//
// Objects are weak handles: a handler that destroys an object leaves a handle that reads as none,
// never a dangling pointer. Main thread.
#pragma once

#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/pointer_event.h"

namespace engine {
class SceneObject;
}
namespace render {
class Camera;
}

namespace ui {

class BaseRaycaster;

// One hit of a raycast: which object, through which raycaster, and where it sorts.
struct RaycastResult {
    engine::Ref<engine::SceneObject> sceneObject;
    engine::Ref<BaseRaycaster> module;
    float distance = 0;      // from the camera (0 for overlay canvases)
    float index = 0;         // order in which the raycaster reported it
    int depth = 0;           // draw order within the canvas: higher is drawn later, on top
    int sortingLayer = 0;    // sorting layer id of the hit's canvas
    int sortingOrder = 0;    // sorting order of the hit's canvas
    engine::Vector3 worldPosition{};
    engine::Vector3 worldNormal{};
    engine::Vector2 screenPosition{};

    bool isValid() const;
    void Clear() { *this = RaycastResult{}; }
};

struct PointerEventData : engine::PointerEventData {
    RaycastResult pointerCurrentRaycast;  // the topmost hit in this frame
    RaycastResult pointerPressRaycast;    // the topmost hit at the press
    engine::Ref<engine::SceneObject> rawPointerPress;  // what was hit at the press, handler or not
    engine::Ref<engine::SceneObject> lastPress;        // the press handler of the previous press
    // Objects that received an enter event and not yet the matching exit, innermost first.
    std::vector<engine::Ref<engine::SceneObject>> hovered;

    // The camera of the raycaster that found the current hit, or of the press hit (none for an
    // overlay canvas or when nothing was hit).
    render::Camera* enterEventCamera() const;
    render::Camera* pressEventCamera() const;
};

}  // namespace ui
