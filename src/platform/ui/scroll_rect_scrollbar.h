// What the scroll view needs of a scrollbar: its object (shown or hidden), its rectangle (its
// thickness when the viewport makes room for it), its value and handle size, and a way to hear the
// user move it. A scrollbar widget provides this through a small adapter.
#pragma once

#include <functional>
#include <memory>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"

namespace ui {

class Scrollbar;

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
    // The Scrollbar widget behind it, when there is one.
    virtual Scrollbar* widget() { return nullptr; }
};

// The scroll view's view of a Scrollbar widget (a weak handle: a destroyed widget is ignored).
std::shared_ptr<IScrollRectScrollbar> MakeScrollbarHook(Scrollbar& bar);

}  // namespace ui
