#include "platform/ui/maskable_graphic.h"

#include "platform/ui/canvas.h"

namespace ui {

void MaskableGraphic::SetMaskable(bool on) {
    if (on == m_maskable) return;
    m_maskable = on;
    RecalculateClipping();
    RecalculateMasking();
}

std::shared_ptr<render::Material> MaskableGraphic::GetModifiedMaterial(const std::shared_ptr<render::Material>& base) {
    m_stencilValue = 0;
    m_maskMaterial.reset();
    return base;
}

void MaskableGraphic::RecalculateClipping() {}

void MaskableGraphic::Cull(engine::Rect, bool) {}

void MaskableGraphic::SetClipRect(engine::Rect clipRect, bool validRect) {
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

void MaskableGraphic::OnEnable() {
    Graphic::OnEnable();
    RecalculateClipping();
}

void MaskableGraphic::OnDisable() {
    Graphic::OnDisable();
    m_culled = false;
}

}  // namespace ui
