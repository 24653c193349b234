// Which graphics a canvas holds, for raycasters: the enabled graphics the canvas draws, in draw
// order (nested canvases' graphics belong to them). Computed from the hierarchy on each call, so
// a moved or destroyed graphic is never reported for the wrong canvas. Main thread.
#pragma once

#include <vector>

namespace ui {

class Canvas;
class Graphic;

class GraphicRegistry {
public:
    // Fills `out` (cleared first; its capacity is kept).
    static void GetGraphicsForCanvas(const Canvas* canvas, std::vector<Graphic*>& out);
    // Only those with raycastTarget on.
    static void GetRaycastableGraphicsForCanvas(const Canvas* canvas, std::vector<Graphic*>& out);
};

}  // namespace ui
