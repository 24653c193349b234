/*
 * Builds the pair of stencil materials a mask needs and answers raycast checks for both mask
 * kinds. GetModifiedMaterial makes one material that marks the mask's bit and one that removes it;
 * postDrawGraphic then offers the graphic for the second draw only while that removing material
 * exists. The depth it works from is not set here. Enabling, disabling and a changed
 * showMaskGraphic notify the canvas.
 */
#include "platform/ui/mask.h"

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform_utility.h"
#include "platform/ui/stencil_material.h"

namespace ui {
namespace {

void NotifyCanvasOf(const engine::Component& c) {
    if (Canvas* canvas = Canvas::Of(c.node())) canvas->MarkChanged();
}

bool InsideRect(const engine::Component& c, engine::Vector2 sp, engine::Component* eventCamera) {
    const engine::RectNode* r = c.sceneObject().rectNode();
    // Without a rectangle there is nothing to test against, so the point passes.
    if (!r) return true;
    return RectTransformUtility::RectangleContainsScreenPoint(*r, sp, dynamic_cast<const render::Camera*>(eventCamera));
}

}  // namespace

Graphic* Mask::graphic() const { return sceneObject().GetComponent<Graphic>(); }

bool Mask::MaskEnabled() const { return isActiveAndEnabled() && graphic() != nullptr; }

void Mask::SetShowMaskGraphic(bool show) {
    if (show == m_showMaskGraphic) return;
    m_showMaskGraphic = show;
    Refresh();
}

void Mask::Refresh() {
    if (Graphic* g = graphic()) g->SetMaterialDirty();
    NotifyCanvasOf(*this);
}

std::shared_ptr<render::Material> Mask::GetModifiedMaterial(const std::shared_ptr<render::Material>& base) {
    // Dropped first, so the early returns below leave no old material behind and postDrawGraphic
    // gives null.
    m_mask.reset();
    m_unmask.reset();
    if (!MaskEnabled()) return base;
    // Depths 0 to 7 use bits 1 to 128; depth 8 would need 256, past an 8-bit stencil.
    if (m_depth >= MAX_DEPTH) {
        engine::Log::Warning("[UI] Mask " + sceneObject().name() + ": more than 8 nested masks; this one does not mask");
        return base;
    }
    // A colour mask of 0 still writes the stencil, so a hidden graphic keeps masking.
    const int colorMask = m_showMaskGraphic ? render::COLOR_MASK_ALL : 0;
    using render::CompareFunction;
    using render::StencilOp;
    if (m_depth == 0) {
        // The outermost mask has no outer bits to test, so it writes 1 unconditionally and the
        // second material zeroes it again.
        m_mask = StencilMaterial::Add(base, 1, StencilOp::Replace, CompareFunction::Always, colorMask);
        m_unmask = StencilMaterial::Add(base, 1, StencilOp::Zero, CompareFunction::Always, 0);
        return m_mask;
    }
    // Inside other masks: write this level's bit only where all the outer bits are set.
    const int bit = 1 << m_depth;
    // At depth 2 the bit is 4: pixels whose low bits equal 3 get 7.
    m_mask = StencilMaterial::Add(base, bit | (bit - 1), StencilOp::Replace, CompareFunction::Equal, colorMask, bit - 1, bit | (bit - 1));
    // The reverse at depth 2: where the low bits are still 3, writing 3 through mask 7 clears bit
    // 4 and keeps the outer masks' bits.
    m_unmask = StencilMaterial::Add(base, bit - 1, StencilOp::Replace, CompareFunction::Equal, 0, bit - 1, bit | (bit - 1));
    return m_mask;
}

Graphic* Mask::postDrawGraphic() const { return MaskEnabled() && m_unmask ? graphic() : nullptr; }

bool Mask::IsRaycastLocationValid(engine::Vector2 sp, engine::Component* eventCamera) {
    // A disabled mask lets every point through.
    return !isActiveAndEnabled() || InsideRect(*this, sp, eventCamera);
}

void Mask::OnEnable() {
    if (!graphic()) engine::Log::Warning("[UI] Mask " + sceneObject().name() + ": no graphic on the object; nothing is masked");
    Refresh();
}

void Mask::OnDisable() { Refresh(); }

engine::RectNode* RectMask2D::rectTransform() const { return sceneObject().rectNode(); }

bool RectMask2D::IsRaycastLocationValid(engine::Vector2 sp, engine::Component* eventCamera) {
    return !isActiveAndEnabled() || InsideRect(*this, sp, eventCamera);
}

void RectMask2D::OnEnable() { NotifyCanvasOf(*this); }
void RectMask2D::OnDisable() { NotifyCanvasOf(*this); }

}  // namespace ui
