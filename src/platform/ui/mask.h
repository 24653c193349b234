// Mask: limits what the graphics below its object draw to the shape its own graphic draws (through
// the stencil buffer; pixels the graphic's texture leaves fully transparent do not count).
//
// The graphic on the mask's object writes the stencil (and its colour only when showMaskGraphic);
// maskable graphics below draw where every enclosing mask wrote; after the subtree the graphic is
// drawn again to take its bit back out. Up to 8 masks nest (each uses one stencil bit); deeper
// ones are logged and do not mask. The stencil depth of every graphic is worked out by its canvas
// each frame, so moving a graphic under or out of a mask needs nothing else. A mask is also a
// raycast filter: points outside its rectangle reach nothing below it. Main thread.
#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/event_trigger.h"
#include "platform/engine/node.h"
#include "platform/engine/vector4.h"
#include "platform/ui/mesh_modifier.h"

namespace ui {

class Graphic;

class Mask : public engine::Behaviour, public IMaterialModifier, public engine::ICanvasRaycastFilter {
public:
    static constexpr int MAX_DEPTH = 8;

    bool showMaskGraphic() const { return m_showMaskGraphic; }
    void SetShowMaskGraphic(bool show);
    // The graphic on the same object (null: the mask does nothing).
    Graphic* graphic() const;
    bool MaskEnabled() const;
    // Masks enclosing this one within its canvas (set by the canvas's walk).
    int depth() const { return m_depth; }

    std::shared_ptr<render::Material> GetModifiedMaterial(const std::shared_ptr<render::Material>& baseMaterial) override;
    // What is drawn after the subtree: the graphic again, taking the stencil bit out.
    Graphic* postDrawGraphic() const;
    std::shared_ptr<render::Material> postDrawMaterial() const { return m_unmask; }
    bool IsRaycastLocationValid(engine::Vector2 screenPoint, engine::Component* eventCamera) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class CanvasBatcher;
    void Refresh();

    bool m_showMaskGraphic = true;
    int m_depth = 0;
    std::shared_ptr<render::Material> m_mask, m_unmask;
};

// RectMask2D: graphics below its object draw only inside its rectangle (a clip rectangle in the
// canvas, intersected with enclosing ones); graphics entirely outside are culled. No stencil, so
// it costs nothing per pixel and nests freely. Also a raycast filter like Mask.
class RectMask2D : public engine::Behaviour, public engine::ICanvasRaycastFilter {
public:
    // Left, bottom, right, top; positive values shrink the clip rectangle.
    engine::Vector4 padding{};
    engine::RectNode* rectTransform() const;
    // The rectangle in canvas space, as last drawn.
    engine::Rect canvasRect() const { return m_canvasRect; }
    bool IsRaycastLocationValid(engine::Vector2 screenPoint, engine::Component* eventCamera) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class CanvasBatcher;
    engine::Rect m_canvasRect{};
};

}  // namespace ui
