// A particle system: a component that emits, moves and ages particles on the engine clock.
//
// Modules are plain fields (`main`, `emission`, `shape`, ...); change them at any time. A playing
// system advances in its Update by the frame time (unscaled with main.useUnscaledTime). One step
// of dt, in this order:
//   1. every particle ages by dt; the dead are removed (the others keep their order); the rest
//      move by their velocity (start velocity + velocity over lifetime + gravity) times dt, and
//      their trails record the new position;
//   2. the system's time advances by dt; bursts whose time falls in [old, new) fire and the rate
//      accumulates; new particles are born at age 0 where the shape puts them (not moved in the
//      step of their birth); at most main.maxParticles are alive, further births are dropped;
//   3. a non-looping system past its duration stops emitting; a system that stopped emitting and
//      has no particles left is stopped: its stop action runs (Callback calls `onStopped`).
//
// Random numbers come from one generator per system (particle_random.h), reset to the seed on
// every Play from stopped, on Simulate with restart, and on Clear of a stopped system; the rewind
// draws one value for the start delay. Each birth draws exactly eight values, in order: start
// lifetime, start speed, start size, start colour, three for the shape, then a raw 32-bit value
// as the particle's own seed. Bursts draw one value for their count (and a second when their
// probability is below 1). With a fixed seed (useAutoRandomSeed = false) every run repeats.
//
// Shapes (local space of the node, axis +z): Sphere (random direction from u, v; distance
// radius * (1 - thickness + thickness * cbrt(w))), Hemisphere (the same with z >= 0), Cone
// (a point on the base disc at radius * sqrt(u), angle 2*pi*v, leaving at angle * that fraction
// of the radius away from the axis), Box (a point in the box, direction +z), Circle (a point on
// the disc in the xy plane, direction outwards), None (the origin, direction +z).
// World simulation space keeps particles where they were born when the node moves; Local moves
// them with it. Positions are in the simulation space. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/fx/min_max.h"
#include "platform/fx/particle_random.h"

namespace fx {

enum class ParticleSystemSimulationSpace { Local = 0, World = 1 };
enum class ParticleSystemScalingMode { Hierarchy = 0, Local = 1, Shape = 2 };
enum class ParticleSystemStopAction { None = 0, Disable = 1, Destroy = 2, Callback = 3 };
enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };
enum class ParticleSystemShapeType { Sphere = 0, Hemisphere = 1, Cone = 4, Box = 5, Circle = 10, None = -1 };

struct Particle {
    engine::Vector3 position, velocity;
    float startLifetime = 1, remainingLifetime = 1;
    float startSize = 1;
    engine::Color startColor{1, 1, 1, 1};
    std::uint32_t randomSeed = 0;
    // Filled on read-back from the modules: size and colour at the particle's age.
    float size = 1;
    engine::Color color{1, 1, 1, 1};
    float age() const { return startLifetime - remainingLifetime; }
    float normalizedAge() const { return startLifetime > 0 ? age() / startLifetime : 1; }
};

struct ParticleBurst {
    float time = 0;
    MinMaxCurve count = 30;
    int cycleCount = 1;         // 0: every repeatInterval for as long as the system emits
    float repeatInterval = 0.01f;
    float probability = 1;
};

class ParticleSystem : public engine::Behaviour {
public:
    ParticleSystem();
    ~ParticleSystem() override;

    struct MainModule {
        float duration = 5;
        bool loop = true;
        MinMaxCurve startDelay = 0;
        MinMaxCurve startLifetime = 5;
        MinMaxCurve startSpeed = 5;
        MinMaxCurve startSize = 1;
        MinMaxGradient startColor;
        MinMaxCurve gravityModifier = 0;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
        ParticleSystemScalingMode scalingMode = ParticleSystemScalingMode::Local;
        float simulationSpeed = 1;
        bool useUnscaledTime = false;
        bool playOnAwake = true;
        int maxParticles = 1000;
        ParticleSystemStopAction stopAction = ParticleSystemStopAction::None;
    } main;

    struct EmissionModule {
        bool enabled = true;
        MinMaxCurve rateOverTime = 10;  // particles per second (a random mode uses the middle)
        std::vector<ParticleBurst> bursts;
    } emission;

    struct ShapeModule {
        bool enabled = true;
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float radius = 1;
        float radiusThickness = 1;  // 0: from the surface, 1: from the whole volume
        float angle = 25;           // cone, degrees
        engine::Vector3 scale = engine::Vector3::One();  // box
        engine::Vector3 position;   // offset of the shape
    } shape;

