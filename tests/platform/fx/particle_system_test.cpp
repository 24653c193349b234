// Particle systems on the manual clock: a fixed seed against a table recomputed here from the
// documented generator and draw order, the particle limit, stopping, and bad settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/engine/animation_curve.h"
#include "platform/engine/gradient.h"
#include "platform/engine/scene_object.h"
#include "platform/fx/particle_system.h"
#include "support/engine_fixture.h"

namespace {

using fx::Particle;
using fx::ParticleSystem;

// The generator as documented, written again: xorshift32 (13, 17, 5) from a mixed seed, top 24 bits.
struct Xorshift {
    // Multiplying by an odd constant modulo 2^32 loses nothing, so two different seeds start from
    // two different states.
    explicit Xorshift(std::uint32_t seed) : s((seed ^ 0x6A09E667u) * 0x9E3779B1u) {}
    std::uint32_t s;
    std::uint32_t U32() {
        // The three shifts must run in this order on unsigned 32-bit values; another order gives
        // another sequence and the table no longer fits.
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Dropping 8 bits leaves 24, which a float holds exactly, so the result is at least 0 and
    // below 1: the largest is 16777215 / 16777216, with no rounding up to 1.
    float F() { return static_cast<float>(U32() >> 8) / 16777216.0f; }
};

// The values drawn at one particle's birth. colorT is the place between the two start colours, 0
// for red and 1 for blue.
struct Expected {
    float life, speed, size;
    float colorT;
    engine::Vector3 start;
};

class ParticleSystemTest : public testsupport::EngineTest {
protected:
    // A single burst of three at time 0, with ranges whose results are easy to work out by hand.
    // Table repeats the same ranges, so a change to lifetime, speed, size or box scale here must
    // be made there too.
    ParticleSystem* MakeBurstSystem(std::uint32_t seed) {
        engine::SceneObject* o = engine::SceneObject::Create("Sparks");
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.loop = false;
        ps->main.duration = 1;
        ps->main.startLifetime = fx::MinMaxCurve(1, 2);
        ps->main.startSpeed = fx::MinMaxCurve(1, 3);
        ps->main.startSize = fx::MinMaxCurve(0.5f, 1.5f);
        ps->main.startColor = fx::MinMaxGradient(engine::Color{1, 0, 0, 1}, engine::Color{0, 0, 1, 1});
        ps->shape.shapeType = fx::ParticleSystemShapeType::Box;
        ps->shape.scale = {2, 4, 6};
        ps->emission.rateOverTime = 0;
        ps->emission.bursts = {fx::ParticleBurst{.time = 0, .count = 3}};
        ps->sizeOverLifetime.enabled = true;
        // The curve multiplies the start size, from 1 at birth to 0 at death, and the gradient
        // below does the same to alpha; halfway through its life a particle has half of both.
        ps->sizeOverLifetime.size = fx::MinMaxCurve::FromCurve(engine::AnimationCurve::Linear(0, 1, 1, 0));
        engine::Gradient fade;
        const engine::GradientColorKey colors[] = {{{1, 1, 1, 1}, 0}, {{1, 1, 1, 1}, 1}};
        const engine::GradientAlphaKey alphas[] = {{1, 0}, {0, 1}};
        fade.SetKeys(colors, alphas);
        ps->colorOverLifetime.enabled = true;
        ps->colorOverLifetime.color = fx::MinMaxGradient::FromGradient(fade);
        ps->useAutoRandomSeed = false;
        ps->randomSeed = seed;
        return ps;
    }

