// The skeletal playlist: entries play at once or after the pauses before them, on the tween clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/fx/skeleton.h"
#include "presentation/varn_animation_player.h"
#include "support/engine_fixture.h"

namespace {

class VarnPlayerTest : public testsupport::EngineTest {
protected:
    engine::SceneObject* Hero(std::vector<VarnAnimationPlayerData> list) {
        engine::SceneObject* o = engine::SceneObject::Create("Hero", {.active = false});
        auto* skeleton = o->AddComponent<fx::SkeletonGraphic>();
        auto data = std::make_shared<fx::SkeletonData>("hero");
        data->AddAnimation({"a", 0.5f, {}});
        data->AddAnimation({"b", 2, {}});
        data->AddAnimation({"c", 1, {}});
        skeleton->skeletonData = data;
        o->AddComponent<VarnAnimationPlayer>()->dataList = std::move(list);
        o->SetActive(true);
        state = skeleton->state();
        return o;
    }
    std::string Current() {
        auto e = state ? state->GetCurrent(0) : nullptr;
        return e ? e->animationName : "";
    }
    fx::AnimationState* state = nullptr;
};

TEST_F(VarnPlayerTest, APlaylistPlaysItsEntriesAfterThePausesBeforeThem) {
    engine::SceneObject* o = Hero({{.animName = "a", .isLoop = true}, {.animName = "delay", .delayTime = 1}, {.animName = "b"}});
    EXPECT_EQ(Current(), "a");  // at once
    Frames(3, 0.25f);
    EXPECT_EQ(Current(), "a");
    Frames(1, 0.25f);
    EXPECT_EQ(Current(), "b");  // one second later
    EXPECT_FALSE(state->GetCurrent(0)->loop);
    // Re-enabling walks the list again; Add queues after the current animation.
    o->SetActive(false);
    o->GetComponent<VarnAnimationPlayer>()->dataList = {{.animName = "c"}, {.animName = "a", .playFunc = VarnAnimPlayFunc::Add}};
    o->SetActive(true);
    EXPECT_EQ(Current(), "c");
    Frames(5, 0.25f);  // c lasts 1 s
    EXPECT_EQ(Current(), "a");
}

TEST_F(VarnPlayerTest, WithoutASkeletonOrAfterItsObjectIsGoneNothingHappens) {
    engine::SceneObject* bare = engine::SceneObject::Create("Bare");
    bare->AddComponent<VarnAnimationPlayer>()->dataList = {{.animName = "a"}};
    Frames(2);
    engine::SceneObject* o = Hero({{.animName = "delay", .delayTime = 0.5f}, {.animName = "b"}});
    EXPECT_EQ(Current(), "");
    engine::Destroy(o);
    Frames(4, 0.25f);  // the pending call ends with the object
    SUCCEED();
}

}  // namespace
