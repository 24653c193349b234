/*
 * Turns the living particles of the particle system on the same object into triangles, as one quad
 * or mesh copy per particle and one ribbon per trail. Bake and BakeTrails fill the same four
 * scratch vectors, and Flush copies them into the target mesh, so one bake must be flushed before
 * the next one starts. CollectDraws bakes into the renderer's own two meshes in simulation space
 * and leaves the placement to the draw command's matrix. BakeMesh and BakeTrailsMesh run the same
 * code for a given camera into the caller's mesh, and can place the vertices in world space
 * instead.
 */
#include "platform/fx/particle_system_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/fx/particle_system.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"

namespace fx {

using engine::Vector3;
using engine::Vector4;

namespace {

Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Returns the fallback for a vector that is too short, infinite or NaN. NaN fails the `m >`
// comparison, so a bad matrix or a zero tangent cannot spread NaN into the vertices.
Vector3 Normalized(Vector3 v, Vector3 fallback) {
    const float m = v.Magnitude();
    return m > 1e-12f && std::isfinite(m) ? v * (1.0f / m) : fallback;
}
// The conjugate, which equals the inverse only for a unit quaternion.
engine::Quaternion Inverse(engine::Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }

}  // namespace

ParticleSystemRenderer::ParticleSystemRenderer() = default;
ParticleSystemRenderer::~ParticleSystemRenderer() = default;

// Maps points of the view volume back through the inverse matrix and normalises their differences.
// Subtracting the centre removes the camera's position, and normalising removes the size of the
// view, so only directions remain. The world axes are the fallbacks when a direction degenerates.
ParticleSystemRenderer::View ParticleSystemRenderer::ViewOf(const engine::Matrix4x4& viewProjection) {
    // The world directions of the view's x, y and depth axes through the view's centre.
    const engine::Matrix4x4 inv = viewProjection.Inverse();
    const Vector3 c = inv.MultiplyPoint({0, 0, 0});
    View v;
    v.right = Normalized(inv.MultiplyPoint({1, 0, 0}) - c, {1, 0, 0});
    v.up = Normalized(inv.MultiplyPoint({0, 1, 0}) - c, {0, 1, 0});
    v.forward = Normalized(inv.MultiplyPoint({0, 0, 1}) - inv.MultiplyPoint({0, 0, -1}), {0, 0, 1});
    return v;
}

// Looked up anew on each call, so no pointer to the system is kept. CollectDraws passes false to
// stay silent when there is none; the two public bakes pass true.
const ParticleSystem* ParticleSystemRenderer::System(bool logMissing) const {
    const ParticleSystem* ps = sceneObject().GetComponent<ParticleSystem>();
    if (!ps && logMissing) engine::Log::Error("[ParticleSystemRenderer] " + sceneObject().name() + " has no particle system");
    return ps;
}

// The three vertex streams are filled in step, so the capacity of the positions stands for all of
// them. Callers pass counts for the particles alive now, so storage grows when a bake needs more
// room than before.
void ParticleSystemRenderer::ReserveScratch(render::Mesh& out, int vertices, int indices) const {
    const auto v = static_cast<std::size_t>(std::max(0, vertices));
    if (m_positions.capacity() < v) {
        m_positions.reserve(v);
        m_colors.reserve(v);
        m_uvs.reserve(v);
    }
    if (m_indices.capacity() < static_cast<std::size_t>(std::max(0, indices))) m_indices.reserve(static_cast<std::size_t>(indices));
    out.Reserve(vertices, indices);
}

// The vertices go in before the triangles that index them, and the bounds are computed last from
// the new vertices. With empty scratch vectors this leaves an empty mesh.
void ParticleSystemRenderer::Flush(render::Mesh& out) const {
    out.Clear();
    out.SetVertices(m_positions);
    out.SetColors(std::span<const engine::Color32>(m_colors));
    out.SetUVs(0, std::span<const Vector4>(m_uvs));
    out.SetTriangles(m_indices, 0);
    out.RecalculateBounds();
}

void ParticleSystemRenderer::Bake(render::Mesh& out, const ParticleSystem& ps, const View& view, bool useTransform) const {
    m_positions.clear();
    m_colors.clear();
    m_uvs.clear();
    m_indices.clear();
    const engine::Node& n = node();
    // World-space particles already hold world positions, so the node's matrix must not be applied
    // to them again.
    const bool toWorld = useTransform && !ps.worldSpace();
    const engine::Matrix4x4 place = localToWorldMatrix();
    // Billboard axes in the space the vertices are written in.
    Vector3 right = view.right, up = view.up;
    if (renderMode == ParticleSystemRenderMode::HorizontalBillboard) {
        right = {1, 0, 0};
        up = {0, 0, 1};
    } else if (renderMode == ParticleSystemRenderMode::VerticalBillboard) {
        up = {0, 1, 0};
        // Dropping y keeps the quad upright however the camera tilts. A camera whose right axis is
        // vertical leaves nothing to normalise, hence the x axis as fallback.
        right = Normalized({view.right.x, 0, view.right.z}, {1, 0, 0});
    }
    // The vertices stay in local space here and the node's matrix is applied later. Turning the
    // axes back by the node's rotation cancels that later rotation, so the quads still face the
    // camera.
    if (!ps.worldSpace() && !useTransform) {
        const engine::Quaternion q = Inverse(n.rotation());
        right = q * right;
        up = q * up;
    }
    // Mesh mode without a mesh, or with one that has no vertices, falls through to camera-facing
    // quads.
    const bool meshMode = renderMode == ParticleSystemRenderMode::Mesh && mesh && mesh->vertexCount() > 0;
    const int most = ps.particleCount();
    if (meshMode) ReserveScratch(out, most * mesh->vertexCount(), most * static_cast<int>(mesh->GetTriangles(0).size()));
    else ReserveScratch(out, most * 4, most * 6);
    for (const Particle& p : ps.particles()) {
        const float size = ps.CurrentSize(p);
        const engine::Color32 color = engine::Color32::FromColor(ps.CurrentColor(p));
        const Vector3 centre = toWorld ? place.MultiplyPoint3x4(p.position) : p.position;
        const auto base = static_cast<std::int32_t>(m_positions.size());
        if (meshMode) {
            const auto& mv = mesh->vertices();
            const auto& muv = mesh->uv(0);
            for (std::size_t i = 0; i < mv.size(); ++i) {
                m_positions.push_back(centre + mv[i] * size);
                m_colors.push_back(color);
                // A mesh with fewer coordinates than vertices gets zeros for the rest, which keeps
                // the streams equally long.
                m_uvs.push_back(i < muv.size() ? muv[i] : Vector4{});
            }
            // Only the triangles of submesh 0 are copied. They are shifted to this particle's
            // vertices: with a 24-vertex mesh the third particle starts at base 48.
            for (std::int32_t index : mesh->GetTriangles(0)) m_indices.push_back(base + index);
            continue;
        }
        // Half the size to each side of the centre: size 2 gives corners one unit along each axis.
        const Vector3 r = right * (size * 0.5f), u = up * (size * 0.5f);
        m_positions.push_back(centre - r - u);
        m_positions.push_back(centre + r - u);
        m_positions.push_back(centre + r + u);
        m_positions.push_back(centre - r + u);
        for (int k = 0; k < 4; ++k) m_colors.push_back(color);
        m_uvs.push_back({0, 0, 0, 0});
        m_uvs.push_back({1, 0, 0, 0});
        m_uvs.push_back({1, 1, 0, 0});
        m_uvs.push_back({0, 1, 0, 0});
        // Two triangles share the diagonal from bottom-left to top-right.
        for (std::int32_t k : {0, 1, 2, 0, 2, 3}) m_indices.push_back(base + k);
    }
    Flush(out);
}

void ParticleSystemRenderer::BakeTrails(render::Mesh& out, const ParticleSystem& ps, const View& view, bool useTransform) const {
    m_positions.clear();
    m_colors.clear();
    m_uvs.clear();
    m_indices.clear();
    const auto& trails = ps.trails;
    if (!trails.enabled) {
        Flush(out);
        return;
    }
    // Room for the longest trails of the living particles, so changing trail lengths do not
    // allocate (only a new highest particle count does).
    constexpr int POINTS = ParticleSystem::TrailModule::MAX_POINTS + 1;
    const int most = ps.particleCount();
    ReserveScratch(out, most * POINTS * 2, most * (POINTS - 1) * 6);
    const bool toWorld = useTransform && !ps.worldSpace();
    const engine::Matrix4x4 place = localToWorldMatrix();
    Vector3 forward = view.forward;
    if (!ps.worldSpace() && !useTransform) forward = Inverse(node().rotation()) * forward;
    const auto particles = ps.particles();
    constexpr int MAX = ParticleSystem::TrailModule::MAX_POINTS + 1;
    Vector3 points[MAX];
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const Particle& p = particles[i];
        // The particle itself, then its recorded points (newest first, the particle's own
        // position skipped when it was just recorded).
        int count = 0;
        points[count++] = p.position;
        for (const auto& tp : ps.TrailPoints(static_cast<int>(i)))
            if (count < MAX && !(tp.position == p.position)) points[count++] = tp.position;
        // A ribbon needs two points. Skipping shorter trails also keeps `count - 1` below from
        // being zero.
        if (count < 2) continue;
        const float size = trails.sizeAffectsWidth ? ps.CurrentSize(p) : 1.0f;
        const engine::Color pc = trails.inheritParticleColor ? ps.CurrentColor(p) : engine::Color{};
        const auto base = static_cast<std::int32_t>(m_positions.size());
        for (int j = 0; j < count; ++j) {
            const float t = static_cast<float>(j) / static_cast<float>(count - 1);
            // Runs from the next older neighbour to the next newer one. At either end the index is
            // clamped to the point itself, so the tangent covers a single segment.
            const Vector3 tangent = points[std::max(j - 1, 0)] - points[std::min(j + 1, count - 1)];
            // Perpendicular to both the trail and the view direction, so the ribbon turns its flat
            // side to the camera. A trail running straight along the view has no such direction
            // and uses the y axis.
            const Vector3 side = Normalized(Cross(tangent, forward), {0, 1, 0}) *
                                 (trails.widthOverTrail.Evaluate(t) * size * 0.5f);
            const Vector3 a = points[j] + side, b = points[j] - side;
            m_positions.push_back(toWorld ? place.MultiplyPoint3x4(a) : a);
            m_positions.push_back(toWorld ? place.MultiplyPoint3x4(b) : b);
            const engine::Color k = trails.colorOverTrail.Evaluate(t);
            const engine::Color32 c = engine::Color32::FromColor({pc.r * k.r, pc.g * k.g, pc.b * k.b, pc.a * k.a});
            m_colors.push_back(c);
            m_colors.push_back(c);
            m_uvs.push_back({t, 0, 0, 0});
            m_uvs.push_back({t, 1, 0, 0});
            if (j == 0) continue;
            // Each point after the first closes a segment with the pair of vertices before it. For
            // j = 1 and base 0 the triangles are 0, 1, 3 and 0, 3, 2.
            const std::int32_t q = base + 2 * (j - 1);
            for (std::int32_t k2 : {q, q + 1, q + 3, q, q + 3, q + 2}) m_indices.push_back(k2);
        }
    }
    Flush(out);
}