    // Draw order: one value for the start delay at Play, one for the burst count, then eight per
    // birth (lifetime, speed, size, colour, three for the shape, the particle's own seed).
    static std::vector<Expected> Table(std::uint32_t seed, int count) {
        Xorshift r(seed);
        // Neither value is used, but both must be drawn: without them each later value would come
        // from the wrong place in the sequence.
        r.F();  // start delay
        r.F();  // burst count
        std::vector<Expected> out;
        for (int i = 0; i < count; ++i) {
            Expected e;
            // A range from a to b becomes a + (b - a) * r. A draw of 0.25 would give a life of
            // 1.25, a speed of 1.5 or a size of 0.75.
            e.life = 1 + r.F();
            e.speed = 1 + 2 * r.F();
            e.size = 0.5f + r.F();
            e.colorT = r.F();
            // Separate declarators are evaluated from left to right, so u, v and w keep the order
            // of the draws; as function arguments their order would not be fixed.
            const float u = r.F(), v = r.F(), w = r.F();
            // The box is centred on the node: at scale 2, u = 0.75 gives x = 0.5, and x stays
            // between -1 and 1.
            e.start = {(u - 0.5f) * 2, (v - 0.5f) * 4, (w - 0.5f) * 6};
            // This stands for the particle's own seed; leaving it out would shift the values of
            // the next particle by one.
            r.U32();
            out.push_back(e);
        }
        return out;
    }
};

TEST_F(ParticleSystemTest, AFixedSeedMatchesTheTableAtChosenTimes) {
    const std::uint32_t seed = 1234;
    ParticleSystem* ps = MakeBurstSystem(seed);
    ps->Play();
    const std::vector<Expected> table = Table(seed, 3);
    // The burst is born in the first step and moves from the second on.
    const struct {
        int frames;  // frames of 0.1 s since Play
    } times[] = {{1}, {3}, {6}, {9}};
    int done = 0;
    for (const auto& at : times) {
        // The frame numbers count from Play, so just the difference is run: 1, then 2, 3 and 3
        // more.
        Frames(at.frames - done, 0.1f);
        done = at.frames;
        // Birth takes up the first frame, so frame 1 means age 0 and frame 9 means 0.8 s, short of
        // the shortest possible life of 1 s.
        const float age = 0.1f * static_cast<float>(at.frames - 1);
        // There is room for 8, more than the 3 in the burst, so extra particles would show in the
        // count instead of being cut off.
        std::vector<Particle> got(8);
        const int n = ps->GetParticles(got);
        int alive = 0;
        for (const Expected& e : table) alive += age < e.life;
        ASSERT_EQ(n, alive) << "after " << at.frames << " frames";
        for (int i = 0, k = 0; i < 3; ++i) {
            const Expected& e = table[static_cast<std::size_t>(i)];
            if (!(age < e.life)) continue;
            // k moves on just for particles expected to be alive, because GetParticles returns the
            // living ones without gaps, in order of birth.
            const Particle& p = got[static_cast<std::size_t>(k++)];
            SCOPED_TRACE(testing::Message() << "particle " << i << " at frame " << at.frames);
            EXPECT_NEAR(p.position.x, e.start.x, 1e-5);
            EXPECT_NEAR(p.position.y, e.start.y, 1e-5);
            // The box shape sends particles along +z, so x and y keep their start values and z
            // grows by speed times age.
            EXPECT_NEAR(p.position.z, e.start.z + e.speed * age, 1e-4);
            EXPECT_NEAR(p.startLifetime, e.life, 1e-6);
            // With a life of 1.6 s and an age of 0.8 s, for example, half of the start size is
            // left.
            EXPECT_NEAR(p.size, e.size * (1 - age / e.life), 1e-4);
            EXPECT_NEAR(p.color.r, 1 - e.colorT, 1e-5);
            EXPECT_NEAR(p.color.b, e.colorT, 1e-5);
            EXPECT_NEAR(p.color.a, 1 - age / e.life, 1e-3);
        }
    }
}

TEST_F(ParticleSystemTest, TheSameSeedRepeatsAndSimulateMatchesPlaying) {
    ParticleSystem* a = MakeBurstSystem(77);
    ParticleSystem* b = MakeBurstSystem(77);
    ParticleSystem* c = MakeBurstSystem(78);
    a->Simulate(0.5f);
    b->Simulate(0.5f);
    c->Simulate(0.5f);
    // Simulate leaves the system paused at the time it reached, so the positions can be compared
    // without the clock moving them.
    EXPECT_TRUE(a->isPaused());
    ASSERT_EQ(a->particleCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Exact equality is meant: the same seed and the same steps must give the same floats, not
        // merely close ones.
        EXPECT_EQ(a->particles()[i].position, b->particles()[i].position);
        EXPECT_NE(a->particles()[i].position, c->particles()[i].position);
    }
    // Played again from stopped, the system rewinds to the same particles.
    a->Stop(true, fx::ParticleSystemStopBehavior::StopEmittingAndClear);
    a->Play();
    // One short step bears the burst without moving it, so the particle is still at its start from
    // the table.
    Frames(1, 0.02f);
    ASSERT_EQ(a->particleCount(), 3);
    const auto table = Table(77, 3);
    EXPECT_NEAR(a->particles()[0].position.x, table[0].start.x, 1e-6);
}

TEST_F(ParticleSystemTest, MaxParticlesIsNeverExceeded) {
    engine::SceneObject* o = engine::SceneObject::Create("Fountain");
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->main.maxParticles = 50;
    ps->main.startLifetime = 10;
    // 1000 a second is about 33 in a frame of 1/30 s, so the rate alone would pass 50 in the
    // second frame. With lives of 10 s, no particle dies in the 2 s of the loop to make room.
    ps->emission.rateOverTime = 1000;
    ps->emission.bursts = {fx::ParticleBurst{.time = 0.05f, .count = 200, .cycleCount = 0, .repeatInterval = 0.1f}};
    int most = 0;
    for (int i = 0; i < 60; ++i) {
        Frames(1, 1.0f / 30);
        most = std::max(most, ps->particleCount());
        ASSERT_LE(ps->particleCount(), 50) << "frame " << i;
    }
    // The limit must also be reached; a system that emitted too little would pass the check inside
    // the loop.
    EXPECT_EQ(most, 50);
    // Emitting by hand is bound by the same limit: all 50 places are taken, so none of the 10 is
    // added.
    ps->Emit(10);
    EXPECT_EQ(ps->particleCount(), 50);
    // Lowering the limit keeps the living but lets no new ones in until they are fewer.
    ps->main.maxParticles = 10;
    Frames(1, 1.0f / 30);
    EXPECT_LE(ps->particleCount(), 50);
    ps->Clear();
    Frames(1, 1.0f / 30);
    EXPECT_LE(ps->particleCount(), 10);
}

TEST_F(ParticleSystemTest, StopCallbackRunsOnceWhenTheLastParticleDies) {
    ParticleSystem* ps = MakeBurstSystem(5);
    // Born at 0.1 s, the burst is 0.4 s old after five frames and still alive; one frame later its
    // age of 0.5 s is past 0.45.
    ps->main.startLifetime = 0.45f;
    ps->main.duration = 0.5f;
    ps->main.stopAction = fx::ParticleSystemStopAction::Callback;
    int stopped = 0;
    ps->onStopped = [&] { ++stopped; };
    ps->Play();
    Frames(5, 0.1f);  // time 0.5: the duration is over, the burst still lives (born at 0.1)
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->IsAlive());
    EXPECT_EQ(stopped, 0);
    Frames(2, 0.1f);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());
    EXPECT_EQ(stopped, 1);
    // More frames after the stop show that the callback does not run again while the system stays
    // stopped.
    Frames(5, 0.1f);
    EXPECT_EQ(stopped, 1);
    // A looping system stopped by hand reports once its particles are gone.
    ps->main.loop = true;
    ps->Play();
    Frames(2, 0.1f);
    ps->Stop();
    // A plain Stop ends emission but lets the living particles finish, so the count has not
    // changed yet.
    EXPECT_EQ(stopped, 1);
    // The new burst was born 0.1 s after Play and is 0.6 s old after these frames, past its 0.45 s
    // life.
    Frames(5, 0.1f);
    EXPECT_EQ(stopped, 2);
    // Stop and clear reports at once; a throwing callback is logged.
    ps->onStopped = [] { throw std::runtime_error("boom"); };
    ps->Play();
    Frames(1, 0.1f);
    ps->Stop(true, fx::ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_TRUE(ps->isStopped());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "stop callback"));
}

