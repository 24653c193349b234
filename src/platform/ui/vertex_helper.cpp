/*
 * Collects UI geometry in parallel arrays, one per vertex attribute, plus one index list, and
 * hands it to a mesh. Every way of adding a vertex ends in the eight-argument AddVert, which
 * appends to all the arrays, so entry i of each describes vertex i. Indices are stored unchecked
 * as they are added; GetUIVertexStream and FillMesh test them when the geometry is read out.
 */
#include "platform/ui/vertex_helper.h"

#include <string>

#include "platform/engine/log.h"
#include "platform/render/mesh.h"

namespace ui {

VertexHelper::VertexHelper(const render::Mesh& mesh) {
    const int n = mesh.vertexCount();
    const auto& colors = mesh.colors();
    const auto& normals = mesh.normals();
    const auto& tangents = mesh.tangents();
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        UIVertex v;
        v.position = mesh.vertices()[k];
        // An attribute array may be absent or shorter than the positions; such vertices keep the
        // UIVertex defaults, such as opaque white and the normal (0, 0, -1).
        if (k < colors.size()) v.color = colors[k];
        // Lets the channel loop reach four separate fields. The table has four entries, so
        // MAX_UV_CHANNELS must not exceed 4.
        engine::Vector4* uvs[4] = {&v.uv0, &v.uv1, &v.uv2, &v.uv3};
        for (int c = 0; c < render::Mesh::MAX_UV_CHANNELS; ++c)
            if (k < mesh.uv(c).size()) *uvs[c] = mesh.uv(c)[k];
        if (k < normals.size()) v.normal = normals[k];
        if (k < tangents.size()) v.tangent = tangents[k];
        AddVert(v);
    }
    // Only the first sub-mesh is taken over; a mesh without one yields vertices and no triangles.
    if (mesh.subMeshCount() > 0)
        for (std::int32_t index : mesh.GetTriangles(0)) m_indices.push_back(index);
}

void VertexHelper::Clear() {
    // The arrays must be emptied together, because currentVertCount looks at the positions alone
    // and the other arrays are indexed by it.
    m_positions.clear();
    m_colors.clear();
    m_uv0.clear();
    m_uv1.clear();
    m_uv2.clear();
    m_uv3.clear();
    m_normals.clear();
    m_tangents.clear();
    m_indices.clear();
}

void VertexHelper::PopulateUIVertex(UIVertex& v, int i) const {
    if (i < 0 || i >= currentVertCount()) {
        engine::Log::Error("[UI] VertexHelper: no vertex " + std::to_string(i));
        // The caller's vertex keeps its former contents.
        return;
    }
    const auto k = static_cast<std::size_t>(i);
    // Filled by position, so the order must match the fields of UIVertex; two swapped uv channels
    // would still compile.
    v = {m_positions[k], m_colors[k], m_uv0[k], m_uv1[k], m_uv2[k], m_uv3[k], m_normals[k], m_tangents[k]};
}

void VertexHelper::SetUIVertex(const UIVertex& v, int i) {
    if (i < 0 || i >= currentVertCount()) {
        engine::Log::Error("[UI] VertexHelper: no vertex " + std::to_string(i));
        return;
    }
    const auto k = static_cast<std::size_t>(i);
    m_positions[k] = v.position;
    m_colors[k] = v.color;
    m_uv0[k] = v.uv0;
    m_uv1[k] = v.uv1;
    m_uv2[k] = v.uv2;
    m_uv3[k] = v.uv3;
    m_normals[k] = v.normal;
    m_tangents[k] = v.tangent;
}

void VertexHelper::AddVert(engine::Vector3 position, engine::Color32 color, engine::Vector4 uv0, engine::Vector4 uv1,
                           engine::Vector4 uv2, engine::Vector4 uv3, engine::Vector3 normal, engine::Vector4 tangent) {
    m_positions.push_back(position);
    m_colors.push_back(color);
    m_uv0.push_back(uv0);
    m_uv1.push_back(uv1);
    m_uv2.push_back(uv2);
    m_uv3.push_back(uv3);
    m_normals.push_back(normal);
    m_tangents.push_back(tangent);
}

