// The particle renderer: the baked billboards and trail ribbons, and golden pictures of a burst
// and of trails drawn by a camera through the software rasteriser.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fx_golden.h"
#include "platform/engine/gradient.h"
#include "platform/engine/scene_object.h"
#include "platform/fx/particle_system.h"
#include "platform/fx/particle_system_renderer.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/render_texture.h"
#include "support/engine_fixture.h"

namespace {

using fx::ParticleSystem;
using fx::ParticleSystemRenderer;

// The members target and renderer belong to the latest MakeCamera and MakeSystem call, so a test
// that makes a second pair must finish with the first. The renderer pointer does not own: the
// component lives as long as its scene object.
class ParticleRendererTest : public testsupport::EngineTest {
protected:
    render::Camera* MakeCamera(int size = 64) {
        engine::SceneObject* o = engine::SceneObject::Create("Camera");
        o->node().SetPosition({0, 0, -10});
        auto* camera = o->AddComponent<render::Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 2.5f;
        camera->backgroundColor = {0.08f, 0.08f, 0.12f, 1};
        // A square target, kept in the fixture so that the golden tests can read its pixels after
        // Render.
        target = render::RenderTexture::Create(size, size);
        camera->SetTargetTexture(target);
        return camera;
    }
    // With a rate of 0, particles come just from the bursts a test adds, and the fixed seed makes
    // their values repeat from run to run. Nothing plays until the test calls Simulate.
    ParticleSystem* MakeSystem(const char* name, std::uint32_t seed) {
        engine::SceneObject* o = engine::SceneObject::Create(name);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->useAutoRandomSeed = false;
        ps->randomSeed = seed;
        ps->emission.rateOverTime = 0;
        renderer = o->AddComponent<ParticleSystemRenderer>();
        renderer->SetSharedMaterial(std::make_shared<render::Material>("Sprites/Default"));
        return ps;
    }
    std::shared_ptr<render::RenderTexture> target;
    ParticleSystemRenderer* renderer = nullptr;
};

TEST_F(ParticleRendererTest, BakedBillboardsAreFourCornersAroundEachParticleFacingTheCamera) {
    render::Camera* camera = MakeCamera();
    ParticleSystem* ps = MakeSystem("Sparks", 11);
    ps->main.startSize = fx::MinMaxCurve(0.2f, 0.6f);
    // Each particle gets its own mix of red and green, so a colour baked to the wrong particle
    // would show.
    ps->main.startColor = fx::MinMaxGradient(engine::Color{1, 0, 0, 1}, engine::Color{0, 1, 0, 1});
    ps->shape.shapeType = fx::ParticleSystemShapeType::Sphere;
    ps->emission.bursts = {fx::ParticleBurst{.time = 0, .count = 5}};
    ps->node().SetPosition({1, 2, 0});
    ps->Simulate(0.3f);
    ASSERT_EQ(ps->particleCount(), 5);

    render::Mesh mesh;
    ASSERT_TRUE(renderer->BakeMesh(mesh, *camera));
    // 5 particles with 4 corners each give 20 vertices; two triangles each, of 3 indices, give 30
    // indices.
    ASSERT_EQ(mesh.vertexCount(), 20);
    ASSERT_EQ(mesh.GetTriangles(0).size(), 30u);
    std::vector<fx::Particle> particles(5);
    ps->GetParticles(particles);
    for (int i = 0; i < 5; ++i) {
        const auto& v = mesh.vertices();
        // The corners go round from bottom left to bottom right to top right, so vertices 0 and 2
        // of a particle are opposite and their midpoint is its centre.
        const engine::Vector3 bl = v[4 * i], br = v[4 * i + 1], tr = v[4 * i + 2];
        const engine::Vector3 centre = (bl + tr) * 0.5f;
        EXPECT_NEAR(centre.x, particles[i].position.x, 1e-5);
        EXPECT_NEAR(centre.y, particles[i].position.y, 1e-5);
        // Facing a camera that looks along +z: edges along x and y, as long as the size.
        EXPECT_NEAR(br.x - bl.x, particles[i].size, 1e-5);
        EXPECT_NEAR(tr.y - br.y, particles[i].size, 1e-5);
        EXPECT_NEAR(br.z - bl.z, 0, 1e-6);
        EXPECT_EQ(mesh.colors()[4 * i], engine::Color32::FromColor(particles[i].color));
        // Vertex 2 is the top right corner, so it carries the far corner of the texture, (1, 1).
        EXPECT_EQ(mesh.uv(0)[4 * i + 2], (engine::Vector4{1, 1, 0, 0}));
    }
    // With the transform, the node's place is added (local simulation).
    render::Mesh world;
    renderer->BakeMesh(world, *camera, true);
    // The node is at (1, 2, 0), so the same vertex moves by 1 in x and 2 in y compared with the
    // bake without the transform.
    EXPECT_NEAR(world.vertices()[0].x, mesh.vertices()[0].x + 1, 1e-5);
    EXPECT_NEAR(world.vertices()[0].y, mesh.vertices()[0].y + 2, 1e-5);
    // Baking again into the same mesh replaces what was there.
    ps->Clear();
    renderer->BakeMesh(mesh, *camera);
    EXPECT_EQ(mesh.vertexCount(), 0);
}

TEST_F(ParticleRendererTest, MeshParticlesCopyTheMeshScaledByTheirSize) {
    render::Camera* camera = MakeCamera();
    ParticleSystem* ps = MakeSystem("Shards", 2);
    ps->main.startSize = 2;
    // Without speed the two particles stay where they were born, which leaves size as the thing
    // under test.
    ps->main.startSpeed = 0;
    ps->emission.bursts = {fx::ParticleBurst{.time = 0, .count = 2}};
    auto shard = std::make_shared<render::Mesh>("shard");
    const engine::Vector3 v[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::int32_t tri[] = {0, 1, 2};
    shard->SetVertices(v);
    shard->SetTriangles(tri);
    renderer->renderMode = fx::ParticleSystemRenderMode::Mesh;
    renderer->mesh = shard;
    ps->Simulate(0.1f);
    render::Mesh mesh;
    ASSERT_TRUE(renderer->BakeMesh(mesh, *camera));
    // 2 particles times the 3 vertices of the shard.
    ASSERT_EQ(mesh.vertexCount(), 6);
    const auto t = mesh.GetTriangles(0);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[3], 3);  // the second copy's indices follow the first's vertices
    const engine::Vector3 p1 = ps->particles()[1].position;
    // Vertices 3 to 5 are the second copy. Vertex 4 comes from (1, 0, 0) and vertex 5 from (0, 1,
    // 0), so at size 2 they lie 2 units from the particle, along x and along y.
    EXPECT_NEAR(mesh.vertices()[4].x, p1.x + 2, 1e-5);
    EXPECT_NEAR(mesh.vertices()[5].y, p1.y + 2, 1e-5);
}

TEST_F(ParticleRendererTest, TrailsBakeAsRibbonsFromTheParticleBack) {
    render::Camera* camera = MakeCamera();
    ParticleSystem* ps = MakeSystem("Comet", 3);
    ps->main.startSpeed = 2;
    ps->main.startSize = 0.5f;
    ps->shape.shapeType = fx::ParticleSystemShapeType::None;
    ps->node().SetLocalEulerAngles({0, 90, 0});  // +z of the shape points along +x
    // In world space the trail points stay where the particle passed, so the ribbon can be
    // compared with the particle's path.
    ps->main.simulationSpace = fx::ParticleSystemSimulationSpace::World;
    ps->emission.bursts = {fx::ParticleBurst{.time = 0, .count = 1}};
    ps->trails.enabled = true;
    // At speed 2 over half a second the particle covers up to 1 unit, so points at least 0.1 apart
    // leave room for the four or more expected below.
    ps->trails.minVertexDistance = 0.1f;
    ps->trails.lifetime = 1;
    ps->Simulate(0.5f);
    ASSERT_EQ(ps->particleCount(), 1);
    const auto points = ps->TrailPoints(0);
    ASSERT_GE(points.size(), 4u);
    render::Mesh mesh;
    ASSERT_TRUE(renderer->BakeTrailsMesh(mesh, *camera));
    // The ribbon has two vertices for each point along it, one on either side.
    const int pairs = mesh.vertexCount() / 2;
    ASSERT_GE(pairs, 4);
    // Neighbouring pairs are joined by two triangles, so n pairs have n - 1 pieces of 6 indices: 4
    // pairs would give 18.
    EXPECT_EQ(mesh.GetTriangles(0).size(), static_cast<std::size_t>(6 * (pairs - 1)));
    const auto& v = mesh.vertices();
    // The ribbon starts at the particle, runs back along -x, and is as wide as the particle.
    const engine::Vector3 head = (v[0] + v[1]) * 0.5f;
    EXPECT_NEAR(head.x, ps->particles()[0].position.x, 1e-4);
    // The first pair is the two edges of the ribbon at the head, so their distance is its width,
    // equal here to the start size of 0.5.
    EXPECT_NEAR((v[0] - v[1]).Magnitude(), 0.5f, 1e-4);
    EXPECT_LT(v[2 * (pairs - 1)].x, head.x - 0.5f);
    // The first texture coordinate runs along the ribbon, from 0 at the particle to 1 at the tail,
    // whatever the number of points.
    EXPECT_NEAR(mesh.uv(0)[0].x, 0, 1e-6);
    EXPECT_NEAR(mesh.uv(0)[2 * (pairs - 1)].x, 1, 1e-6);
    // Without trails the trail mesh is empty; without a particle system baking fails.
    ps->trails.enabled = false;
    renderer->BakeTrailsMesh(mesh, *camera);
    EXPECT_EQ(mesh.vertexCount(), 0);
    engine::SceneObject* bare = engine::SceneObject::Create("Bare");
    auto* lonely = bare->AddComponent<ParticleSystemRenderer>();
    // An object with a renderer but no ParticleSystem must get false and a logged error, not an
    // empty mesh reported as a success.
    EXPECT_FALSE(lonely->BakeMesh(mesh, *camera));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "has no particle system"));
}

