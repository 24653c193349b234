/*
 * Prepare flattens the canvas's subtree into a list of entries, compares it with the list behind
 * the current batches, and has Rebuild merge it into pooled meshes when the two differ; AddDraws
 * then turns those meshes into draw commands. The walk also writes depth, stencil, clip and cull
 * state back onto the graphics and masks it meets, so it runs in full even when the batches are
 * reused. AddDraws reads only what the last Prepare left, so Prepare has to come first.
 */
#include "platform/ui/canvas_batcher.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/draw_list.h"
#include "platform/render/material.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/mask.h"
#include "platform/ui/maskable_graphic.h"

namespace ui {
namespace {

engine::Matrix4x4 Placement(const engine::Node& n) { return engine::Matrix4x4::TRS(n.position(), n.rotation(), n.lossyScale()); }

engine::Color32 Tint(engine::Color32 c, engine::Color k) {
    auto ch = [](std::uint8_t v, float f) { return engine::Color32::ToByte(v / 255.0f * f); };
    return {ch(c.r, k.r), ch(c.g, k.g), ch(c.b, k.b), ch(c.a, k.a)};
}

bool IsWhite(engine::Color c) { return c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1; }

// The axis-aligned bounds in canvas space of a local box's corners.
engine::Rect BoundsInCanvas(const engine::Matrix4x4& toCanvas, engine::Vector3 lo, engine::Vector3 hi) {
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int i = 0; i < 4; ++i) {
        const engine::Vector3 p = toCanvas.MultiplyPoint3x4({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, lo.z});
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Rectangles that do not meet give zero size rather than a negative one: spans 0 to 10 and 20 to
// 30 give x0 = 20 and x1 = 10, so width 0, and AddEntry culls on that.
engine::Rect Intersect(engine::Rect a, engine::Rect b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace

void CanvasBatcher::AddEntry(Graphic& g, const engine::Matrix4x4& worldToCanvas, std::shared_ptr<render::Material> material, bool post,
                             const Scope& scope) {
    auto* mg = dynamic_cast<MaskableGraphic*>(&g);
    if (g.mesh().vertexCount() == 0) return;
    const engine::Matrix4x4 toCanvas = worldToCanvas * Placement(g.node());
    const bool clipped = mg && mg->maskable() && scope.clipped;
    // The first draw records the clip and decides culling; the mask's second draw only reads that
    // decision, so a culled graphic is not drawn the second time either.
    if (mg && !post) {
        mg->m_clipValid = clipped;
        mg->m_clipRect = clipped ? scope.clip : engine::Rect{};
        // Culled when its mesh lies wholly outside the clip rectangle.
        bool culled = false;
        if (clipped) {
            const render::Bounds& b = g.mesh().bounds();
            const engine::Rect r = BoundsInCanvas(toCanvas, b.min(), b.max());
            // Touching edges count as outside: with a clip spanning x 0 to 100, a graphic starting
            // at x = 100 is culled. An empty clip culls whatever it applies to.
            culled = r.x >= scope.clip.x + scope.clip.width || r.x + r.width <= scope.clip.x || r.y >= scope.clip.y + scope.clip.height ||
                     r.y + r.height <= scope.clip.y || scope.clip.width <= 0 || scope.clip.height <= 0;
        }
        mg->UpdateCull(culled);
        if (culled) return;
    } else if (mg && mg->isCulled()) {
        return;
    }
    const render::TextureRef tex = g.mainTexture();
    // The populate count stands in for the mesh's contents, so the comparison in Prepare does not
    // look at vertices.
    m_entries.push_back({&g, material.get(), tex.identity(), g.m_populateCount, g.canvasRendererColor(), toCanvas, clipped,
                         clipped ? scope.clip : engine::Rect{}, post});
    m_entryMaterials.push_back(std::move(material));
}

// Scope is passed by value, so a clip or mask found in one branch cannot reach its siblings.
// Components are scanned twice, masks first and graphics second, so a graphic sees its own
// object's clip whichever component comes first.
void CanvasBatcher::Walk(const engine::Node& node, const engine::Matrix4x4& worldToCanvas, bool top, Scope scope) {
    const engine::SceneObject& object = node.sceneObject();
    if (!object.activeInHierarchy()) return;
    const auto& components = object.components();
    Mask* mask = nullptr;
    for (const auto& c : components) {
        // A nested canvas draws inside this one unless it sorts on its own.
        if (auto* nested = dynamic_cast<const Canvas*>(c.get()); !top && nested && nested->isActiveAndEnabled() && nested->overrideSorting())
            return;
        if (auto* m = dynamic_cast<Mask*>(c.get()); m && m->MaskEnabled()) mask = m;
        if (auto* rm = dynamic_cast<RectMask2D*>(c.get()); rm && rm->isActiveAndEnabled() && object.rectNode()) {
            engine::Rect r = object.rectNode()->rect();
            // Padding insets the edges: x and y move the low edges, z and w the high ones. A 100
            // by 50 rect at 0, 0 with padding 10, 5, 20, 5 becomes 70 by 40 at 10, 5.
            r = {r.x + rm->padding.x, r.y + rm->padding.y, r.width - rm->padding.x - rm->padding.z, r.height - rm->padding.y - rm->padding.w};
            r = BoundsInCanvas(worldToCanvas * Placement(node), {r.x, r.y, 0}, {r.x + r.width, r.y + r.height, 0});
            rm->m_canvasRect = r;
            scope.clip = scope.clipped ? Intersect(scope.clip, r) : r;
            scope.clipped = true;
        }
    }
    if (mask && mask->m_depth != scope.maskDepth) {
        // Its place among the masks changed: its stencil material follows now.
        mask->m_depth = scope.maskDepth;
        // This has to precede the graphics loop, which asks for the material to draw with.
        if (Graphic* g = mask->graphic()) g->UpdateMaterial();
    }
    for (const auto& c : components)
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->isActiveAndEnabled() && g->IsAlive()) {
            if (auto* mg = dynamic_cast<MaskableGraphic*>(g)) {
                const int depth = mg->maskable() ? scope.maskDepth : 0;
                if (mg->m_stencilValue != depth) {
                    mg->m_stencilValue = depth;
                    mg->UpdateMaterial();
                }
            }
            g->m_depth = m_depth++;
            AddEntry(*g, worldToCanvas, g->materialForRendering(), false, scope);
        }
    Scope below = scope;
    // Only the children see the deeper level: for a mask inside a mask, the outer graphic is at 0,
    // the inner at 1 and the inner mask's children at 2.
    if (mask) ++below.maskDepth;
    for (const engine::Node* child : node.children()) Walk(*child, worldToCanvas, false, below);
    // The second draw goes after the whole subtree but uses the mask's own scope, so it gets the
    // same clip as the graphics on the mask's object.
    if (mask)
        if (Graphic* g = mask->postDrawGraphic(); g && g->isActiveAndEnabled())
            AddEntry(*g, worldToCanvas, mask->postDrawMaterial(), true, scope);
}

bool CanvasBatcher::Prepare(Canvas& canvas) {
    m_entries.clear();
    m_entryMaterials.clear();
    m_depth = 0;
    const engine::Matrix4x4 worldToCanvas = Placement(canvas.node()).Inverse();
    Walk(canvas.node(), worldToCanvas, true, Scope{});
    if (!m_force && !canvas.m_changed && m_entries == m_built) return false;
    // Equal entries but a flagged change (shader channels, sorting) still rebuild.
    Rebuild(canvas.additionalShaderChannels());
    m_built = m_entries;
    m_force = false;
    canvas.m_changed = false;
    ++m_rebuilds;
    return true;
}

// Only neighbours merge, because reordering would change what covers what: materials A, B, A make
// three batches.
void CanvasBatcher::Rebuild(int channels) {
    m_usedBatches = 0;
    m_drawsRenderTexture = false;
    std::size_t i = 0;
    while (i < m_entries.size()) {
        // One batch: the run of entries that share material, texture and clip.
        std::size_t end = i + 1;
        const Entry& first = m_entries[i];
        while (end < m_entries.size() && m_entries[end].material == first.material && m_entries[end].texture == first.texture &&
               m_entries[end].clipped == first.clipped && (!first.clipped || m_entries[end].clip == first.clip))
            ++end;
        m_pos.clear();
        m_colors.clear();
        m_normals.clear();
        m_tangents.clear();
        for (auto& uv : m_uv) uv.clear();
        m_indices.clear();
        for (std::size_t k = i; k < end; ++k) {
            const Entry& e = m_entries[k];
            const render::Mesh& m = e.graphic->mesh();
            // Indices of each mesh shift by the vertices already merged: after one 4-vertex quad,
            // index 2 of the next becomes 6.
            const auto base = static_cast<std::int32_t>(m_pos.size());
            const bool tint = !IsWhite(e.rendererColor);
            for (int v = 0; v < m.vertexCount(); ++v) {
                const auto vk = static_cast<std::size_t>(v);
                m_pos.push_back(e.toCanvas.MultiplyPoint3x4(m.vertices()[vk]));
                const engine::Color32 c = vk < m.colors().size() ? m.colors()[vk] : engine::Color32{255, 255, 255, 255};
                // Baking the renderer colour into the vertices lets graphics of different tints
                // share a batch.
                m_colors.push_back(tint ? Tint(c, e.rendererColor) : c);
                m_uv[0].push_back(vk < m.uv(0).size() ? m.uv(0)[vk] : engine::Vector4{});
                for (int ch = 1; ch <= 3; ++ch)
                    if (channels & (1 << (ch - 1))) m_uv[ch].push_back(vk < m.uv(ch).size() ? m.uv(ch)[vk] : engine::Vector4{});
                if (channels & ShaderChannelNormal) m_normals.push_back(vk < m.normals().size() ? m.normals()[vk] : engine::Vector3{0, 0, -1});
                if (channels & ShaderChannelTangent) m_tangents.push_back(vk < m.tangents().size() ? m.tangents()[vk] : engine::Vector4{1, 0, 0, -1});
            }
            for (std::int32_t index : m.GetTriangles(0)) m_indices.push_back(base + index);
        }
        // Each batch has its own allocation, so growing the pool does not move the meshes and
        // blocks that draw commands point to.
        if (static_cast<std::size_t>(m_usedBatches) == m_batches.size()) m_batches.push_back(std::make_unique<Batch>());
        Batch& b = *m_batches[static_cast<std::size_t>(m_usedBatches++)];
        // Empty streams are skipped below, so without clearing, a reused mesh could keep normals
        // or UVs from its last batch.
        b.mesh.Clear();
        b.mesh.SetVertices(m_pos);
        b.mesh.SetColors(m_colors);
        for (int ch = 0; ch < 4; ++ch)
            if (!m_uv[ch].empty()) b.mesh.SetUVs(ch, m_uv[ch]);
        if (!m_normals.empty()) b.mesh.SetNormals(m_normals);
        if (!m_tangents.empty()) b.mesh.SetTangents(m_tangents);
        b.mesh.SetTriangles(m_indices, 0);
        // Sharing ownership keeps the material alive while m_built holds its raw address, so a new
        // material cannot turn up at that address and compare equal.
        b.material = m_entryMaterials[i];
        b.block.Clear();
        const render::TextureRef texture = first.graphic->mainTexture();
        m_drawsRenderTexture = m_drawsRenderTexture || texture.renderTexture != nullptr;
        b.block.SetTexture("_MainTex", texture);
        b.clipped = first.clipped;
        b.clip = first.clip;
        i = end;
    }
}

void CanvasBatcher::AddDraws(render::DrawList& list, const engine::Matrix4x4& canvasToWorld) const {
    const engine::Matrix4x4 toClip = list.viewProjection * canvasToWorld;
    for (int i = 0; i < m_usedBatches; ++i) {
        const Batch& b = *m_batches[static_cast<std::size_t>(i)];
        render::DrawCommand cmd;
        cmd.mesh = &b.mesh;
        cmd.material = b.material.get();
        cmd.block = &b.block;
        cmd.localToWorld = canvasToWorld;
        if (b.clipped) {
            // The clip rectangle's corners through the view into the list's pixels (y down).
            float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
            const engine::Vector2 corners[4] = {{b.clip.x, b.clip.y},
                                                {b.clip.x, b.clip.y + b.clip.height},
                                                {b.clip.x + b.clip.width, b.clip.y + b.clip.height},
                                                {b.clip.x + b.clip.width, b.clip.y}};
            for (const engine::Vector2& c : corners) {
                const engine::Vector4 p = toClip * engine::Vector4{c.x, c.y, 0, 1};
                const float w = std::fabs(p.w) > 1e-12f ? p.w : 1e-12f;
                // Normalised device coordinates run from -1 to 1: in a viewport at x = 0 and 800
                // wide, p.x / w = 0.5 lands on pixel 600. The y line subtracts, since 1 is the top
                // there and pixel rows grow downwards.
                const float px = static_cast<float>(list.viewport.x) + (p.x / w * 0.5f + 0.5f) * static_cast<float>(list.viewport.width);
                const float py = static_cast<float>(list.viewport.y) + (0.5f - p.y / w * 0.5f) * static_cast<float>(list.viewport.height);
                minX = std::min(minX, px);
                maxX = std::max(maxX, px);
                minY = std::min(minY, py);
                maxY = std::max(maxY, py);
            }
            // The clamp comes before the cast because converting a float outside int's range is
            // undefined; at 1e8 the subtraction below cannot overflow either.
            const auto clampI = [](float v) { return static_cast<int>(std::clamp(v, -1e8f, 1e8f)); };
            const int x0 = clampI(std::round(minX)), y0 = clampI(std::round(minY));
            // Rounding the edges instead of the size makes clips that share an edge meet without
            // gap or overlap.
            cmd.clip = render::RectInt{x0, y0, std::max(0, clampI(std::round(maxX)) - x0), std::max(0, clampI(std::round(maxY)) - y0)};
        }
        list.Add(cmd);
    }
}

}  // namespace ui
