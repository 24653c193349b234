// Tweens and sequences driven from Lua on the manual clock.
#include <gtest/gtest.h>

#include "lua_fixture.h"
#include "platform/engine/tween.h"

namespace {

class TweenBindingsTest : public luatest::LuaTest {};

TEST_F(TweenBindingsTest, ASequenceWithACustomEaseRunsFromLua) {
    // `seq` and the values are globals so that later chunks can reach them. Join runs the second
    // tween beside the first, so the sequence lasts 1 second, not 2.
    Run(R"(
        value, other, calls = 0, 0, {}
        local go = Engine.SceneObject.Create("Target")
        local s = Engine.Tweens.Sequence()
        s:Append(Engine.Tweens.To(function() return value end, function(v) value = v end, 1, 1):SetEase(Engine.Ease.Linear))
         :Join(Engine.Tweens.To(function() return other end, function(v) other = v end, 1, 1)
                 :SetEase(function(t, d) return (t / d) * (t / d) end))
         :AppendCallback(function() calls[#calls + 1] = "end" end)
         :SetLink(go)
        seq = s
        scale = Engine.Tweens.DOScale(go.node, 2, 1):SetEase(Engine.Ease.Linear)
    )");
    // Half a second in, the linear tween is at 0.5 and the custom ease gives 0.5 * 0.5 = 0.25.
    Frames(2, 0.25f);
    EXPECT_NEAR(Eval<double>("value"), 0.5, 1e-5);
    EXPECT_NEAR(Eval<double>("other"), 0.25, 1e-5);
    EXPECT_NEAR(Eval<double>("seq:Duration()"), 1, 1e-6);
    Run("seq:Kill()");
    // Another second passes the sequence's end, where the killed callback would have run.
    Frames(4, 0.25f);
    EXPECT_EQ(Eval<int>("#calls"), 0);
    EXPECT_FALSE(Eval<bool>("seq:IsActive()"));
    EXPECT_EQ(engine::Tweens::ActiveCount(), 0);  // the scale tween ended after a second
    EXPECT_EQ(Eval<int>("Engine.Tweens.KillAll()"), 0);
    EXPECT_NE(ErrorOf("Engine.Tweens.DOScale(nil, 1, 1)"), "");
}

// An ease whose environment closed is skipped: the tween eases linearly and nothing crashes.
TEST_F(TweenBindingsTest, AnEaseOfAClosedEnvironmentIsNotCalled) {
    Run(R"(
        v = 0
        Engine.Tweens.To(function() return v end, function(x) v = x end, 1, 1):SetEase(function(t, d) return 0 end)
    )");
    // Closes the Lua state that owns the ease function while the tween is still active.
    env.reset();
    Frames(2, 0.25f);
    EXPECT_EQ(engine::Tweens::ActiveCount(), 1);
    // The tween outlives its environment, so the test has to end it itself.
    engine::Tweens::KillAll();
}

}  // namespace
