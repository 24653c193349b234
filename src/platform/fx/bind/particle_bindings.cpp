// Registrations of particle systems and their renderer (see fx_bindings.h).
#include <memory>
#include <optional>
#include <vector>

#include "platform/fx/bind/fx_bindings_parts.h"
#include "platform/fx/particle_system.h"
#include "platform/fx/particle_system_renderer.h"
#include "platform/render/bind/shared_converters.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace fx {

namespace {

using engine::Color;
using engine::Vector3;

// Lua sees just the values listed here, under these strings. A new C++ enumerator stays unknown to
// scripts until it gets a line of its own, and renaming a string breaks the scripts that use it.
void BindParticleEnums(lua::Binder& b) {
    b.Enum<ParticleSystemSimulationSpace>("Engine.ParticleSystemSimulationSpace")
        .Value("Local", ParticleSystemSimulationSpace::Local)
        .Value("World", ParticleSystemSimulationSpace::World);
    b.Enum<ParticleSystemStopAction>("Engine.ParticleSystemStopAction")
        .Value("None", ParticleSystemStopAction::None)
        .Value("Disable", ParticleSystemStopAction::Disable)
        .Value("Destroy", ParticleSystemStopAction::Destroy)
        .Value("Callback", ParticleSystemStopAction::Callback);
    // The listing order has no bearing on defaults: Stop falls back to StopEmitting, although it
    // comes second here.
    b.Enum<ParticleSystemStopBehavior>("Engine.ParticleSystemStopBehavior")
        .Value("StopEmittingAndClear", ParticleSystemStopBehavior::StopEmittingAndClear)
        .Value("StopEmitting", ParticleSystemStopBehavior::StopEmitting);
    b.Enum<ParticleSystemShapeType>("Engine.ParticleSystemShapeType")
        .Value("Sphere", ParticleSystemShapeType::Sphere)
        .Value("Hemisphere", ParticleSystemShapeType::Hemisphere)
        .Value("Cone", ParticleSystemShapeType::Cone)
        .Value("Box", ParticleSystemShapeType::Box)
        .Value("Circle", ParticleSystemShapeType::Circle)
        .Value("None", ParticleSystemShapeType::None);
    b.Enum<ParticleSystemRenderMode>("Engine.ParticleSystemRenderMode")
        .Value("Billboard", ParticleSystemRenderMode::Billboard)
        .Value("HorizontalBillboard", ParticleSystemRenderMode::HorizontalBillboard)
        .Value("VerticalBillboard", ParticleSystemRenderMode::VerticalBillboard)
        .Value("Mesh", ParticleSystemRenderMode::Mesh);
}

}  // namespace

