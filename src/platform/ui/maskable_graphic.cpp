/*
 * Holds a graphic's mask, clip and cull state and passes on real changes only. Switching maskable
 * just marks the material dirty; the stencil material itself is chosen later, when
 * GetModifiedMaterial runs. Clip and cull changes go to the canvas instead.
 */
#include "platform/ui/maskable_graphic.h"

#include <algorithm>

#include "platform/engine/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/mask.h"
#include "platform/ui/stencil_material.h"

namespace ui {

void MaskableGraphic::SetMaskable(bool on) {
    if (on == m_maskable) return;
    m_maskable = on;
    RecalculateMasking();
}

std::shared_ptr<render::Material> MaskableGraphic::GetModifiedMaterial(const std::shared_ptr<render::Material>& base) {
    // Dropped first, so a return of the base material leaves no old stencil material held.
    m_maskMaterial.reset();
    // The graphic of a mask is stencilled by its mask instead.
    const Mask* own = sceneObject().GetComponent<Mask>();
    if (!m_maskable || m_stencilValue <= 0 || (own && own->MaskEnabled())) return base;
    // One bit per enclosing mask: depth 2 gives (1 << 2) - 1 = 3, so both mask bits must be set to
    // pass.
    const int bits = (1 << std::min(m_stencilValue, Mask::MAX_DEPTH)) - 1;
    m_maskMaterial = StencilMaterial::Add(base, bits, render::StencilOp::Keep, render::CompareFunction::Equal, render::COLOR_MASK_ALL, bits, 0);
    return m_maskMaterial;
}

void MaskableGraphic::RecalculateClipping() {}

void MaskableGraphic::Cull(engine::Rect, bool) {}

void MaskableGraphic::SetClipRect(engine::Rect clipRect, bool validRect) {
    // Two invalid rectangles count as equal whatever their coordinates.
    if (validRect == m_clipValid && (!validRect || clipRect == m_clipRect)) return;
    m_clipValid = validRect;
    m_clipRect = clipRect;
    NotifyCanvas();
}

void MaskableGraphic::UpdateCull(bool cull) {
    if (cull == m_culled) return;
    m_culled = cull;
    if (onCullStateChanged) onCullStateChanged(cull);
    if (!cull) SetVerticesDirty();
    NotifyCanvas();
}

void MaskableGraphic::RecalculateMasking() { SetMaterialDirty(); }

void MaskableGraphic::OnEnable() { Graphic::OnEnable(); }

void MaskableGraphic::OnDisable() {
    Graphic::OnDisable();
    m_culled = false;
}

}  // namespace ui
