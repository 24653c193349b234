// The once-per-frame rebuild queue of the UI (temporary copy on this branch until the UI core's
// own registry is on main): layout rebuilds first, then graphic rebuilds.
#pragma once

#include <vector>

namespace engine {
class Node;
}

namespace ui {

enum class CanvasUpdate { Prelayout = 0, Layout = 1, PostLayout = 2, PreRender = 3, LatePreRender = 4 };

class ICanvasElement {
public:
    virtual ~ICanvasElement() = default;
    virtual void Rebuild(CanvasUpdate executing) = 0;
    virtual engine::Node* transform() = 0;
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}
    virtual bool IsDestroyed() = 0;
};

class CanvasUpdateRegistry {
public:
    // Queues the element once until the next update; false when it is already queued.
    static bool RegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    static bool RegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    static void UnRegisterCanvasElementForRebuild(ICanvasElement* element);
    static bool IsRebuildingLayout();
    // Runs the queued rebuilds: layout elements by depth (shallow first) through the three layout
    // stages, then the graphic stages.
    static void PerformUpdate();
};

}  // namespace ui