void VertexHelper::AddVert(engine::Vector3 position, engine::Color32 color, engine::Vector4 uv0) {
    const UIVertex s = UIVertex::simpleVert();
    AddVert(position, color, uv0, {}, {}, {}, s.normal, s.tangent);
}

// Indices are absolute, and a triangle may be added before its vertices, as long as they exist
// when FillMesh runs.
void VertexHelper::AddTriangle(int a, int b, int c) {
    m_indices.push_back(a);
    m_indices.push_back(b);
    m_indices.push_back(c);
}

void VertexHelper::AddUIVertexQuad(std::span<const UIVertex, 4> quad) {
    // Read before adding, so it is the index of the first new vertex. With 8 vertices present the
    // triangles are 8, 9, 10 and 10, 11, 8, which share the diagonal from 8 to 10.
    const int start = currentVertCount();
    for (const UIVertex& v : quad) AddVert(v);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddUIVertexStream(std::span<const UIVertex> vertices, std::span<const int> indices) {
    const int start = currentVertCount();
    for (const UIVertex& v : vertices) AddVert(v);
    // With 4 vertices already present, the indices 0, 1, 2 are stored as 4, 5, 6.
    for (int i : indices) m_indices.push_back(start + i);
}

void VertexHelper::AddUIVertexTriangleStream(std::span<const UIVertex> vertices) {
    const int start = currentVertCount();
    for (const UIVertex& v : vertices) AddVert(v);
    // The division drops an incomplete last triangle: 7 vertices give 6 indices, and the seventh
    // is stored but not drawn. This keeps the index count a multiple of 3, as FillMesh demands.
    const int whole = static_cast<int>(vertices.size()) / 3 * 3;
    for (int i = 0; i < whole; ++i) m_indices.push_back(start + i);
}

// Expands shared vertices: a quad of 4 vertices and 6 indices comes out as 6 vertices.
void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    const int n = currentVertCount();
    for (int index : m_indices) {
        // Tested here so that a bad index is skipped without the error PopulateUIVertex would log
        // for it.
        if (index < 0 || index >= n) continue;
        UIVertex v;
        PopulateUIVertex(v, index);
        stream.push_back(v);
    }
}

bool VertexHelper::FillMesh(render::Mesh& mesh) const {
    // Cleared ahead of the checks, so that either failure leaves the mesh empty rather than
    // showing its former geometry. Nothing is written until both checks have passed.
    mesh.Clear();
    const int n = currentVertCount();
    for (int index : m_indices)
        if (index < 0 || index >= n) {
            engine::Log::Error("[UI] VertexHelper: index " + std::to_string(index) + " outside " + std::to_string(n) +
                               " vertices; nothing drawn");
            return false;
        }
    if (m_indices.size() % 3 != 0) {
        engine::Log::Error("[UI] VertexHelper: index count is not a multiple of 3; nothing drawn");
        return false;
    }
    mesh.SetVertices(m_positions);
    mesh.SetColors(m_colors);
    mesh.SetUVs(0, m_uv0);
    mesh.SetUVs(1, m_uv1);
    mesh.SetUVs(2, m_uv2);
    mesh.SetUVs(3, m_uv3);
    mesh.SetNormals(m_normals);
    mesh.SetTangents(m_tangents);
    // The indices are passed on as 32-bit integers through a span over the same memory, which
    // needs int to have that size.
    static_assert(sizeof(int) == sizeof(std::int32_t));
    mesh.SetTriangles(std::span<const std::int32_t>(m_indices.data(), m_indices.size()), 0);
    // Comes after the positions are set, since the bounds are derived from them.
    mesh.RecalculateBounds();
    return true;
}

}  // namespace ui
