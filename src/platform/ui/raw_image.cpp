/*
 * Draws a texture as a single quad whose texture coordinates come from the uv rectangle. The
 * setters skip equal values and mark only what depends on the change: a new texture dirties
 * vertices and material, a new uv rectangle the vertices alone. OnPopulateMesh then builds the
 * quad.
 */
#include "platform/ui/raw_image.h"

#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/builtin_resources.h"
#include "platform/ui/image_mesh.h"
#include "platform/ui/vertex_helper.h"

namespace ui {

void RawImage::SetTexture(render::TextureRef texture) {
    if (texture == m_texture) return;
    m_texture = std::move(texture);
    SetVerticesDirty();
    SetMaterialDirty();
}

void RawImage::SetUVRect(engine::Rect r) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) {
        engine::Log::Warning("[UI] RawImage " + sceneObject().name() + ": uv rectangle is not finite; kept");
        return;
    }
    if (r == m_uvRect) return;
    m_uvRect = r;
    SetVerticesDirty();
}

render::TextureRef RawImage::mainTexture() const { return m_texture ? m_texture : BuiltinResources::WhiteTextureRef(); }

void RawImage::SetNativeSize() {
    engine::RectNode* r = rectTransform();
    if (!r || !m_texture) return;
    // The anchors are brought together first, so that sizeDelta is the size itself.
    r->anchorMax = r->anchorMin;
    // A 256 by 128 texture with a uv rectangle 2 wide and 1 high gives 512 by 128.
    r->sizeDelta = {m_texture.width() * m_uvRect.width, m_texture.height() * m_uvRect.height};
    SetAllDirty();
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    const engine::Rect r = GetPixelAdjustedRect();
    AddQuad(vh, {r.x, r.y}, {r.x + r.width, r.y + r.height}, engine::Color32::FromColor(m_color), {m_uvRect.x, m_uvRect.y},
            {m_uvRect.x + m_uvRect.width, m_uvRect.y + m_uvRect.height});
}

}  // namespace ui