TEST_F(ParticleSystemTest, BadSettingsAreLoggedOrSkippedWithoutHarm) {
    ParticleSystem* ps = MakeBurstSystem(9);
    ps->Simulate(std::nanf(""));
    ps->Simulate(-1);
    // Both the NaN and the negative time are refused, so the burst at time 0 is not born.
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "Simulate time"));
    EXPECT_EQ(ps->particleCount(), 0);
    ps->main.startLifetime = std::nanf("");
    ps->Simulate(0.2f);
    // A lifetime that is NaN or 0 must leave no particles behind, although the burst is due in
    // both runs.
    EXPECT_EQ(ps->particleCount(), 0);
    ps->main.startLifetime = 0;
    ps->Simulate(0.2f);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->main.startLifetime = 1;
    ps->main.maxParticles = -5;
    ps->Simulate(0.2f);
    EXPECT_EQ(ps->particleCount(), 0);
    // A negative limit lets no particle in and is reported as a warning, while the bad time above
    // is an error.
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "max particles"));
    ps->main.maxParticles = 10;
    ps->main.duration = 0;  // a zero duration loops without spinning
    ps->main.loop = true;
    // A burst count of NaN goes in together with a working rate, so emission carries on and the
    // limit of 10 must still hold.
    ps->emission.bursts[0].count = std::nanf("");
    ps->emission.rateOverTime = 100;
    ps->Simulate(0.5f);
    EXPECT_LE(ps->particleCount(), 10);
    // Step gets the same bad times directly, without passing through Simulate.
    ps->Step(std::nanf(""));
    ps->Step(-1);
    // Destroying the object mid-play leaves nothing behind.
    ps->Play();
    engine::Destroy(&ps->sceneObject());
    // Frames run on after Destroy, so an update still holding on to the destroyed system would
    // show up here.
    Frames(2, 0.1f);
}

