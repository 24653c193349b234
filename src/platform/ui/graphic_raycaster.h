// The raycaster of a canvas: put on the canvas's object, it finds the graphics of that canvas
// under a screen point (nested canvases need a raycaster of their own).
//
// A graphic is hit when it is an enabled raycast target of the canvas, contains the
// point (less its raycast padding) and every raycast filter on it and its parents accepts the
// point (Graphic::Raycast; a Lua filter's answer counts like any other). Hits come topmost first:
// the graphic drawn last first. With ignoreReversedGraphics, graphics turned away from the viewer
// are not hit. A graphic that blocks (a raycast target without handlers) is simply the topmost
// hit: the event system gives it the events, so nothing below it receives them.
//
// Sorting against other raycasters: overlay canvases by their sorting order; canvases seen through
// a camera by the camera's depth, then their sorting layer and order (see EventSystem). A
// raycaster whose object has no enabled canvas hits nothing and says so once in the log. Main thread.
#pragma once

#include <vector>

#include "platform/ui/base_raycaster.h"

namespace ui {

class Canvas;
class Graphic;

class GraphicRaycaster : public BaseRaycaster {
public:
    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) override;
    render::Camera* eventCamera() const override;
    int sortOrderPriority() const override;
    int renderOrderPriority() const override;

    bool ignoreReversedGraphics() const { return m_ignoreReversedGraphics; }
    void SetIgnoreReversedGraphics(bool on) { m_ignoreReversedGraphics = on; }

    // The enabled canvas on this raycaster's object, or null.
    Canvas* canvas() const;

private:
    // The canvas whose sorting this raycaster's hits carry (its own when it overrides sorting).
    const Canvas* SortingCanvas() const;

    bool m_ignoreReversedGraphics = true;
    bool m_loggedNoCanvas = false;
    std::vector<Graphic*> m_graphics;  // scratch
    struct Hit {
        Graphic* graphic;
        int depth;
    };
    std::vector<Hit> m_hits;  // scratch
};

}  // namespace ui
