// A raycaster: finds what a pointer is over, for the event system. Each enabled raycaster is
// asked in turn (RaycastAll), and the hits of all of them are sorted topmost first.
//
// Subclasses implement Raycast (append hits; never clear the list) and say which camera they see
// through (none for an overlay canvas) and how they sort against other raycasters: a higher
// sortOrderPriority or renderOrderPriority puts all their hits above those of a raycaster with a
// lower one (INT_MIN: no opinion, cameras and canvases decide). Main thread.
#pragma once

#include <climits>
#include <vector>

#include "platform/engine/component.h"
#include "platform/ui/event_data.h"

namespace render {
class Camera;
}

namespace ui {

class BaseRaycaster : public engine::Behaviour {
public:
    ~BaseRaycaster() override;

    virtual void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) = 0;
    virtual render::Camera* eventCamera() const = 0;
    virtual int sortOrderPriority() const { return INT_MIN; }
    virtual int renderOrderPriority() const { return INT_MIN; }

    // The enabled raycasters, in the order they were enabled.
    static const std::vector<BaseRaycaster*>& GetRaycasters();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace ui
