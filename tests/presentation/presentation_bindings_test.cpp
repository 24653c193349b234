// The presentation helpers as scripts use them, through a real Lua environment.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/content/assets.h"
#include "platform/fx/bind/fx_bindings.h"
#include "platform/lua/binding.h"
#include "platform/lua/lua_env.h"
#include "platform/render/bind/render_bindings.h"
#include "presentation/presentation_bindings.h"
#include "support/engine_fixture.h"

namespace {

// Runs one Lua script against the bound presentation helpers and checks its results from C++. The
// script leaves its results in Lua globals, which Eval reads back after the script has returned.
// Fades and moves started by the script go on as Frames advances the clock, and their Lua
// callbacks set flags that are checked at the end.
class PresentationBindingsTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        lua::EnvOptions options;
        // Leaves the environment with just the bindings listed below. The local binder comes first
        // and declares the two content classes by name, with no members.
        options.registeredBindings = false;
        options.bindings = {[](lua::Binder& b) {
                                b.Class<content::Texture2D>("Engine.Texture2D");
                                b.Class<content::Sprite>("Engine.Sprite");
                            },
                            render::BindRender, fx::BindFx, BindPresentation};
        env = std::make_unique<lua::LuaEnv>(options);
    }
    void TearDown() override {
        // The Lua environment goes first, while the engine is still up, since its globals refer to
        // engine objects such as the audio source.
        env.reset();
        EngineTest::TearDown();
    }
    // Puts "return" before the expression and converts the first result, so it takes one
    // expression and not statements.
    template <class T> T Eval(const std::string& e) { return env->DoString("return " + e).front().As<T>(); }
    std::unique_ptr<lua::LuaEnv> env;
};

TEST_F(PresentationBindingsTest, FadesMovesRaysAndPlaylistsFromLua) {
    // Names without `local` are the ones Eval can see later. Control points at 4/3 and 8/3 make
    // x(t) = 4t, so the mover's x is four times the eased time.
    env->DoString(R"(
        local go = Engine.SceneObject.Create("Music")
        music = Engine.AudioSource.Add(go)
        music.clip = Engine.AudioClip.Create("theme", 30)
        faded = false
        AudioSourceFader.StartFade(music, 0.5, 0, function() faded = true end)
        fading = AudioSourceFader.IsFading(music)

        local mover = Engine.SceneObject.Create("Mover")
        local config = BezierConfig()
        config.to = Engine.Vector2(4, 0)
        config.control1 = Engine.Vector2(4 / 3, 0)
        config.control2 = Engine.Vector2(8 / 3, 0)
        config.easeType = EBezierEaseType.In
        arrived = false
        move = BezierMove2D.Add(mover)
        move:MoveTo(config, 1, function() arrived = true end)
        moverNode = mover.node

        local wall = Engine.SceneObject.Create("Wall")
        wall.node.position = Engine.Vector3(3, 0, 0)
        Engine.BoxCollider2D.Add(wall)
        local hit = RaycastWithHit.Raycast2D(Engine.Vector2(0, 0), Engine.Vector2(1, 0))
        wallDistance = hit.distance
        missed = RaycastWithHit.Raycast(Engine.Ray(Engine.Vector3(0, 0, 0), Engine.Vector3(0, 0, 1))).collider == nil

        local ease = CustomEaseFunction.CubicBezier(0, 0, 1, 1, 1)
        eased = ease(0.25, 1)
        local entry = VarnAnimationPlayerData()
        entry.animName = VarnAnimationPlayerData.DELAY
        entry.delayTime = 2
        local player = VarnAnimationPlayer.Add(Engine.SceneObject.Create("Player"))
        player.dataList = {entry}
        listLength = #player.dataList
    )");
    EXPECT_TRUE(Eval<bool>("fading"));
    // The wall's centre is at 3 and its box reaches 0.5 to each side, so the ray meets it at 2.5.
    EXPECT_NEAR(Eval<double>("wallDistance"), 2.5, 1e-4);
    EXPECT_TRUE(Eval<bool>("missed"));
    EXPECT_NEAR(Eval<double>("eased"), 0.25, 3e-3);
    EXPECT_EQ(Eval<int>("listLength"), 1);
    Frames(2, 0.25f);
    EXPECT_NEAR(Eval<double>("moverNode.position.x"), 4 * 0.25, 1e-4);  // In easing at half time
    // The total is now 1.5 s, past both the 1 s move and the 0.5 s fade.
    Frames(4, 0.25f);
    EXPECT_TRUE(Eval<bool>("arrived"));
    EXPECT_TRUE(Eval<bool>("faded"));
    EXPECT_NEAR(Eval<double>("music.volume"), 0, 1e-5);
}

}  // namespace