    struct ColorOverLifetimeModule {
        bool enabled = false;
        MinMaxGradient color;
    } colorOverLifetime;

    struct SizeOverLifetimeModule {
        bool enabled = false;
        MinMaxCurve size = 1;
    } sizeOverLifetime;

    struct VelocityOverLifetimeModule {
        bool enabled = false;
        MinMaxCurve x = 0, y = 0, z = 0;  // over the particle's normalised age
        ParticleSystemSimulationSpace space = ParticleSystemSimulationSpace::Local;
    } velocityOverLifetime;

    struct TrailModule {
        static constexpr int MAX_POINTS = 16;
        bool enabled = false;
        float lifetime = 0.5f;          // share of the particle's lifetime a trail point lasts
        float minVertexDistance = 0.2f;
        MinMaxCurve widthOverTrail = 1; // over the trail, 0 at the particle, 1 at the tail
        MinMaxGradient colorOverTrail;
        bool inheritParticleColor = true;
        bool sizeAffectsWidth = true;
        bool dieWithParticles = true;
    } trails;

    bool useAutoRandomSeed = true;
    std::uint32_t randomSeed = 0;

    // Called once when the system stops with stop action Callback (see the steps above).
    std::function<void()> onStopped;

    // Play from stopped rewinds, reseeds and plays; from paused resumes. Stop with StopEmitting
    // lets the living particles finish; StopEmittingAndClear removes them and stops at once.
    void Play(bool withChildren = true);
    void Pause(bool withChildren = true);
    void Stop(bool withChildren = true, ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    // Removes every particle (a stopped system also rewinds its generator).
    void Clear(bool withChildren = true);
    // Advances by t seconds in steps of at most SIMULATE_STEP (restart: rewinds and reseeds first)
    // and leaves the system paused. A time that is not a finite number >= 0 is logged and ignored.
    static constexpr float SIMULATE_STEP = 0.02f;
    void Simulate(float t, bool withChildren = true, bool restart = true);
    // Emits `count` particles now (also when stopped; not beyond max particles).
    void Emit(int count);

    bool isPlaying() const { return m_state == State::Playing; }
    bool isPaused() const { return m_state == State::Paused; }
    bool isStopped() const { return m_state == State::Stopped; }
    bool isEmitting() const { return m_state != State::Stopped && m_emitting; }
    // Particles alive or still emitting (with children).
    bool IsAlive(bool withChildren = true) const;
    int particleCount() const { return static_cast<int>(m_particles.size()); }
    float time() const { return m_time; }

    // Copies the particles (size and colour at their age filled in) into `out`; returns how many.
    int GetParticles(std::span<Particle> out) const;
    // Read-only view of the living particles (size and colour not filled in).
    std::span<const Particle> particles() const { return m_particles; }
    // Size and colour of a particle at its age, as read-back fills them.
    float CurrentSize(const Particle& p) const;
    engine::Color CurrentColor(const Particle& p) const;

    // Trail points of particle i, newest first (the particle's own position is not among them).
    struct TrailPoint {
        engine::Vector3 position;
        float age = 0;
    };
    std::span<const TrailPoint> TrailPoints(int index) const;

    // The node's placement of simulation space into world space (identity for World).
    bool worldSpace() const { return main.simulationSpace == ParticleSystemSimulationSpace::World; }

    // Advances one step of dt, whatever the state (tests, Simulate). Non-finite or negative dt is ignored.
    void Step(float dt);

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    enum class State { Stopped, Playing, Paused };
    void Rewind();
    void EmitOne(float systemT);
    void Age(float dt);
    void RecordTrails(float dt);
    void RunEmission(float from, float to);
    void FinishStop();
    void EnsureCapacity();
    engine::Vector3 ToSimulation(engine::Vector3 localPoint) const;
    engine::Vector3 DirectionToSimulation(engine::Vector3 localDir) const;

    State m_state = State::Stopped;
    bool m_emitting = false;
    bool m_stopReported = true;
    bool m_playedOnce = false;
    bool m_started = false;
    float m_time = 0;
    float m_delayLeft = 0;
    float m_rateAccumulator = 0;
    std::vector<int> m_burstCycles;  // cycles fired per burst this loop
    ParticleRandom m_random;
    std::vector<Particle> m_particles;
    struct TrailRing {
        TrailPoint points[TrailModule::MAX_POINTS];
        int count = 0;
    };
    std::vector<TrailRing> m_trails;  // one per particle while trails are enabled (points newest first)
};

}  // namespace fx
