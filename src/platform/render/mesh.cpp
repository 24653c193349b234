/*
 * Fills and edits a mesh's vertex streams and its triangle index lists, mostly by copying spans
 * into vectors that keep their allocation. Index lists sit in m_subMeshes, but only the first
 * m_usedSubMeshes of them hold triangles; the rest are emptied vectors held for reuse. Writing to
 * the next unused slot raises that count, so sub-meshes have to be started in order from 0. Edits
 * to positions leave the stored bounds as they were until RecalculateBounds runs.
 */
#include "platform/render/mesh.h"

#include <algorithm>
#include <string>

#include "platform/engine/log.h"

namespace render {

void Mesh::SetColors(std::span<const engine::Color> c) {
    m_colors.resize(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) m_colors[i] = engine::Color32::FromColor(c[i]);
}

bool Mesh::SetUVs(int channel, std::span<const engine::Vector2> uv) {
    if (channel < 0 || channel >= MAX_UV_CHANNELS) {
        engine::Log::Error("[Render] Mesh " + m_name + ": texture coordinate channel " + std::to_string(channel) + " does not exist (0 to 3)");
        return false;
    }
    auto& out = m_uv[channel];
    out.resize(uv.size());
    // Padded with zeros because both overloads fill the same four-component stream.
    for (std::size_t i = 0; i < uv.size(); ++i) out[i] = {uv[i].x, uv[i].y, 0, 0};
    return true;
}

bool Mesh::SetUVs(int channel, std::span<const engine::Vector4> uv) {
    if (channel < 0 || channel >= MAX_UV_CHANNELS) {
        engine::Log::Error("[Render] Mesh " + m_name + ": texture coordinate channel " + std::to_string(channel) + " does not exist (0 to 3)");
        return false;
    }
    m_uv[channel].assign(uv.begin(), uv.end());
    return true;
}

// Positions, colours and channel 0 must have equal lengths beforehand, or the new entries land at
// different vertex indices.
void Mesh::AddVertex(engine::Vector3 position, engine::Color32 color, engine::Vector4 uv0) {
    m_vertices.push_back(position);
    m_colors.push_back(color);
    m_uv[0].push_back(uv0);
}

void Mesh::SetSubMeshCount(int count) {
    count = std::max(0, count);
    // Grows but never shrinks the outer vector, since a smaller resize would destroy the inner
    // lists and their capacity.
    if (static_cast<int>(m_subMeshes.size()) < count) m_subMeshes.resize(count);
    // Dropped slots are emptied now so that growing again exposes empty lists: going from 3 to 1
    // clears slots 1 and 2.
    for (int i = count; i < m_usedSubMeshes; ++i) m_subMeshes[i].clear();
    m_usedSubMeshes = count;
}

bool Mesh::SetTriangles(std::span<const std::int32_t> indices, int subMesh) {
    if (indices.size() % 3 != 0) {
        engine::Log::Error("[Render] Mesh " + m_name + ": " + std::to_string(indices.size()) + " indices are not whole triangles");
        return false;
    }
    // An index equal to the used count is accepted as an append: with 2 in use, 0 and 1 replace, 2
    // adds and 3 is refused.
    if (subMesh < 0 || subMesh > m_usedSubMeshes) {
        engine::Log::Error("[Render] Mesh " + m_name + ": sub-mesh " + std::to_string(subMesh) + " is beyond the " +
                           std::to_string(m_usedSubMeshes) + " it has");
        return false;
    }
    if (subMesh == m_usedSubMeshes) SetSubMeshCount(subMesh + 1);
    m_subMeshes[subMesh].assign(indices.begin(), indices.end());
    return true;
}

// An index out of range is ignored without a log line, unlike in SetTriangles.
void Mesh::AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c, int subMesh) {
    if (subMesh < 0 || subMesh > m_usedSubMeshes) return;
    if (subMesh == m_usedSubMeshes) SetSubMeshCount(subMesh + 1);
    auto& list = m_subMeshes[subMesh];
    list.push_back(a);
    list.push_back(b);
    list.push_back(c);
}

// The span views the mesh's own storage, so changing that sub-mesh can leave it dangling.
std::span<const std::int32_t> Mesh::GetTriangles(int subMesh) const {
    if (subMesh < 0 || subMesh >= m_usedSubMeshes) return {};
    return m_subMeshes[subMesh];
}

int Mesh::triangleCount() const {
    std::size_t n = 0;
    for (int i = 0; i < m_usedSubMeshes; ++i) n += m_subMeshes[i].size() / 3;
    return static_cast<int>(n);
}

void Mesh::RecalculateBounds() {
    if (m_vertices.empty()) {
        m_bounds = {};
        return;
    }
    // Seeded from a real vertex, because starting at zero would stretch the box to the origin.
    engine::Vector3 lo = m_vertices.front(), hi = lo;
    for (const engine::Vector3& v : m_vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    // Centre and half size: x running from 2 to 6 gives centre 4 and extent 2.
    m_bounds = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void Mesh::Reserve(int vertexCount, int indexCount) {
    const auto v = static_cast<std::size_t>(std::max(0, vertexCount));
    m_vertices.reserve(v);
    m_colors.reserve(v);
    m_uv[0].reserve(v);
    if (m_subMeshes.empty()) m_subMeshes.resize(1);  // capacity only: the used count stays
    m_subMeshes[0].reserve(static_cast<std::size_t>(std::max(0, indexCount)));
}

void Mesh::Clear() {
    m_vertices.clear();
    m_colors.clear();
    for (auto& uv : m_uv) uv.clear();
    m_normals.clear();
    m_tangents.clear();
    // Clears the inner lists one by one; clearing the outer vector would free their index storage.
    for (auto& s : m_subMeshes) s.clear();
    m_usedSubMeshes = 0;
    m_bounds = {};
}

}  // namespace render
