// What the scroll view needs of a scrollbar: its object (shown or hidden), its rectangle (its
// thickness when the viewport makes room for it), its value and handle size, and a way to hear the
// user move it. A scrollbar widget provides this through a small adapter.
#pragma once

#include <functional>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"

namespace ui {

class IScrollRectScrollbar {
public:
    virtual ~IScrollRectScrollbar() = default;
    virtual engine::SceneObject* scrollbarObject() = 0;
    virtual float value() = 0;
    // Sets the value without raising the scrollbar's own change event.
    virtual void SetValueWithoutNotify(float value) = 0;
    // The handle's share of the track, 0 to 1.
    virtual void SetSize(float size) = 0;
    // The scroll view's listener for values the user sets (null: none).
    virtual void SetValueChangedHandler(std::function<void(float)> handler) = 0;
};

}  // namespace ui