TEST_F(ParticleRendererTest, GoldenBurstAndTrails) {
    {
        render::Camera* camera = MakeCamera();
        ParticleSystem* ps = MakeSystem("Burst", 42);
        ps->main.startLifetime = 3;
        ps->main.startSpeed = fx::MinMaxCurve(1.2f, 2.0f);
        ps->main.startSize = fx::MinMaxCurve(0.25f, 0.5f);
        // The second colour has an alpha of 0.8, so the picture also depends on how overlapping
        // particles blend.
        ps->main.startColor = fx::MinMaxGradient(engine::Color{1, 0.5f, 0.1f, 1}, engine::Color{1, 0.9f, 0.2f, 0.8f});
        ps->shape.shapeType = fx::ParticleSystemShapeType::Circle;
        ps->shape.radius = 0.2f;
        ps->emission.bursts = {fx::ParticleBurst{.time = 0, .count = 16}};
        // The fastest particles move 2.0 * 0.6 = 1.2 units from a circle of radius 0.2, so their
        // centres stay within 1.4 of the middle, below the orthographic size of 2.5.
        ps->Simulate(0.6f);
        camera->Render();
        EXPECT_EQ(fxtest::MatchGolden("particle_burst", target->width(), target->height(), target->ReadPixels()), "");
        // The burst and its camera are removed at once, since no frame runs before the next
        // picture; otherwise the second camera could draw the burst too.
        engine::DestroyImmediate(&ps->sceneObject());
        engine::DestroyImmediate(&camera->sceneObject());
    }
    render::Camera* camera = MakeCamera();
    ParticleSystem* ps = MakeSystem("Trails", 7);
    ps->main.startLifetime = 3;
    ps->main.startSpeed = 2.5f;
    ps->main.startSize = 0.2f;
    ps->main.gravityModifier = 0.4f;
    // World space keeps the trail where the particles flew, and gravity bends those paths, so the
    // picture shows curved ribbons.
    ps->main.simulationSpace = fx::ParticleSystemSimulationSpace::World;
    ps->main.startColor = fx::MinMaxGradient(engine::Color{0.3f, 0.8f, 1, 1}, engine::Color{0.9f, 0.4f, 1, 1});
    ps->shape.shapeType = fx::ParticleSystemShapeType::Circle;
    ps->shape.radius = 0.1f;
    ps->emission.bursts = {fx::ParticleBurst{.time = 0, .count = 6}};
    ps->trails.enabled = true;
    ps->trails.minVertexDistance = 0.08f;
    ps->trails.lifetime = 1;
    // The width factor falls from 1 at the particle to 0.2 at the tail: with a start size of 0.2,
    // from 0.2 down to 0.04.
    ps->trails.widthOverTrail = fx::MinMaxCurve::FromCurve(engine::AnimationCurve::Linear(0, 1, 1, 0.2f));
    engine::Gradient fade;
    const engine::GradientColorKey colors[] = {{{1, 1, 1, 1}, 0}, {{1, 1, 1, 1}, 1}};
    // Keys are written as value, then time: alpha is 1 at the head and 0 at the tail. The colour
    // keys stay white, so the fade changes just the alpha.
    const engine::GradientAlphaKey alphas[] = {{1, 0}, {0, 1}};
    fade.SetKeys(colors, alphas);
    ps->trails.colorOverTrail = fx::MinMaxGradient::FromGradient(fade);
    // Trails are drawn with a material of their own, apart from the one MakeSystem sets for the
    // billboards.
    renderer->SetTrailMaterial(std::make_shared<render::Material>("Sprites/Default"));
    ps->Simulate(0.7f);
    camera->Render();
    EXPECT_EQ(fxtest::MatchGolden("particle_trails", target->width(), target->height(), target->ReadPixels()), "");
}

}  // namespace
