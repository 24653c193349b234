/*
 * Feeds a rich text's laid-out mesh into the canvas rebuild. A change in the text queues this
 * graphic, the listener added in OnEnable lays the text out before canvases render, and
 * OnPopulateMesh copies the result into the canvas's vertices. Each path calls SyncRect first,
 * because the layout depends on the node's size and pivot and on the canvas scale.
 */
#include "platform/ui/rivo_text_ui.h"

#include "platform/engine/node.h"
#include "platform/render/material.h"
#include "platform/ui/builtin_resources.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/rect_transform_utility.h"
#include "platform/ui/vertex_helper.h"

namespace ui {

RivoTextUI::RivoTextUI() {
    m_text.onDirty = [this] {
        if (CanvasUpdateRegistry::IsRebuildingGraphics()) return;  // being rebuilt now
        SetVerticesDirty();
        SetLayoutDirty();
    };
    m_changedListener = m_text.AddTextChangedListener([this](RivoText&) {
        // While the graphics are being rebuilt the queue takes no one (and this one is in it).
        if (!CanvasUpdateRegistry::IsRebuildingGraphics()) SetVerticesDirty();
    });
}

RivoTextUI::~RivoTextUI() {
    // The callback captures this, and m_text is destroyed only after this body, so it is cleared
    // before it could reach a partly destroyed element.
    m_text.onDirty = nullptr;
    CanvasUpdateRegistry::RemoveWillRenderCanvasesListener(m_willRenderListener);
}

void RivoTextUI::SyncRect() {
    if (const engine::RectNode* r = rectTransform()) m_text.SetRect(r->size(), r->pivot);
    Canvas* c = canvas();
    if (!c) return;
    m_text.SetScaleFactor(c->scaleFactor());
    // The distance-field shader reads its softening from uv1: the canvas must pass that channel on.
    for (Canvas* each : {c, c->rootCanvas()})
        if (each && !(each->additionalShaderChannels() & ShaderChannelTexCoord1))
            each->SetAdditionalShaderChannels(each->additionalShaderChannels() | ShaderChannelTexCoord1);
}

void RivoTextUI::ForceMeshUpdate() {
    SyncRect();
    m_text.ForceMeshUpdate();
}

std::shared_ptr<render::Material> RivoTextUI::defaultMaterial() const {
    auto m = m_text.sharedMaterial();
    return m ? m : MaskableGraphic::defaultMaterial();
}

render::TextureRef RivoTextUI::mainTexture() const {
    return m_text.font() ? m_text.font()->font()->AtlasTextureRef() : MaskableGraphic::mainTexture();
}

void RivoTextUI::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    SyncRect();
    // Does work only if the text became dirty again after the pre-render listener ran.
    m_text.UpdateIfDirty();
    const RivoTextInfo& info = m_text.textInfo();
    if (info.meshInfo.empty()) return;
    const RivoMeshInfo& m = info.meshInfo[0];
    // Colours and both uv sets are read by the vertex index, so code that rewrites the mesh must
    // keep the four arrays equally long.
    for (std::size_t i = 0; i < m.vertices.size(); ++i)
        vh.AddVert(m.vertices[i], m.colors32[i], {m.uvs0[i].x, m.uvs0[i].y, 0, 0}, {m.uvs2[i].x, m.uvs2[i].y, 0, 0}, {}, {},
                   {0, 0, -1}, {1, 0, 0, -1});
    // An incomplete last triple is dropped: 7 indices give two triangles.
    for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) vh.AddTriangle(m.triangles[t], m.triangles[t + 1], m.triangles[t + 2]);
}

void RivoTextUI::OnEnable() {
    MaskableGraphic::OnEnable();
    // Zero means not registered, which keeps a repeated enable from adding a second listener;
    // OnDisable sets it back to zero.
    if (m_willRenderListener == 0)
        m_willRenderListener = CanvasUpdateRegistry::AddWillRenderCanvasesListener([this] {
            SyncRect();
            m_text.UpdateIfDirty();
        });
}

void RivoTextUI::OnDisable() {
    CanvasUpdateRegistry::RemoveWillRenderCanvasesListener(m_willRenderListener);
    m_willRenderListener = 0;
    MaskableGraphic::OnDisable();
}

int RivoTextUI::FindIntersectingLink(engine::Vector2 screenPoint, const render::Camera* camera) const {
    const engine::RectNode* r = rectTransform();
    engine::Vector2 local;
    // A point that cannot be mapped onto the rectangle gives the same -1 as a point over no link.
    if (!r || !RectTransformUtility::ScreenPointToLocalPointInRectangle(*r, screenPoint, camera, local)) return -1;
    return m_text.FindIntersectingLink(local);
}

float RivoTextUI::preferredWidth() const { return m_text.preferredWidth(); }
float RivoTextUI::preferredHeight() const { return m_text.preferredHeight(); }

}  // namespace ui
