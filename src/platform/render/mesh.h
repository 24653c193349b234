// A mesh: vertex streams (positions, colours, up to four texture-coordinate channels, normals,
// tangents) and sub-meshes of triangle indices, one per material slot.
//
// Streams other than positions may be empty (colours then read white, coordinates zero) or must
// have one entry per vertex; the rasteriser refuses a sub-mesh whose indices leave the vertices.
// Clear() keeps the allocations, so a mesh rebuilt every frame stops allocating once it has seen
// its largest size. Main thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/color32.h"
#include "platform/engine/math.h"
#include "platform/engine/vector4.h"

namespace render {

struct Bounds {
    engine::Vector3 center, extents;
    engine::Vector3 min() const { return center - extents; }
    engine::Vector3 max() const { return center + extents; }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

class Mesh {
public:
    static constexpr int MAX_UV_CHANNELS = 4;

    Mesh() = default;
    explicit Mesh(std::string name) : m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    int vertexCount() const { return static_cast<int>(m_vertices.size()); }
    const std::vector<engine::Vector3>& vertices() const { return m_vertices; }
    const std::vector<engine::Color32>& colors() const { return m_colors; }
    const std::vector<engine::Vector4>& uv(int channel) const { return m_uv[ClampChannel(channel)]; }
    const std::vector<engine::Vector3>& normals() const { return m_normals; }
    const std::vector<engine::Vector4>& tangents() const { return m_tangents; }

    void SetVertices(std::span<const engine::Vector3> v) { m_vertices.assign(v.begin(), v.end()); }
    void SetColors(std::span<const engine::Color32> c) { m_colors.assign(c.begin(), c.end()); }
    void SetColors(std::span<const engine::Color> c);
    // Channel 0..3; false (and a log line) for another channel.
    bool SetUVs(int channel, std::span<const engine::Vector2> uv);
    bool SetUVs(int channel, std::span<const engine::Vector4> uv);
    void SetNormals(std::span<const engine::Vector3> n) { m_normals.assign(n.begin(), n.end()); }
    void SetTangents(std::span<const engine::Vector4> t) { m_tangents.assign(t.begin(), t.end()); }

    // Appending one vertex at a time (the UI's vertex helper): every stream the mesh uses grows.
    void AddVertex(engine::Vector3 position, engine::Color32 color, engine::Vector4 uv0);

    int subMeshCount() const { return static_cast<int>(m_subMeshes.size()); }
    // Growing keeps the existing sub-meshes; shrinking drops the last ones.
    void SetSubMeshCount(int count);
    // Replaces sub-mesh `subMesh` (created when it is the next one); false and a log line when
    // the count is not a multiple of 3 or the sub-mesh is beyond the next.
    bool SetTriangles(std::span<const std::int32_t> indices, int subMesh = 0);
    void AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c, int subMesh = 0);
    std::span<const std::int32_t> GetTriangles(int subMesh = 0) const;
    int triangleCount() const;

    // Bounds of the positions (recomputed by RecalculateBounds, zero for an empty mesh).
    const Bounds& bounds() const { return m_bounds; }
    void RecalculateBounds();

    // Empties every stream and sub-mesh, keeping their capacity.
    void Clear();
    // Makes room for this many vertices (positions, colours, coordinate channel 0) and indices of
    // sub-mesh 0, so a mesh rebuilt to varying sizes up to these stops allocating at once.
    void Reserve(int vertexCount, int indexCount);

private:
    static int ClampChannel(int c) { return c < 0 ? 0 : (c >= MAX_UV_CHANNELS ? MAX_UV_CHANNELS - 1 : c); }

    std::string m_name;
    std::vector<engine::Vector3> m_vertices;
    std::vector<engine::Color32> m_colors;
    std::vector<engine::Vector4> m_uv[MAX_UV_CHANNELS];
    std::vector<engine::Vector3> m_normals;
    std::vector<engine::Vector4> m_tangents;
    std::vector<std::vector<std::int32_t>> m_subMeshes;
    int m_usedSubMeshes = 0;  // sub-meshes past this are kept for their capacity only
    Bounds m_bounds;
};

}  // namespace render
