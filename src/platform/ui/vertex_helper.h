// The mesh builder of UI graphics: vertices (position, colour, uv0-uv3, normal, tangent) and
// triangle indices, built by a graphic's OnPopulateMesh, rewritten by mesh modifiers, and written
// into the graphic's mesh.
//
// Clear() keeps the capacity, so a helper reused for every rebuild stops allocating once it has
// seen its largest graphic. Indices out of range are refused by FillMesh (logged, the mesh is
// left empty) rather than drawn. Main thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui/ui_vertex.h"

namespace render {
class Mesh;
}

namespace ui {

class VertexHelper {
public:
    VertexHelper() = default;
    // Wraps a standalone mesh (first sub-mesh) so a mesh modifier can rewrite it.
    explicit VertexHelper(const render::Mesh& mesh);

    void Clear();
    int currentVertCount() const { return static_cast<int>(m_positions.size()); }
    int currentIndexCount() const { return static_cast<int>(m_indices.size()); }

    // Reads / replaces vertex i (ignored with a log line when i is out of range).
    void PopulateUIVertex(UIVertex& vertex, int i) const;
    void SetUIVertex(const UIVertex& vertex, int i);

    void AddVert(engine::Vector3 position, engine::Color32 color, engine::Vector4 uv0, engine::Vector4 uv1,
                 engine::Vector4 uv2, engine::Vector4 uv3, engine::Vector3 normal, engine::Vector4 tangent);
    void AddVert(engine::Vector3 position, engine::Color32 color, engine::Vector4 uv0);
    void AddVert(const UIVertex& v) { AddVert(v.position, v.color, v.uv0, v.uv1, v.uv2, v.uv3, v.normal, v.tangent); }
    void AddTriangle(int a, int b, int c);
    // Four vertices (bottom-left, top-left, top-right, bottom-right) as two triangles.
    void AddUIVertexQuad(std::span<const UIVertex, 4> quad);
    // Vertices and indices into them (relative to the first added vertex).
    void AddUIVertexStream(std::span<const UIVertex> vertices, std::span<const int> indices);
    // Every three vertices are one triangle.
    void AddUIVertexTriangleStream(std::span<const UIVertex> vertices);
    // The triangles as a list of three vertices each (what shadow and outline effects rewrite).
    void GetUIVertexStream(std::vector<UIVertex>& stream) const;

    std::span<const int> indices() const { return m_indices; }

    // Writes every stream into `mesh` (one sub-mesh). False and an empty mesh when an index is out
    // of range.
    bool FillMesh(render::Mesh& mesh) const;

private:
    std::vector<engine::Vector3> m_positions;
    std::vector<engine::Color32> m_colors;
    std::vector<engine::Vector4> m_uv0, m_uv1, m_uv2, m_uv3;
    std::vector<engine::Vector3> m_normals;
    std::vector<engine::Vector4> m_tangents;
    std::vector<int> m_indices;
};

}  // namespace ui