bool ParticleSystemRenderer::BakeMesh(render::Mesh& out, const render::Camera& camera, bool useTransform) const {
    const ParticleSystem* ps = System(true);
    if (!ps) {
        out.Clear();
        return false;
    }
    Bake(out, *ps, ViewOf(camera.projectionMatrix() * camera.worldToCameraMatrix()), useTransform);
    return true;
}

// True means that a system was found, not that there is geometry: with trails disabled the mesh
// comes back empty.
bool ParticleSystemRenderer::BakeTrailsMesh(render::Mesh& out, const render::Camera& camera, bool useTransform) const {
    const ParticleSystem* ps = System(true);
    if (!ps) {
        out.Clear();
        return false;
    }
    BakeTrails(out, *ps, ViewOf(camera.projectionMatrix() * camera.worldToCameraMatrix()), useTransform);
    return true;
}

void ParticleSystemRenderer::CollectDraws(render::DrawList& list) const {
    const ParticleSystem* ps = System(false);
    if (!ps || ps->particleCount() == 0) return;
    const View view = ViewOf(list.viewProjection);
    // Matches the space Bake writes without useTransform: world vertices need no placement, local
    // ones get the node's matrix.
    const engine::Matrix4x4 place = ps->worldSpace() ? engine::Matrix4x4::Identity() : localToWorldMatrix();
    Bake(m_drawMesh, *ps, view, false);
    render::DrawCommand c;
    c.mesh = &m_drawMesh;
    c.material = sharedMaterial().get();
    c.block = block(0);
    c.localToWorld = place;
    if (m_drawMesh.triangleCount() > 0) list.Add(c);
    if (!ps->trails.enabled) return;
    BakeTrails(m_drawTrails, *ps, view, false);
    // The same command is reused for the trails, with mesh, material and block replaced and the
    // placement kept.
    c.mesh = &m_drawTrails;
    c.material = m_trailMaterial.get();
    c.block = block(1);
    if (m_drawTrails.triangleCount() > 0) list.Add(c);
}

}  // namespace fx
