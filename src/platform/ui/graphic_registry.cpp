/*
 * Gets a canvas's graphics by asking the canvas itself, and can narrow them to raycast targets.
 */
#include "platform/ui/graphic_registry.h"

#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"

namespace ui {

void GraphicRegistry::GetGraphicsForCanvas(const Canvas* canvas, std::vector<Graphic*>& out) {
    out.clear();
    if (canvas) canvas->CollectGraphics(out);
}

void GraphicRegistry::GetRaycastableGraphicsForCanvas(const Canvas* canvas, std::vector<Graphic*>& out) {
    GetGraphicsForCanvas(canvas, out);
    // Keeps the order of the rest, which the raycaster turns into depths.
    std::erase_if(out, [](const Graphic* g) { return !g->raycastTarget(); });
}

}  // namespace ui
