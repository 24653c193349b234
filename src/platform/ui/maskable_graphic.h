// A graphic that masks (Mask, stencil) and clippers (RectMask2D, clip rectangle) above it apply to.
//
// Its own material step (it is a material modifier of its object) draws through a stencil
// material when masks are above it: it passes where every enclosing mask wrote. RectMask2Ds above
// it give it a clip rectangle in canvas space; a graphic entirely outside is culled (not drawn).
// Its canvas works both out while drawing, so reparenting needs no bookkeeping. `maskable` off
// ignores both. Main thread.
#pragma once

#include <functional>

#include "platform/ui/graphic.h"
#include "platform/ui/mesh_modifier.h"

namespace ui {

class RectMask2D;

// What a RectMask2D clips.
class IClippable {
public:
    virtual ~IClippable() = default;
    // Find the enclosing clipper again (its hierarchy changed).
    virtual void RecalculateClipping() = 0;
    virtual engine::RectNode* clippableRect() const = 0;
    // `clipRect` in canvas space; cull when the graphic lies outside it.
    virtual void Cull(engine::Rect clipRect, bool validRect) = 0;
    virtual void SetClipRect(engine::Rect clipRect, bool validRect) = 0;
};

// What a Mask affects.
class IMaskable {
public:
    virtual ~IMaskable() = default;
    virtual void RecalculateMasking() = 0;
};

class MaskableGraphic : public Graphic, public IMaterialModifier, public IClippable, public IMaskable {
public:
    bool maskable() const { return m_maskable; }
    void SetMaskable(bool on);

    // The stencil depth the graphic draws at (number of enclosing masks), computed on rebuild.
    int stencilValue() const { return m_stencilValue; }
    bool isCulled() const { return m_culled; }
    bool hasClipRect() const { return m_clipValid; }
    engine::Rect clipRect() const { return m_clipRect; }

    // Called with true when the graphic becomes culled, false when it shows again.
    std::function<void(bool culled)> onCullStateChanged;

    std::shared_ptr<render::Material> GetModifiedMaterial(const std::shared_ptr<render::Material>& baseMaterial) override;

    void RecalculateClipping() override;
    engine::RectNode* clippableRect() const override { return rectTransform(); }
    void Cull(engine::Rect clipRect, bool validRect) override;
    void SetClipRect(engine::Rect clipRect, bool validRect) override;
    void RecalculateMasking() override;


protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class CanvasBatcher;
    void UpdateCull(bool cull);

    bool m_maskable = true;
    int m_stencilValue = 0;
    bool m_culled = false;
    bool m_clipValid = false;
    engine::Rect m_clipRect{};
    std::shared_ptr<render::Material> m_maskMaterial;
};

}  // namespace ui
