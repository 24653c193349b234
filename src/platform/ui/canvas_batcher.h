// Turns one canvas's graphics into few draws: graphics in draw order (depth-first in sibling
// order) are merged into one mesh in canvas space while they share material, texture and clip
// rectangle; a change of any of those starts a new batch.
//
// Prepare walks the hierarchy every frame (without allocating once warm) and compares what it
// finds with what the batches were built from: the same graphics, meshes, materials, textures,
// colours, placements and clips reuse the batches as they are. Anything else rebuilds them (the
// graphics' own meshes are not rebuilt: that is the rebuild queue's business).
//
// Along the walk it works out, for every graphic, the masks above it (stencil depth: a change
// re-picks the graphic's material at once) and the RectMask2D clip rectangle (culling graphics
// wholly outside it); a Mask's graphic is drawn a second time after its subtree to take its
// stencil bit back out. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/matrix4x4.h"
#include "platform/render/material_property_block.h"
#include "platform/render/mesh.h"

namespace engine {
class Node;
}
namespace render {
class DrawList;
class Material;
}

namespace ui {

class Canvas;
class Graphic;

class CanvasBatcher {
public:
    // Returns true when the batches were rebuilt (the canvas looks different).
    bool Prepare(Canvas& canvas);
    // The canvas's draws, placed by `canvasToWorld`, clip rectangles mapped into the list's pixels.
    void AddDraws(render::DrawList& list, const engine::Matrix4x4& canvasToWorld) const;

    int batchCount() const { return m_usedBatches; }
    // A batch draws a render texture, whose pixels may change with nothing else changing.
    bool drawsRenderTexture() const { return m_drawsRenderTexture; }
    // How often Prepare rebuilt the batches (test-only hook, read by benchmarks).
    int rebuildCountForTests() const { return m_rebuilds; }

private:
    struct Entry {
        const Graphic* graphic;
        const render::Material* material;
        const void* texture;
        int meshVersion;
        engine::Color rendererColor;
        engine::Matrix4x4 toCanvas;
        bool clipped;
        engine::Rect clip;
        bool post;  // the second draw of a mask
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct Batch {
        render::Mesh mesh{"UI Batch"};
        std::shared_ptr<render::Material> material;
        render::MaterialPropertyBlock block;
        bool clipped = false;
        engine::Rect clip{};
    };
    // What the walk carries down the hierarchy.
    struct Scope {
        int maskDepth = 0;      // enabled masks above
        bool clipped = false;   // a RectMask2D above
        engine::Rect clip{};    // their intersection in canvas space
    };
    void Walk(const engine::Node& node, const engine::Matrix4x4& worldToCanvas, bool top, Scope scope);
    void AddEntry(Graphic& g, const engine::Matrix4x4& worldToCanvas, std::shared_ptr<render::Material> material, bool post,
                  const Scope& scope);
    void Rebuild(int channels);

    std::vector<Entry> m_entries, m_built;
    std::vector<std::shared_ptr<render::Material>> m_entryMaterials;
    std::vector<std::unique_ptr<Batch>> m_batches;
    int m_usedBatches = 0;
    bool m_drawsRenderTexture = false;
    int m_rebuilds = 0;
    int m_depth = 0;
    bool m_force = true;
    // Scratch streams of the batch being merged.
    std::vector<engine::Vector3> m_pos, m_normals;
    std::vector<engine::Color32> m_colors;
    std::vector<engine::Vector4> m_uv[4], m_tangents;
    std::vector<std::int32_t> m_indices;
};

}  // namespace ui
