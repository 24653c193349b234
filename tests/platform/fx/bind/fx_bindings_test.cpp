// The effects classes as scripts use them, through a real Lua environment.
#include <gtest/gtest.h>

#include <memory>

#include "platform/content/assets.h"
#include "platform/engine/scene_object.h"
#include "platform/fx/animator.h"
#include "platform/fx/audio.h"
#include "platform/fx/bind/fx_bindings.h"
#include "platform/fx/skeleton.h"
#include "platform/lua/binding.h"
#include "platform/lua/lua_env.h"
#include "platform/render/bind/render_bindings.h"
#include "support/engine_fixture.h"

namespace {

// Each test has a Lua environment of its own. Scripts leave results in Lua globals through Run,
// the engine moves on through Frames, and Eval reads the globals back for the C++ checks.
class FxBindingsTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The music test runs with no audio output behind it; the source must still report that it
        // is playing.
        fx::AudioOutput::Install(nullptr);
        lua::EnvOptions options;
        // Turned off, so the list below is what the environment is asked to bind.
        options.registeredBindings = false;
        // The asset layer binds Engine.Texture2D in the client; these tests bind it themselves.
        options.bindings = {[](lua::Binder& b) {
                                b.Class<content::Texture2D>("Engine.Texture2D");
                                b.Class<content::Sprite>("Engine.Sprite");
                            },
                            render::BindRender, fx::BindFx};
        env = std::make_unique<lua::LuaEnv>(options);
    }
    void TearDown() override {
        // The environment goes first: scripts hold engine objects and callbacks, so these are let
        // go while the engine fixture is still up.
        env.reset();
        EngineTest::TearDown();
    }
    // A chunk's locals end with the call, so anything a later Run or Eval needs must be a global,
    // as ps and renderer are below.
    void Run(const char* code) { env->DoString(code); }
    // The text must be an expression, since "return " is put before it. Just the first result is
    // converted, and front() needs at least one.
    template <class T> T Eval(const std::string& e) { return env->DoString("return " + e).front().As<T>(); }
    std::unique_ptr<lua::LuaEnv> env;
};

TEST_F(FxBindingsTest, ParticlesBakeAndStopFromLua) {
    Run(R"(
        local go = Engine.SceneObject.Create("Sparks")
        ps = Engine.ParticleSystem.Add(go)
        renderer = Engine.ParticleSystemRenderer.Add(go)
        ps.playOnAwake = false
        ps.useAutoRandomSeed = false
        ps.randomSeed = 5
        ps.loop = false
        ps.duration = 0.2
        ps.emissionRate = 0
        ps.startLifetime = 0.3
        ps:SetStartSpeed(1, 2)
        ps.shapeType = Engine.ParticleSystemShapeType.Sphere
        ps.maxParticles = 4
        ps.stopAction = Engine.ParticleSystemStopAction.Callback
        ps:AddBurst(0, 10)
        stopped = 0
        ps:SetStopCallback(function() stopped = stopped + 1 end)
        ps:Simulate(0.1)
        count = ps.particleCount
        first = ps:GetParticles()[1].position.x
        local camGo = Engine.SceneObject.Create("Cam")
        camera = Engine.Camera.Add(camGo)
        mesh = Engine.Mesh()
        baked = renderer:BakeMesh(mesh, camera)
        vertices = mesh.vertexCount
        ps:Play()
    )");
    EXPECT_EQ(Eval<int>("count"), 4);  // the limit held against a burst of 10
    EXPECT_TRUE(Eval<bool>("baked"));
    // Each billboard has four corners, so the 4 particles that fit under the limit give 4 * 4 =
    // 16.
    EXPECT_EQ(Eval<int>("vertices"), 16);
    // One second is well past the 0.2 s duration plus the 0.3 s lifetime, so the last particle is
    // gone and the stop callback has had time to run.
    Frames(10, 0.1f);
    EXPECT_EQ(Eval<int>("stopped"), 1);
    EXPECT_TRUE(Eval<bool>("ps.isStopped"));
    // pcall returns a status and then the message; select(2, ...) drops the status, so a nil mesh
    // must give a non-empty error text.
    EXPECT_NE(Eval<std::string>("select(2, pcall(function() renderer:BakeMesh(nil, camera) end))"), "");
}

