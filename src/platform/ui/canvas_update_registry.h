// The UI's rebuild queue: elements whose layout or graphic is dirty, rebuilt once per frame
// before the canvases render (the "will render canvases" point).
//
// PerformUpdate runs, in order: the will-render listeners; the layout queue (parents before
// children) through Prelayout, Layout and PostLayout; the clippers (masks' clip rectangles); the
// graphic queue through PreRender and LatePreRender; then LayoutComplete / GraphicUpdateComplete
// of every element, and both queues are emptied. An element registered twice is queued once. An
// element destroyed or unregistered while the queue runs is skipped, never called. Registering
// into the queue that is being rebuilt is refused (logged; the element waits for the next frame's
// request). An element or listener that throws is logged (Log::Exception) and the rest still run.
// The queues keep their capacity: a steady frame allocates nothing. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {
class Node;
}

namespace ui {

enum class CanvasUpdate { Prelayout = 0, Layout = 1, PostLayout = 2, PreRender = 3, LatePreRender = 4, MaxUpdateValue = 5 };
const char* ToString(CanvasUpdate stage);

class ICanvasElement {
public:
    ICanvasElement() = default;
    ICanvasElement(const ICanvasElement&) = delete;
    ICanvasElement& operator=(const ICanvasElement&) = delete;
    // Leaves both queues.
    virtual ~ICanvasElement();

    virtual void Rebuild(CanvasUpdate executing) = 0;
    // The node the element belongs to (orders the layout queue parents first; null: last).
    virtual engine::Node* transform() const = 0;
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}
    // True once the element's object is gone: it is dropped from the queues without a call.
    virtual bool IsDestroyed() const = 0;

private:
    friend class CanvasUpdateRegistry;
    int m_layoutSlot = -1, m_graphicSlot = -1;  // place in the queues, -1 when not queued
};

struct CanvasUpdateStats {
    int layoutRebuilds = 0;   // elements rebuilt in the layout stages (once per element)
    int graphicRebuilds = 0;  // elements rebuilt in the graphic stages (once per element)
};

class CanvasUpdateRegistry {
public:
    // False when refused (null, destroyed, or the layout queue is being rebuilt).
    static bool RegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    static bool TryRegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    static bool RegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    static bool TryRegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    // Leaves both queues (also while they run).
    static void UnRegisterCanvasElementForRebuild(ICanvasElement* element);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();
    static bool IsQueuedForLayout(const ICanvasElement* element) { return element && element->m_layoutSlot >= 0; }
    static bool IsQueuedForGraphic(const ICanvasElement* element) { return element && element->m_graphicSlot >= 0; }

    // Runs the queues now (the canvases call it once per frame before drawing: Canvas::RunFrameUpdate).
    static void PerformUpdate();

    // Called at the start of every PerformUpdate ("the canvases will render").
    static int AddWillRenderCanvasesListener(std::function<void()> listener);
    static void RemoveWillRenderCanvasesListener(int token);

    // What the last PerformUpdate rebuilt.
    static CanvasUpdateStats lastUpdateStats();

    // Test-only: empty queues and listeners, counters at zero.
    static void ResetForTests();

private:
    static bool Enqueue(ICanvasElement* element, bool layout, bool warn);
    static void RunQueue(bool layout);
};

}  // namespace ui
