// Rebuilds dirty layouts once per frame through the canvas update registry.
//
// MarkLayoutForRebuild(rect) finds the layout root of `rect` (the topmost ancestor reached through
// an unbroken chain of enabled layout groups on active objects, or `rect` itself) and queues one
// rebuild for that root; marking several rectangles under one root in a frame queues it once.
// A rebuild runs four passes: sizes of the horizontal axis bottom-up (children before parents:
// ILayoutElement::CalculateLayoutInputHorizontal), then rectangles of that axis top-down
// (ILayoutController::SetLayoutHorizontal, the object's self controllers before its groups), then
// the same for the vertical axis. Inactive objects and disabled behaviours take no part.
//
// Rebuilders are pooled: a steady frame with nothing dirty allocates nothing. Main thread.
#pragma once

#include <cstdint>

#include "platform/engine/node.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas_update_registry.h"

namespace ui {

class LayoutRebuilder final : public ICanvasElement {
public:
    static void MarkLayoutForRebuild(engine::RectNode* rect);
    // Runs the four passes on `rect` and everything it controls, now.
    static void ForceRebuildLayoutImmediate(engine::RectNode* rect);

    // Test-only: how many layout inputs were calculated and how many controllers ran since start.
    struct CountersForTests {
        std::uint64_t inputsCalculated = 0;
        std::uint64_t controllersRun = 0;
        std::uint64_t rebuilds = 0;
    };
    static CountersForTests countersForTests();

    void Rebuild(CanvasUpdate executing) override;
    engine::Node* transform() const override;
    void LayoutComplete() override;
    bool IsDestroyed() const override { return !m_root; }

    engine::RectNode* root() const;

private:
    static void RebuildNow(engine::RectNode& root);
    engine::Ref<engine::SceneObject> m_root;
    bool m_queued = false;
};

}  // namespace ui