// The system's modules are flattened for scripts. There is no main, emission, shape or trails
// object in Lua; a property such as duration, emissionRate, shapeRadius or trailsEnabled reads and
// writes one field of the matching module directly. A new module field becomes reachable only
// through a property added here.
void BindParticles(lua::Binder& b) {
    // The enumerations come first because Stop, the properties and the renderer's renderMode below
    // exchange their values.
    BindParticleEnums(b);
    // A value type: the particles a script receives from GetParticles are copies, and writing to
    // their fields does not move or recolour anything in the running system.
    b.Class<Particle>("Engine.Particle")
        .ValueType()
        .Field("position", &Particle::position)
        .Field("velocity", &Particle::velocity)
        .Field("startLifetime", &Particle::startLifetime)
        .Field("remainingLifetime", &Particle::remainingLifetime)
        .Field("startSize", &Particle::startSize)
        .Field("startColor", &Particle::startColor)
        .Field("size", &Particle::size)
        .Field("color", &Particle::color);

    auto ps = b.Class<ParticleSystem>("Engine.ParticleSystem");
    // The start values are curves in C++ but plain numbers as properties. Writing ps.startLifetime
    // = 2 replaces the whole curve with a constant. SetStartLifetime(1, 3) installs a range, and
    // reading the property afterwards gives the one number constant() returns, not the pair. So
    // reading a value and writing it back turns a range into a constant. The same holds for
    // startSpeed and startSize. gravityModifier and emissionRate also read through constant(), but
    // have no range setter. Play, Pause and Clear include the children unless told otherwise.
    ps.Base<engine::Behaviour>()
        .Method("Play", [](ParticleSystem& p, std::optional<bool> children) { p.Play(children.value_or(true)); })
        .Method("Pause", [](ParticleSystem& p, std::optional<bool> children) { p.Pause(children.value_or(true)); })
        .Method("Stop", [](ParticleSystem& p, std::optional<bool> children, std::optional<ParticleSystemStopBehavior> how) {
            // Stop() becomes Stop(true, StopEmitting), so live particles are not cleared unless
            // the script asks for StopEmittingAndClear.
            p.Stop(children.value_or(true), how.value_or(ParticleSystemStopBehavior::StopEmitting));
        })
        .Params({"withChildren", "stopBehavior"})
        .Method("Clear", [](ParticleSystem& p, std::optional<bool> children) { p.Clear(children.value_or(true)); })
        .Method("Simulate", [](ParticleSystem& p, float t, std::optional<bool> children, std::optional<bool> restart) {
            // Both flags default to true, so Simulate(0.5) becomes Simulate(0.5, true, true). A
            // script that advances a system in small steps has to pass false for restart, or each
            // step begins again from the start.
            p.Simulate(t, children.value_or(true), restart.value_or(true));
        })
        .Params({"t", "withChildren", "restart"})
        .Method("Emit", &ParticleSystem::Emit)
        .Method("IsAlive", [](const ParticleSystem& p) { return p.IsAlive(); })
        .Method("GetParticles", [](const ParticleSystem& p) {
            // The vector gets its full size before the call, because GetParticles fills existing
            // elements and this code does not grow the vector afterwards. With no particles it is
            // empty, and the script gets an empty list.
            std::vector<Particle> out(static_cast<std::size_t>(p.particleCount()));
            p.GetParticles(out);
            return out;
        })
        .Method("AddBurst", [](ParticleSystem& p, float time, float count, std::optional<int> cycles, std::optional<float> interval) {
            // The braces fill the burst by position, so this line depends on the order of the
            // struct's fields. AddBurst(0.5, 30) appends {0.5, 30, 1, 0.01, 1}; the last value is
            // fixed and scripts cannot change it. Bursts accumulate, even identical ones, and
            // ClearBursts is the only binding that removes them, all at once.
            p.emission.bursts.push_back({time, count, cycles.value_or(1), interval.value_or(0.01f), 1});
        })
        .Params({"time", "count", "cycles", "interval"})
        .Method("ClearBursts", [](ParticleSystem& p) { p.emission.bursts.clear(); })
        .Method("SetStopCallback", [](ParticleSystem& p, std::function<void()> fn) { p.onStopped = std::move(fn); })
        .Params({"callback"})
        .Method("SetStartLifetime", [](ParticleSystem& p, float lo, float hi) { p.main.startLifetime = MinMaxCurve(lo, hi); })
        .Method("SetStartSpeed", [](ParticleSystem& p, float lo, float hi) { p.main.startSpeed = MinMaxCurve(lo, hi); })
        .Method("SetStartSize", [](ParticleSystem& p, float lo, float hi) { p.main.startSize = MinMaxCurve(lo, hi); })
        .Property("duration", [](const ParticleSystem& p) { return p.main.duration; }, [](ParticleSystem& p, float v) { p.main.duration = v; })
        .Property("loop", [](const ParticleSystem& p) { return p.main.loop; }, [](ParticleSystem& p, bool v) { p.main.loop = v; })
        .Property("startLifetime", [](const ParticleSystem& p) { return p.main.startLifetime.constant(); },
                  [](ParticleSystem& p, float v) { p.main.startLifetime = v; })
        .Property("startSpeed", [](const ParticleSystem& p) { return p.main.startSpeed.constant(); },
                  [](ParticleSystem& p, float v) { p.main.startSpeed = v; })
        .Property("startSize", [](const ParticleSystem& p) { return p.main.startSize.constant(); },
                  [](ParticleSystem& p, float v) { p.main.startSize = v; })
        .Property("startColor", [](const ParticleSystem& p) { return p.main.startColor.color(); },
                  [](ParticleSystem& p, const Color& c) { p.main.startColor = c; })
        .Property("gravityModifier", [](const ParticleSystem& p) { return p.main.gravityModifier.constant(); },
                  [](ParticleSystem& p, float v) { p.main.gravityModifier = v; })
        .Property("maxParticles", [](const ParticleSystem& p) { return p.main.maxParticles; },
                  [](ParticleSystem& p, int v) { p.main.maxParticles = v; })
        .Property("simulationSpace", [](const ParticleSystem& p) { return p.main.simulationSpace; },
                  [](ParticleSystem& p, ParticleSystemSimulationSpace v) { p.main.simulationSpace = v; })
        .Property("stopAction", [](const ParticleSystem& p) { return p.main.stopAction; },
                  [](ParticleSystem& p, ParticleSystemStopAction v) { p.main.stopAction = v; })
        .Property("playOnAwake", [](const ParticleSystem& p) { return p.main.playOnAwake; },
                  [](ParticleSystem& p, bool v) { p.main.playOnAwake = v; })
        .Property("emissionEnabled", [](const ParticleSystem& p) { return p.emission.enabled; },
                  [](ParticleSystem& p, bool v) { p.emission.enabled = v; })
        .Property("emissionRate", [](const ParticleSystem& p) { return p.emission.rateOverTime.constant(); },
                  [](ParticleSystem& p, float v) { p.emission.rateOverTime = v; })
        .Property("shapeType", [](const ParticleSystem& p) { return p.shape.shapeType; },
                  [](ParticleSystem& p, ParticleSystemShapeType v) { p.shape.shapeType = v; })
        .Property("shapeRadius", [](const ParticleSystem& p) { return p.shape.radius; }, [](ParticleSystem& p, float v) { p.shape.radius = v; })
        .Property("shapeAngle", [](const ParticleSystem& p) { return p.shape.angle; }, [](ParticleSystem& p, float v) { p.shape.angle = v; })
        .Property("shapeScale", [](const ParticleSystem& p) { return p.shape.scale; }, [](ParticleSystem& p, const Vector3& v) { p.shape.scale = v; })
        .Property("trailsEnabled", [](const ParticleSystem& p) { return p.trails.enabled; }, [](ParticleSystem& p, bool v) { p.trails.enabled = v; })
        .Field("useAutoRandomSeed", &ParticleSystem::useAutoRandomSeed)
        .Field("randomSeed", &ParticleSystem::randomSeed)
        .Property("particleCount", &ParticleSystem::particleCount)
        .Property("isPlaying", &ParticleSystem::isPlaying)
        .Property("isPaused", &ParticleSystem::isPaused)
        .Property("isStopped", &ParticleSystem::isStopped)
        .Property("isEmitting", &ParticleSystem::isEmitting)
        .Property("time", &ParticleSystem::time);
    // The builder was kept in a named variable so that it can be passed on here, where the
    // component class is deduced from it.
    lua::ComponentAccess(ps);

    auto renderer = b.Class<ParticleSystemRenderer>("Engine.ParticleSystemRenderer");
    // trailMaterial goes through SetTrailMaterial, while renderMode is written as a plain field.
    // The two bake methods write into a mesh the script supplies instead of returning a new one,
    // so a script can reuse one mesh for repeated bakes.
    renderer.Base<render::Renderer>()
        .Field("renderMode", &ParticleSystemRenderer::renderMode)
        .Property("trailMaterial", &ParticleSystemRenderer::trailMaterial,
                  [](ParticleSystemRenderer& r, std::shared_ptr<render::Material> m) { r.SetTrailMaterial(std::move(m)); })
        .Method("BakeMesh", [](const ParticleSystemRenderer& r, std::shared_ptr<render::Mesh> mesh, render::Camera* camera,
                               std::optional<bool> useTransform) {
            // Both pointers are dereferenced just below, so a null one has to stop here. The
            // exception reports it to the script as an argument error, and the same message covers
            // either argument.
            if (!mesh || !camera) throw lua::detail::ArgError(2, "a mesh and a camera expected");
            // useTransform defaults to false. The mesh parameter is a shared_ptr held by value,
            // which keeps the mesh alive until the bake returns.
            return r.BakeMesh(*mesh, *camera, useTransform.value_or(false));
        })
        .Params({"mesh", "camera", "useTransform"})
        .Method("BakeTrailsMesh", [](const ParticleSystemRenderer& r, std::shared_ptr<render::Mesh> mesh, render::Camera* camera,
                                     std::optional<bool> useTransform) {
            // The same check as in BakeMesh, repeated because each binding dereferences its own
            // arguments. A change to the accepted arguments or defaults belongs in both.
            if (!mesh || !camera) throw lua::detail::ArgError(2, "a mesh and a camera expected");
            return r.BakeTrailsMesh(*mesh, *camera, useTransform.value_or(false));
        })
        .Params({"mesh", "camera", "useTransform"});
    lua::ComponentAccess(renderer);
}

}  // namespace fx