TEST_F(FxBindingsTest, PhysicsQueriesFromLua) {
    // The box of size 2 at the origin reaches to 1, so (0.9, 0.9) is inside, while (3, 0) lies in
    // the gap before the circle. A ray without a direction still returns a hit object, with a nil
    // collider, even though it starts inside the box. The 3D Raycast differs from the 2D one: it
    // returns a flag and the hit as two values.
    Run(R"(
        local a = Engine.SceneObject.Create("A")
        box = Engine.BoxCollider2D.Add(a)
        box.size = Engine.Vector2(2, 2)
        local b = Engine.SceneObject.Create("B")
        b.node.position = Engine.Vector3(5, 0, 0)
        circle = Engine.CircleCollider2D.Add(b)
        overBox = Engine.Physics2D.OverlapPoint(Engine.Vector2(0.9, 0.9)) == box
        overNothing = Engine.Physics2D.OverlapPoint(3, 0) == nil
        local hit = Engine.Physics2D.Raycast(Engine.Vector2(10, 0), Engine.Vector2(-1, 0))
        rayHit = hit.collider == circle
        rayDistance = hit.distance
        noHit = Engine.Physics2D.Raycast(Engine.Vector2(0, 0), Engine.Vector2(0, 0)).collider == nil
        local poly = Engine.PolygonCollider2D.Add(Engine.SceneObject.Create("P"))
        poly.points = {Engine.Vector2(20, 0), Engine.Vector2(21, 0), Engine.Vector2(20, 1)}
        overPoly = poly:OverlapPoint(Engine.Vector2(20.2, 0.2))
        local c = Engine.SceneObject.Create("Cube")
        c.node.position = Engine.Vector3(0, 0, 10)
        Engine.BoxCollider.Add(c)
        found, hit3 = Engine.Physics.Raycast(Engine.Ray(Engine.Vector3(0, 0, 0), Engine.Vector3(0, 0, 1)))
        hitZ = hit3.point.z
    )");
    EXPECT_TRUE(Eval<bool>("overBox"));
    EXPECT_TRUE(Eval<bool>("overNothing"));
    EXPECT_TRUE(Eval<bool>("rayHit"));
    // The circle at x = 5 has its default radius of 0.5, so the ray from x = 10 meets it at 5.5,
    // after 4.5 units.
    EXPECT_NEAR(Eval<double>("rayDistance"), 4.5, 1e-4);
    EXPECT_TRUE(Eval<bool>("noHit"));
    // Measured from the corner at (20, 0), the point is (0.2, 0.2); its sum 0.4 is below 1, so it
    // is on the inner side of the slanted edge.
    EXPECT_TRUE(Eval<bool>("overPoly"));
    EXPECT_TRUE(Eval<bool>("found"));
    // The default cube is 1 deep and centred at z = 10, so its near face is at 9.5.
    EXPECT_NEAR(Eval<double>("hitZ"), 9.5, 1e-4);
}

TEST_F(FxBindingsTest, AudioCullingAnimatorAndSkeletonsFromLua) {
    engine::SceneObject* hero = engine::SceneObject::Create("Hero");
    auto* skeleton = hero->AddComponent<fx::SkeletonAnimation>();
    auto data = std::make_shared<fx::SkeletonData>("hero");
    // The "run" animation lasts 0.5 s and fires "step" at 0.25 s.
    data->AddAnimation({"run", 0.5f, {{0.25f, "step"}}});
    skeleton->skeletonData = data;
    skeleton->Initialize(true);
    Run(R"(
        local go = Engine.SceneObject.Create("Music")
        music = Engine.AudioSource.Add(go)
        music.clip = Engine.AudioClip.Create("theme", 10)
        music.playOnAwake = false
        music:Play()
        music:DOFade(0, 1):SetEase(Engine.Ease.Linear)
        badClip = Engine.AudioClip.Create("bad", -1) == nil

        local camGo = Engine.SceneObject.Create("Cam")
        camGo.node.position = Engine.Vector3(0, 0, -10)
        local cam = Engine.Camera.Add(camGo)
        group = Engine.CullingGroup()
        group.targetCamera = cam
        group:SetBoundingSpheres({Engine.BoundingSphere(Engine.Vector3(0, 0, 0), 1), Engine.BoundingSphere(Engine.Vector3(0, 0, -50), 1)})
        group:SetBoundingDistances({20})
        changes = {}
        group.onStateChanged = function(e) changes[#changes + 1] = e.index .. ":" .. tostring(e.isVisible) .. ":" .. e.currentDistance end
        steps = 0
    )");
    // The object was made in C++, so it is handed over as a global before the next chunk looks up
    // its skeleton.
    env->SetGlobal("heroObject", hero);
    // Asking for the unknown "fly" must return nil and leave "run" playing on the same track, or
    // the step event would not be counted later.
    Run(R"(
        local sk = Varn.SkeletonAnimation.Get(heroObject)
        sk:SetAnimation(0, "run", true)
        sk:SetEventCallback(function(entry, name) if name == "step" then steps = steps + 1 end end)
        missing = sk:SetAnimation(0, "fly", true) == nil
    )");
    // Half a second in all: halfway through the one-second fade, and past the step at 0.25 s but
    // short of its repeat at 0.75 s.
    Frames(5, 0.1f);
    EXPECT_NEAR(Eval<double>("music.volume"), 0.5, 1e-4);
    EXPECT_TRUE(Eval<bool>("music.isPlaying"));
    EXPECT_TRUE(Eval<bool>("badClip"));
    // Entries read index:visible:band. The first sphere is 10 from the camera, within the 20
    // limit, so it is in band 0. The second is 40 away and behind the camera, so it is hidden and
    // in band 1. Two entries after five frames show that an unchanged state is not reported again.
    EXPECT_EQ(Eval<std::string>("table.concat(changes, ',')"), "0:true:0,1:false:1");
    EXPECT_EQ(Eval<int>("steps"), 1);
    EXPECT_TRUE(Eval<bool>("missing"));
    Run("group:Dispose()");
    Run(R"(
        local go = Engine.SceneObject.Create("Animated")
        anim = Engine.Animator.Add(go)
        anim:Play("Nowhere")
        info = anim:GetCurrentAnimatorStateInfo()
        hash = Engine.Animator.StringToHash("Idle")
    )");
    // The animator was given no controller, so playing an unknown state leaves state info that can
    // still be read, with length 0.
    EXPECT_EQ(Eval<double>("info.length"), 0);
    // Scripts and C++ must get the same hash, or a hash computed on one side would not find a name
    // on the other.
    EXPECT_EQ(Eval<int>("hash"), fx::Animator::StringToHash("Idle"));
}

}  // namespace
