// Cost of the particle systems.
//
// 1. 10,000 living particles (a looping system at its particle limit, sphere shape, colour and
//    size over lifetime) simulated by the engine's frame and baked into a mesh through a camera
//    every frame: time per frame, and heap allocations in steady frames (goal: 0, every thread).
// 2. The same with trails on (up to 16 points per particle), baked as ribbons as well.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "platform/engine/engine.h"
#include "platform/engine/gradient.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/fx/particle_system.h"
#include "platform/fx/particle_system_renderer.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"

namespace {

constexpr int PARTICLES = 10000;
constexpr int FRAMES = 100;
constexpr float DT = 1.0f / 60;

bool Run(bool trails) {
    engine::Engine e;
    engine::SceneObject* eye = engine::SceneObject::Create("Eye");
    eye->node().SetPosition({0, 0, -20});
    auto* camera = eye->AddComponent<render::Camera>();
    camera->SetEnabled(false);  // baked by hand below, not drawn
    engine::SceneObject* o = engine::SceneObject::Create("Fountain");
    auto* ps = o->AddComponent<fx::ParticleSystem>();
    auto* renderer = o->AddComponent<fx::ParticleSystemRenderer>();
    renderer->SetEnabled(false);
    ps->main.maxParticles = PARTICLES;
    ps->main.startLifetime = 3;
    ps->main.startSpeed = fx::MinMaxCurve(1, 4);
    ps->main.startSize = fx::MinMaxCurve(0.1f, 0.3f);
    ps->main.gravityModifier = 0.2f;
    ps->emission.rateOverTime = 6000;
    ps->shape.shapeType = fx::ParticleSystemShapeType::Sphere;
    ps->colorOverLifetime.enabled = true;
    engine::Gradient fade;
    const engine::GradientColorKey colors[] = {{{1, 0.8f, 0.2f, 1}, 0}, {{1, 0.1f, 0, 1}, 1}};
    const engine::GradientAlphaKey alphas[] = {{1, 0}, {0, 1}};
    fade.SetKeys(colors, alphas);
    ps->colorOverLifetime.color = fx::MinMaxGradient::FromGradient(fade);
    ps->sizeOverLifetime.enabled = true;
    ps->sizeOverLifetime.size = fx::MinMaxCurve::FromCurve(engine::AnimationCurve::Linear(0, 1, 1, 0.2f));
    ps->trails.enabled = trails;
    ps->trails.minVertexDistance = 0.05f;
    render::Mesh mesh, trailMesh;
    const auto frame = [&] {
        e.RunFrame(DT);
        renderer->BakeMesh(mesh, *camera);
        if (trails) renderer->BakeTrailsMesh(trailMesh, *camera);
    };
    for (int i = 0; i < 240 && ps->particleCount() < PARTICLES; ++i) frame();
    for (int i = 0; i < 30; ++i) frame();  // settle: trails filled, scratch at full size
    const int alive = ps->particleCount();
    const auto before = AllocationCounter::Total();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < FRAMES; ++i) frame();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / FRAMES;
    const auto allocations = AllocationCounter::Total() - before;
    std::printf("%s: %d particles simulated and baked (%d vertices%s): %.2f ms per frame; %llu heap allocations over %d frames (goal 0)\n",
                trails ? "with trails" : "billboards", alive, mesh.vertexCount(),
                trails ? (", " + std::to_string(trailMesh.vertexCount()) + " trail vertices").c_str() : "", ms,
                static_cast<unsigned long long>(allocations), FRAMES);
    return alive == PARTICLES && allocations == 0;
}

}  // namespace

int main() {
    engine::Log::SetFilter(engine::LogType::Warning);
    const bool ok = Run(false) & Run(true);
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
