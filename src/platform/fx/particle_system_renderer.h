// Draws the particle system on the same scene object: one quad per particle facing the camera
// (or a copy of `mesh` per particle), and the particles' trails as ribbons.
//
// BakeMesh and BakeTrailsMesh write what the renderer would draw for a camera into a mesh: four
// vertices per particle (corners bottom-left, bottom-right, top-right, top-left of the billboard,
// texture coordinates 0..1, the particle's colour; vertices 4i..4i+3 belong to particle i) or the
// mesh's vertices per particle; trails as two vertices per trail point (u along the trail from the
// particle, v 0 and 1 across). Vertices are in the system's simulation space (the node's local
// space for Local, world for World); with useTransform they are in world space either way. The
// target mesh is cleared first and keeps its storage, so baking every frame stops allocating.
// Main thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/vector4.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"

namespace render {
class Camera;
class Material;
}

namespace fx {

class ParticleSystem;

enum class ParticleSystemRenderMode { Billboard = 0, HorizontalBillboard = 2, VerticalBillboard = 3, Mesh = 4 };
// The vertex streams a particle shader reads (the UI adds coordinate channels for UV2..UV4).
enum class ParticleSystemVertexStream { Position = 0, Normal = 1, Tangent = 2, Color = 3, UV = 4, UV2 = 5, UV3 = 6, UV4 = 7 };

class ParticleSystemRenderer : public render::Renderer {
public:
    ParticleSystemRenderer();
    ~ParticleSystemRenderer() override;

    ParticleSystemRenderMode renderMode = ParticleSystemRenderMode::Billboard;
    std::shared_ptr<render::Mesh> mesh;  // for the Mesh mode

    const std::shared_ptr<render::Material>& trailMaterial() const { return m_trailMaterial; }
    void SetTrailMaterial(std::shared_ptr<render::Material> material) { m_trailMaterial = std::move(material); }

    const std::vector<ParticleSystemVertexStream>& activeVertexStreams() const { return m_streams; }
    void SetActiveVertexStreams(std::vector<ParticleSystemVertexStream> streams) { m_streams = std::move(streams); }

    // False (mesh left empty, a log line) without a particle system on the object.
    bool BakeMesh(render::Mesh& out, const render::Camera& camera, bool useTransform = false) const;
    bool BakeTrailsMesh(render::Mesh& out, const render::Camera& camera, bool useTransform = false) const;

    void CollectDraws(render::DrawList& list) const override;

private:
    struct View {
        engine::Vector3 right, up, forward;  // camera axes in world space
    };
    static View ViewOf(const engine::Matrix4x4& viewProjection);
    void Bake(render::Mesh& out, const ParticleSystem& ps, const View& view, bool useTransform) const;
    void BakeTrails(render::Mesh& out, const ParticleSystem& ps, const View& view, bool useTransform) const;
    void Flush(render::Mesh& out) const;
    // Room in the scratch streams and `out` for the largest bake the particle limit allows.
    void ReserveScratch(render::Mesh& out, int vertices, int indices) const;
    const ParticleSystem* System(bool logMissing) const;

    std::shared_ptr<render::Material> m_trailMaterial;
    std::vector<ParticleSystemVertexStream> m_streams{ParticleSystemVertexStream::Position, ParticleSystemVertexStream::Color,
                                                      ParticleSystemVertexStream::UV};
    // Scratch streams and the meshes drawn, reused every frame.
    mutable std::vector<engine::Vector3> m_positions;
    mutable std::vector<engine::Color32> m_colors;
    mutable std::vector<engine::Vector4> m_uvs;
    mutable std::vector<std::int32_t> m_indices;
    mutable render::Mesh m_drawMesh{"ParticleSystem"};
    mutable render::Mesh m_drawTrails{"ParticleTrails"};
};

}  // namespace fx
