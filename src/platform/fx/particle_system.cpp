/*
 * Simulates particles on the CPU: Update passes scaled frame time, and Simulate passes fixed
 * slices, to Step, which ages and moves the living, records trails, and then emits through
 * RunEmission and EmitOne. Play, Pause and Stop only steer m_state and m_emitting; a system that
 * stops emitting keeps stepping until its last particle dies, and FinishStop then runs the stop
 * action. While trails are on, m_trails[i] belongs to m_particles[i], so both must grow, compact
 * and clear together. Random draws come from m_random in a fixed order, which makes a run
 * repeatable for the same seed, settings and steps.
 */
#include "platform/fx/particle_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"

namespace fx {

using engine::Vector3;

namespace {

constexpr float GRAVITY = 9.81f;
constexpr int MAX_PARTICLES_LIMIT = 1 << 20;

// One counter serves all systems and starts from a fixed value, so the seeds depend only on the
// order of the calls.
std::uint32_t NextAutoSeed() {
    static std::uint32_t counter = 0x9E3779B9u;
    counter = counter * 1664525u + 1013904223u;
    return counter;
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

ParticleSystem::ParticleSystem() { randomSeed = NextAutoSeed(); }
ParticleSystem::~ParticleSystem() = default;

// Play on awake waits for Start, so a system made in code is configured before it plays; later
// enables play it again, as an effect re-shown should.
void ParticleSystem::Start() {
    m_started = true;
    // A system already played by code before Start is not played a second time.
    if (main.playOnAwake && !m_playedOnce) Play();
}

void ParticleSystem::OnEnable() {
    if (m_started && main.playOnAwake && !isPlaying()) Play();
}

void ParticleSystem::OnDisable() {}

void ParticleSystem::Update() {
    if (m_state != State::Playing) return;
    const float dt = main.useUnscaledTime ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
    Step(dt * main.simulationSpeed);
}

void ParticleSystem::EnsureCapacity() {
    if (main.maxParticles < 0 || main.maxParticles > MAX_PARTICLES_LIMIT) {
        engine::Log::Warning("[ParticleSystem] max particles " + std::to_string(main.maxParticles) + " of " + name() +
                             " is out of range; clamped");
        main.maxParticles = std::clamp(main.maxParticles, 0, MAX_PARTICLES_LIMIT);
    }
    const auto cap = static_cast<std::size_t>(main.maxParticles);
    if (m_particles.capacity() < cap) m_particles.reserve(cap);
    if (trails.enabled && m_trails.capacity() < cap) m_trails.reserve(cap);
    // Gives empty rings to particles born before trails were switched on, so that the sizes match
    // when Age compares them.
    if (trails.enabled && m_trails.size() < m_particles.size()) m_trails.resize(m_particles.size());
    // A changed number of bursts restarts every cycle counter. RunEmission then counts off,
    // without emitting, the cycles whose time has already passed.
    if (m_burstCycles.size() != emission.bursts.size()) m_burstCycles.assign(emission.bursts.size(), 0);
}

void ParticleSystem::Rewind() {
    if (useAutoRandomSeed) randomSeed = NextAutoSeed();
    m_random.Reset(randomSeed);
    m_time = 0;
    m_rateAccumulator = 0;
    m_burstCycles.assign(emission.bursts.size(), 0);
    // Takes one draw even when the delay is constant, so the numbers that follow do not depend on
    // the delay's mode.
    m_delayLeft = std::max(0.0f, main.startDelay.Evaluate(0, m_random.Next01()));
    // The max above already turns NaN into 0, so this catches an infinite delay, which would never
    // run out.
    if (!Finite(m_delayLeft)) m_delayLeft = 0;
}

void ParticleSystem::Play(bool) {
    m_playedOnce = true;
    if (m_state == State::Paused) {
        m_state = State::Playing;
        return;
    }
    // A system that is playing but no longer emitting falls through: it emits again from the
    // current m_time, with no rewind and its living particles kept.
    if (m_state == State::Playing && m_emitting) return;
    if (m_state == State::Stopped) Rewind();
    m_state = State::Playing;
    m_emitting = true;
    m_stopReported = false;
    EnsureCapacity();
}

void ParticleSystem::Pause(bool) {
    if (m_state == State::Playing) m_state = State::Paused;
}

void ParticleSystem::Stop(bool, ParticleSystemStopBehavior behavior) {
    m_emitting = false;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) {
        m_particles.clear();
        m_trails.clear();
    }
    // Update skips a paused system, so its remaining particles would never age out and the stop
    // would never finish.
    if (m_state == State::Paused) m_state = State::Playing;
    if (m_particles.empty()) FinishStop();
}

void ParticleSystem::Clear(bool) {
    m_particles.clear();
    m_trails.clear();
    // Resetting the generator makes a later Emit on the stopped system repeat the same particles.
    if (m_state == State::Stopped) m_random.Reset(randomSeed);
}

void ParticleSystem::Simulate(float t, bool, bool restart) {
    if (!Finite(t) || t < 0) {
        engine::Log::Error("[ParticleSystem] Simulate time of " + name() + " is not a finite time >= 0; ignored");
        return;
    }
    if (restart) {
        m_particles.clear();
        m_trails.clear();
        m_state = State::Stopped;
        // With useAutoRandomSeed on, this picks a new seed, so a restart repeats the earlier
        // result only when that option is off.
        Rewind();
    }
    if (m_state == State::Stopped) {
        m_emitting = true;
        m_stopReported = false;
    }
    m_state = State::Playing;
    EnsureCapacity();
    while (t > 0) {
        // The last slice is the whole remainder, which brings t to exactly 0.
        const float step = std::min(t, SIMULATE_STEP);
        Step(step);
        t -= step;
        // Step can end the system through FinishStop. Returning here keeps it Stopped instead of
        // overwriting that with Paused.
        if (m_state == State::Stopped) return;
    }
    m_state = State::Paused;
}

// Adds particles at once, whatever m_state and m_emitting say, and leaves both unchanged. The
// maxParticles limit still holds, in EmitOne.
void ParticleSystem::Emit(int count) {
    EnsureCapacity();
    const float systemT = main.duration > 0 ? std::clamp(m_time / main.duration, 0.0f, 1.0f) : 0;
    for (int i = 0; i < count; ++i) EmitOne(systemT);
}

bool ParticleSystem::IsAlive(bool) const { return !m_particles.empty() || (m_state != State::Stopped && m_emitting); }

Vector3 ParticleSystem::ToSimulation(Vector3 localPoint) const {
    if (!worldSpace()) return localPoint;
    const engine::Node& n = node();
    // Scale comes first, then rotation, then position: local (1, 0, 0) on an unrotated node at (5,
    // 0, 0) with scale 2 becomes (7, 0, 0).
    return n.position() + n.rotation() * Scale(localPoint, n.lossyScale());
}

Vector3 ParticleSystem::DirectionToSimulation(Vector3 localDir) const {
    // Only the rotation applies, so the node's scale does not change a particle's speed.
    return worldSpace() ? node().rotation() * localDir : localDir;
}

void ParticleSystem::EmitOne(float systemT) {
    if (static_cast<int>(m_particles.size()) >= main.maxParticles) return;
    Particle p;
    // All seven numbers are drawn before any is used, so switching the shape or a value's mode
    // does not shift the sequence for later particles. A full system returns above without
    // drawing.
    const float rLife = m_random.Next01(), rSpeed = m_random.Next01(), rSize = m_random.Next01(), rColor = m_random.Next01();
    const float u = m_random.Next01(), v = m_random.Next01(), w = m_random.Next01();
    p.startLifetime = main.startLifetime.Evaluate(systemT, rLife);
    const float speed = main.startSpeed.Evaluate(systemT, rSpeed);
    p.startSize = main.startSize.Evaluate(systemT, rSize);
    p.startColor = main.startColor.Evaluate(systemT, rColor);
    if (!Finite(p.startLifetime) || p.startLifetime <= 0 || !Finite(speed) || !Finite(p.startSize)) return;
    p.remainingLifetime = p.startLifetime;
    p.randomSeed = m_random.NextU32();

    Vector3 pos{}, dir{0, 0, 1};
    const float twoPi = 2 * std::numbers::pi_v<float>;
    if (shape.enabled) {
        switch (shape.shapeType) {
            case ParticleSystemShapeType::Sphere:
            case ParticleSystemShapeType::Hemisphere: {
                // Equal steps in height cover equal areas of a sphere, so a uniform z spreads
                // directions evenly. For u = 0.75, z is 0.5 and the ring radius about 0.866.
                float z = 2 * u - 1;
                if (shape.shapeType == ParticleSystemShapeType::Hemisphere) z = u;
                const float ring = std::sqrt(std::max(0.0f, 1 - z * z)), phi = twoPi * v;
                dir = {ring * std::cos(phi), ring * std::sin(phi), z};
                const float t = std::clamp(shape.radiusThickness, 0.0f, 1.0f);
                // The cube root keeps a full ball from crowding its centre. Thickness 0 puts every
                // particle on the surface and 1 uses the whole volume; with 0.5 and w = 0.125 the
                // particle starts at 0.75 of the radius.
                pos = dir * (shape.radius * (1 - t + t * std::cbrt(w)));
                break;
            }
            case ParticleSystemShapeType::Cone: {
                // The square root spreads points evenly over the disc. The tilt grows with the
                // same k, so the centre shoots straight along z and the rim leans by the full
                // angle: with angle 30 and u = 0.25, k is 0.5 and the tilt 15 degrees.
                const float k = std::sqrt(u), theta = twoPi * v;
                const float a = shape.angle * k * std::numbers::pi_v<float> / 180.0f;
                pos = {shape.radius * k * std::cos(theta), shape.radius * k * std::sin(theta), 0};
                dir = {std::sin(a) * std::cos(theta), std::sin(a) * std::sin(theta), std::cos(a)};
                break;
            }
            case ParticleSystemShapeType::Box:
                pos = {(u - 0.5f) * shape.scale.x, (v - 0.5f) * shape.scale.y, (w - 0.5f) * shape.scale.z};
                break;
            case ParticleSystemShapeType::Circle: {
                const float k = std::sqrt(u), theta = twoPi * v;
                dir = {std::cos(theta), std::sin(theta), 0};
                pos = dir * (shape.radius * k);
                break;
            }
            case ParticleSystemShapeType::None: break;
        }
        pos = pos + shape.position;
    }
    p.position = ToSimulation(pos);
    p.velocity = DirectionToSimulation(dir) * speed;
    m_particles.push_back(p);
    if (trails.enabled) m_trails.emplace_back();
}

void ParticleSystem::Age(float dt) {
    // Remove the dead in place, keeping the order (no allocation).
    std::size_t out = 0;
    // If the sizes differ the rings can't be matched to particles, so all are dropped below and
    // RecordTrails starts them afresh.
    const bool keepTrails = trails.enabled && m_trails.size() == m_particles.size();
    for (std::size_t i = 0; i < m_particles.size(); ++i) {
        Particle& p = m_particles[i];
        p.remainingLifetime -= dt;
        if (p.remainingLifetime <= 0) continue;
        if (out != i) {
            m_particles[out] = p;
            if (keepTrails) m_trails[out] = m_trails[i];
        }
        ++out;
    }
    m_particles.resize(out);
    if (keepTrails) m_trails.resize(out);
    else m_trails.clear();

    const float gravity = main.gravityModifier.Evaluate(0) * GRAVITY;
    const bool vol = velocityOverLifetime.enabled;
    const bool volWorldToLocal = vol && velocityOverLifetime.space != main.simulationSpace;
    for (Particle& p : m_particles) {
        // Velocity changes before position, so the step already moves at the new speed: from rest
        // with modifier 1 and dt 0.1, the speed becomes 0.981 and the drop is 0.0981.
        if (gravity != 0) p.velocity.y -= gravity * dt;
        Vector3 v = p.velocity;
        if (vol) {
            const float t = p.normalizedAge();
            // Added to this step's movement only and never stored in p.velocity, so it does not
            // build up from step to step.
            Vector3 extra{velocityOverLifetime.x.Evaluate(t), velocityOverLifetime.y.Evaluate(t), velocityOverLifetime.z.Evaluate(t)};
            if (volWorldToLocal) {
                // Local velocities of a world simulation turn with the node; world ones of a local
                // simulation are turned back into the node's space.
                const engine::Quaternion q = node().rotation();
                // The conjugate of a unit quaternion is its inverse, which undoes the node's
                // rotation.
                extra = worldSpace() ? q * extra : engine::Quaternion{-q.x, -q.y, -q.z, q.w} * extra;
            }
            v = v + extra;
        }
        p.position = p.position + v * dt;
    }
}

void ParticleSystem::RecordTrails(float dt) {
    if (!trails.enabled) return;
    if (m_trails.size() != m_particles.size()) m_trails.resize(m_particles.size());
    for (std::size_t i = 0; i < m_particles.size(); ++i) {
        const Particle& p = m_particles[i];
        TrailRing& r = m_trails[i];
        // The trail lifetime is a fraction of the particle's own: 0.5 on a particle that lives 4
        // seconds keeps points for 2.
        const float maxAge = std::max(0.0f, trails.lifetime) * p.startLifetime;
        for (int k = 0; k < r.count; ++k) r.points[k].age += dt;
        while (r.count > 0 && r.points[r.count - 1].age > maxAge) --r.count;
        const bool far = r.count == 0 || (p.position - r.points[0].position).Magnitude() >= trails.minVertexDistance;
        if (!far) continue;
        // A full ring gives up its oldest point to make room. The shift runs from the back so that
        // no point is overwritten before it is copied.
        const int keep = std::min(r.count, TrailModule::MAX_POINTS - 1);
        for (int k = keep; k > 0; --k) r.points[k] = r.points[k - 1];
        r.points[0] = {p.position, 0};
        r.count = keep + 1;
    }
}

// The span points into m_trails, newest point first, and must not be held across a call that
// changes the particles or trails.
std::span<const ParticleSystem::TrailPoint> ParticleSystem::TrailPoints(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_trails.size()) return {};
    const TrailRing& r = m_trails[static_cast<std::size_t>(index)];
    return {r.points, static_cast<std::size_t>(r.count)};
}

// Covers the half-open window [from, to): a burst exactly at `to` waits for the next window, so
// adjoining windows never fire it twice.
void ParticleSystem::RunEmission(float from, float to) {
    if (!emission.enabled) return;
    const float systemT = main.duration > 0 ? std::clamp(from / main.duration, 0.0f, 1.0f) : 0;
    for (std::size_t b = 0; b < emission.bursts.size(); ++b) {
        const ParticleBurst& burst = emission.bursts[b];
        while (true) {
            const int done = m_burstCycles[b];
            if (burst.cycleCount > 0 && done >= burst.cycleCount) break;
            // The interval's lower bound makes time advance between cycles. Without it, a burst
            // with cycleCount 0, which repeats without limit, and interval 0 would never leave
            // this loop.
            const float at = burst.time + static_cast<float>(done) * std::max(burst.repeatInterval, 0.0001f);
            if (!(at < to)) break;
            // Counted before the checks below, so a cycle that is missed or loses its probability
            // draw is used up and not retried.
            ++m_burstCycles[b];
            if (at < from) continue;  // missed while the system skipped ahead
            const float n = burst.count.Evaluate(systemT, m_random.Next01());
            if (burst.probability < 1 && m_random.Next01() >= burst.probability) continue;
            const int count = Finite(n) ? static_cast<int>(std::lround(std::clamp(n, 0.0f, 1e7f))) : 0;
            for (int i = 0; i < count; ++i) EmitOne(systemT);
        }
    }
    const float rate = emission.rateOverTime.Evaluate(systemT, 0.5f);
    if (Finite(rate) && rate > 0) {
        // Carries fractions between steps: at 10 per second and steps of 0.016, each adds 0.16, so
        // the seventh reaches 1.12, emits one particle and keeps 0.12.
        m_rateAccumulator += rate * (to - from);
        const int n = static_cast<int>(m_rateAccumulator);
        m_rateAccumulator -= static_cast<float>(n);
        for (int i = 0; i < n; ++i) EmitOne(systemT);
    }
}

void ParticleSystem::Step(float dt) {
    if (!Finite(dt) || dt < 0) return;
    EnsureCapacity();
    // Ageing precedes emission, so particles born in this step keep their full lifetime and
    // starting position until the next one.
    Age(dt);
    RecordTrails(dt);
    if (m_emitting && m_state != State::Stopped) {
        float left = dt;
        if (m_delayLeft > 0) {
            const float used = std::min(m_delayLeft, left);
            // Only the time beyond the delay emits: a step of 0.1 with 0.03 of delay left emits
            // for 0.07.
            m_delayLeft -= used;
            left -= used;
        }
        // A short looping duration wraps several times in one step; the bound keeps a tiny
        // duration from spinning.
        for (int wraps = 0; left > 0 && m_emitting && wraps < 1000; ++wraps) {
            const float duration = std::max(main.duration, 0.001f);
            const float from = m_time;
            // The window is cut at the duration: at time 0.9 of a looping 1-second system, a step
            // of 0.3 runs [0.9, 1) and then [0, 0.2).
            const float to = std::min(from + left, duration);
            RunEmission(from, to);
            left -= to - from;
            m_time = to;
            if (m_time >= duration) {
                if (main.loop) {
                    m_time = 0;
                    m_burstCycles.assign(emission.bursts.size(), 0);
                } else {
                    m_emitting = false;
                }
            } else if (to == from) {
                break;  // left is below the time's precision
            }
        }
    }
    if (!m_emitting && m_particles.empty() && m_state != State::Stopped) FinishStop();
}

void ParticleSystem::FinishStop() {
    m_state = State::Stopped;
    m_emitting = false;
    if (m_stopReported) return;
    // Set before the action runs, so a callback that calls Stop does not trigger it again. Play
    // clears the flag for the next run.
    m_stopReported = true;
    switch (main.stopAction) {
        case ParticleSystemStopAction::None: break;
        case ParticleSystemStopAction::Disable: sceneObject().SetActive(false); break;
        case ParticleSystemStopAction::Destroy: engine::Destroy(&sceneObject()); break;
        case ParticleSystemStopAction::Callback:
            if (onStopped) {
                try {
                    onStopped();
                } catch (const std::exception& e) {
                    engine::Log::Error(std::string("[ParticleSystem] stop callback of ") + name() + " failed: " + e.what());
                }
            }
            break;
    }
}

float ParticleSystem::CurrentSize(const Particle& p) const {
    float s = p.startSize;
    // The stored seed's top 24 bits give a fixed number in [0, 1), so a particle keeps its place
    // between two curves from frame to frame, and reading its size draws nothing from m_random.
    // CurrentColor uses the same number.
    if (sizeOverLifetime.enabled) s *= sizeOverLifetime.size.Evaluate(p.normalizedAge(), static_cast<float>(p.randomSeed >> 8) / 16777216.0f);
    return s;
}

engine::Color ParticleSystem::CurrentColor(const Particle& p) const {
    engine::Color c = p.startColor;
    if (colorOverLifetime.enabled) {
        const engine::Color k = colorOverLifetime.color.Evaluate(p.normalizedAge(), static_cast<float>(p.randomSeed >> 8) / 16777216.0f);
        c = {c.r * k.r, c.g * k.g, c.b * k.b, c.a * k.a};
    }
    return c;
}

// Copies as many particles as fit in `out`. The current size and colour are worked out for the
// copies alone, leaving m_particles unchanged.
int ParticleSystem::GetParticles(std::span<Particle> out) const {
    const std::size_t n = std::min(out.size(), m_particles.size());
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = m_particles[i];
        out[i].size = CurrentSize(m_particles[i]);
        out[i].color = CurrentColor(m_particles[i]);
    }
    return static_cast<int>(n);
}

}  // namespace fx