TEST_F(ParticleSystemTest, VelocityOverLifetimeAndGravityAddToTheStartVelocity) {
    ParticleSystem* ps = MakeBurstSystem(21);
    ps->main.startSpeed = 0;
    ps->main.startLifetime = 10;
    ps->main.gravityModifier = 1;
    ps->velocityOverLifetime.enabled = true;
    ps->velocityOverLifetime.x = 2;
    ps->Play();
    // The first frame just bears the particles; the position taken after it is the base for the
    // two moving frames.
    Frames(1, 0.1f);
    const engine::Vector3 born = ps->particles()[0].position;
    Frames(2, 0.1f);
    const engine::Vector3 p = ps->particles()[0].position;
    // The start speed is 0, so movement in x comes from the module alone: 2 units a second for 0.2
    // s is 0.4.
    EXPECT_NEAR(p.x - born.x, 2 * 0.2f, 1e-5);
    // Gravity changes the velocity before each move: -9.81 * 0.1 then -9.81 * 0.2, each for 0.1 s.
    EXPECT_NEAR(p.y - born.y, -9.81f * (0.1f + 0.2f) * 0.1f, 1e-4);
    EXPECT_NEAR(ps->particles()[0].velocity.y, -9.81f * 0.2f, 1e-4);
}

TEST_F(ParticleSystemTest, WorldSpaceParticlesStayWhenTheNodeMovesAndLocalOnesFollow) {
    ParticleSystem* world = MakeBurstSystem(3);
    // Both systems use the same seed and start with their nodes in the same place, so one saved
    // position serves for both.
    ParticleSystem* local = MakeBurstSystem(3);
    world->main.simulationSpace = fx::ParticleSystemSimulationSpace::World;
    // With no start speed, any change of position after the node moves would come from the node
    // itself.
    world->main.startSpeed = 0;
    local->main.startSpeed = 0;
    world->Play();
    local->Play();
    Frames(1, 0.1f);
    const engine::Vector3 before = world->particles()[0].position;
    world->node().SetPosition({10, 0, 0});
    local->node().SetPosition({10, 0, 0});
    Frames(1, 0.1f);
    EXPECT_EQ(world->particles()[0].position, before);
    EXPECT_EQ(local->particles()[0].position, before);  // local space: the node carries them
}

}  // namespace
