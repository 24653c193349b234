/*
 * Rewrites a graphic's mesh to add shadow or outline copies. ModifyMesh pulls the triangle stream
 * out of the VertexHelper, appends moved and recoloured copies, turns the stream so that the
 * original comes last, and puts it back. Setters mark the graphic dirty only when a value really
 * changes.
 */
#include "platform/ui/base_mesh_effect.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/scene_object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/vertex_helper.h"

namespace ui {
namespace {

// NaN has to be caught first, as std::clamp would let it through; infinities become 0 too, not the
// limit.
float ClampDistance(float v) {
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, -Shadow::MAX_EFFECT_DISTANCE, Shadow::MAX_EFFECT_DISTANCE);
}

}  // namespace

Graphic* BaseMeshEffect::graphic() const { return sceneObject().GetComponent<Graphic>(); }

void BaseMeshEffect::Changed() {
    if (Graphic* g = graphic()) g->SetVerticesDirty();
}

void Shadow::SetEffectColor(engine::Color c) {
    if (c == m_effectColor) return;
    m_effectColor = c;
    Changed();
}

void Shadow::SetEffectDistance(engine::Vector2 d) {
    // Clamped before the comparison: setting 700 when the distance is already 600 changes nothing.
    d = {ClampDistance(d.x), ClampDistance(d.y)};
    if (d == m_effectDistance) return;
    m_effectDistance = d;
    Changed();
}

void Shadow::SetUseGraphicAlpha(bool on) {
    if (on == m_useGraphicAlpha) return;
    m_useGraphicAlpha = on;
    Changed();
}

// One buffer shared by all effects, which keeps its capacity between rebuilds. Use is limited to
// one thread and one ModifyMesh at a time.
std::vector<UIVertex>& Shadow::Scratch() {
    static std::vector<UIVertex> stream;
    return stream;
}

void Shadow::ApplyShadow(std::vector<UIVertex>& stream, int start, int end, float x, float y) const {
    const engine::Color32 color = engine::Color32::FromColor(m_effectColor);
    for (int i = start; i < end; ++i) {
        // A copy, not a reference: push_back below may move the stream's storage.
        UIVertex v = stream[static_cast<std::size_t>(i)];
        v.position.x += x;
        v.position.y += y;
        engine::Color32 c = color;
        // Alphas multiply on a 0 to 255 scale: 128 with a vertex alpha of 100 gives 12800 / 255 =
        // 50.
        if (m_useGraphicAlpha) c.a = static_cast<std::uint8_t>(color.a * v.color.a / 255);
        v.color = c;
        stream.push_back(v);
    }
}

void Shadow::ModifyMesh(VertexHelper& vh) {
    if (!isActiveAndEnabled()) return;
    std::vector<UIVertex>& stream = Scratch();
    vh.GetUIVertexStream(stream);
    const int n = static_cast<int>(stream.size());
    ApplyShadow(stream, 0, n, m_effectDistance.x, m_effectDistance.y);
    // Shadow copies first, so the original draws over them.
    std::rotate(stream.begin(), stream.begin() + n, stream.end());
    vh.Clear();
    vh.AddUIVertexTriangleStream(stream);
}

void Outline::ModifyMesh(VertexHelper& vh) {
    if (!isActiveAndEnabled()) return;
    std::vector<UIVertex>& stream = Scratch();
    vh.GetUIVertexStream(stream);
    const int n = static_cast<int>(stream.size());
    const engine::Vector2 d = effectDistance();
    // Each pass copies only the original [0, n), never earlier copies. For n = 6 the stream grows
    // to 30, and the rotation puts the 24 copies before the 6 originals.
    ApplyShadow(stream, 0, n, d.x, d.y);
    ApplyShadow(stream, 0, n, d.x, -d.y);
    ApplyShadow(stream, 0, n, -d.x, d.y);
    ApplyShadow(stream, 0, n, -d.x, -d.y);
    std::rotate(stream.begin(), stream.begin() + n, stream.end());
    vh.Clear();
    vh.AddUIVertexTriangleStream(stream);
}

}  // namespace ui
