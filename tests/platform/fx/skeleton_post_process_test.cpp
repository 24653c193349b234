// The skeleton stand-in's animation state (set, queue, loop, events) on the manual clock, its
// drawing with the skeleton shader, and post-process volumes run by a camera's layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/fx/post_process.h"
#include "platform/fx/skeleton.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/render_texture.h"
#include "support/engine_fixture.h"

namespace {

using namespace fx;

// Shares the animation set and the event log. The log lets a test compare the whole order of
// callbacks and not just whether each one came.
class SkeletonTest : public testsupport::EngineTest {
protected:
    // Builds a new set on each call, so states made from it do not share data. The idle loop has
    // an event at its middle, attack is short enough to finish within a few steps, and pose has no
    // length, for the case of an animation that completes at once.
    std::shared_ptr<SkeletonData> Data() {
        auto d = std::make_shared<SkeletonData>("hero");
        d->AddAnimation({"idle", 1, {{0.5f, "footstep"}}});
        d->AddAnimation({"attack", 0.4f, {{0.2f, "hit", 3}}});
        d->AddAnimation({"pose", 0, {}});
        return d;
    }
    // The callbacks hold a plain pointer to the fixture, so the state must raise nothing after the
    // test object is gone. Call it before the first SetAnimation to see the start event too.
    void Listen(AnimationState& s) {
        s.onStart = [this](TrackEntry& e) { log.push_back("start " + e.animationName); };
        s.onEnd = [this](TrackEntry& e) { log.push_back("end " + e.animationName); };
        s.onComplete = [this](TrackEntry& e) { log.push_back("complete " + e.animationName); };
        s.onEvent = [this](TrackEntry&, const SkeletonEvent& ev) { log.push_back("event " + ev.name); };
    }
    std::vector<std::string> log;
};

TEST_F(SkeletonTest, SetQueueAndLoopRaiseTheirEventsInOrder) {
    AnimationState state(Data());
    Listen(state);
    state.SetAnimation(0, "attack", false);
    // A delay of 0 means "when the entry before it finishes", while a positive delay counts from
    // the start of that entry.
    state.AddAnimation(0, "idle", true, 0);       // after attack's 0.4 s
    state.AddAnimation(0, "attack", false, 1.5f);  // 1.5 s into idle
    // Attack runs from 0 to 0.4 s and idle from 0.4 to 1.9 s, with footsteps at 0.9 and 1.9 s and
    // one completed loop at 1.4 s. The second footstep falls on the very moment of the change and
    // must come before "end idle". The last attack gets no end event, since nothing replaces it.
    for (int i = 0; i < 30; ++i) state.Update(0.1f);  // 3 s
    EXPECT_EQ(log, (std::vector<std::string>{"start attack", "event hit", "complete attack", "end attack", "start idle",
                                             "event footstep", "complete idle", "event footstep", "end idle", "start attack",
                                             "event hit", "complete attack"}));
    auto current = state.GetCurrent(0);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->animationName, "attack");
    EXPECT_TRUE(current->IsComplete());
    // Track time keeps running past the animation's 0.4 s: 3 - 1.9 = 1.1.
    EXPECT_NEAR(current->trackTime, 1.1f, 1e-4);  // began at 1.9 s
    log.clear();
    // At double speed the 0.5 s step covers the whole 1 s loop. Track 0 advances as well, but its
    // attack is already complete and adds nothing to the log.
    state.SetAnimation(1, "idle", true)->timeScale = 2;
    state.Update(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"start idle", "event footstep", "complete idle"}));
    state.ClearTracks();
    EXPECT_FALSE(state.GetCurrent(0));
    // Track 0 is ended before track 1, so idle's end comes last.
    EXPECT_EQ(log.back(), "end idle");
}

TEST_F(SkeletonTest, TheComponentsPlayOnTheEngineClockAndDrawWithTheSkeletonShader) {
    // Created inactive so that the data, the starting animation and the loop flag are in place
    // before the component wakes and reads them.
    engine::SceneObject* o = engine::SceneObject::Create("Hero", {.active = false});
    auto* skeleton = o->AddComponent<SkeletonAnimation>();
    skeleton->skeletonData = Data();
    skeleton->startingAnimation = "idle";
    skeleton->startingLoop = true;
    o->SetActive(true);  // wakes: the state is made with the starting animation
    ASSERT_TRUE(skeleton->valid());
    // The state exists only after waking, when the starting animation has already begun. That is
    // why the log below has no "start idle".
    Listen(*skeleton->state());
    // The six frames add up to 0.6 s, past the footstep at 0.5 s but short of the loop's end at 1
    // s.
    Frames(6, 0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"event footstep"}));
    ASSERT_EQ(skeleton->sharedMaterials().size(), 1u);
    EXPECT_EQ(skeleton->sharedMaterial()->shader()->name(), SkeletonAnimation::SHADER_NAME);
    // Drawn as its bounds, tinted by the material.
    engine::SceneObject* eye = engine::SceneObject::Create("Eye");
    eye->node().SetPosition({0, 0, -5});
    auto* camera = eye->AddComponent<render::Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 1;
    camera->backgroundColor = {0, 0, 0, 1};
    auto target = render::RenderTexture::Create(16, 16);
    camera->SetTargetTexture(target);
    skeleton->sharedMaterial()->SetColor({0, 1, 0, 1});
    camera->Render();
    const auto pixels = target->ReadPixels();
    // Four bytes per pixel, rows 16 pixels wide: row 8, column 8. Adding 1 picks the green
    // channel, which the black background leaves at 0.
    const std::size_t centre = (8 * 16 + 8) * 4, corner = 0;
    EXPECT_EQ(pixels[centre + 1], 255);
    EXPECT_EQ(pixels[corner + 1], 0);
    // A UI skeleton plays the same way without drawing.
    auto* graphic = engine::SceneObject::Create("UI Hero")->AddComponent<SkeletonGraphic>();
    // This object was active when the component was added, so it woke without data. It becomes
    // valid through an explicit Initialize once the data is set.
    EXPECT_FALSE(graphic->valid());
    graphic->skeletonData = Data();
    EXPECT_TRUE(graphic->Initialize());
    graphic->state()->SetAnimation(0, "attack", false);
    Frames(5, 0.1f);
    EXPECT_TRUE(graphic->state()->GetCurrent(0)->IsComplete());
}

TEST_F(SkeletonTest, BadCallsAreLoggedAndListenersThatThrowDoNotStopTheState) {
    AnimationState state(Data());
    // An unknown name or a track number out of range gives a null entry and a warning, so callers
    // must check the result before using it.
    EXPECT_EQ(state.SetAnimation(0, "fly", true), nullptr);
    EXPECT_EQ(state.SetAnimation(-1, "idle", true), nullptr);
    EXPECT_EQ(state.AddAnimation(99, "idle", true, 0), nullptr);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "animation not found: fly"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "track -1"));
    SkeletonData d;
    EXPECT_FALSE(d.AddAnimation({"", 1, {}}));
    EXPECT_FALSE(d.AddAnimation({"nan", std::nanf(""), {}}));
    state.onEvent = [](TrackEntry&, const SkeletonEvent&) { throw std::runtime_error("listener fault"); };
    state.SetAnimation(0, "idle", true);
    // Neither a NaN nor a negative step may move the clock, otherwise the track time would be
    // spoiled for good or run backwards.
    state.Update(std::nanf(""));
    state.Update(-1);
    EXPECT_NEAR(state.GetCurrent(0)->trackTime, 0, 1e-6);
    // Two seconds of idle pass the footsteps at 0.5 and 1.5 s. The listener throws, yet the track
    // time still reaches 2 and the fault ends up in the log.
    state.Update(2);
    EXPECT_NEAR(state.GetCurrent(0)->trackTime, 2, 1e-6);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "listener fault"));
    // A zero-length animation completes at once; a listener may replace the entry it is told of.
    state.onComplete = [&](TrackEntry& e) {
        // The name check limits the replacement to pose, so the completion of attack does not set
        // attack again.
        if (e.animationName == "pose") state.SetAnimation(0, "attack", false);
    };
    // The completion is raised inside SetAnimation itself, without an Update, so attack is already
    // current when the call returns.
    state.SetAnimation(0, "pose", false);
    EXPECT_EQ(state.GetCurrent(0)->animationName, "attack");
}

// A settings kind of a game's own, and the effect that draws it: a flat colour over the picture.
struct Tint : PostProcessEffectSettings {
    ColorParameter color{engine::Color{1, 0, 0, 1}};
};

class PostProcessTest : public testsupport::EngineTest {};

TEST_F(PostProcessTest, TheLayerRunsTheEnabledSettingsOfGlobalVolumes) {
    // Ties the drawing function to the settings type. The function is registered for Tint alone,
    // which is what makes the static_cast from the base type valid.
    PostProcessEffects::Register<Tint>([](PostProcessRenderContext& ctx, const PostProcessEffectSettings& s) {
        render::Material flat("Unlit/Color");
        flat.SetColor(static_cast<const Tint&>(s).color.value);
        render::Graphics::Blit(render::TextureRef(ctx.source), ctx.destination, &flat);
    });
    engine::SceneObject* eye = engine::SceneObject::Create("Eye");
    auto* camera = eye->AddComponent<render::Camera>();
    // Blue tells a picture without the effect from one painted red or green by it.
    camera->backgroundColor = {0, 0, 1, 1};
    auto target = render::RenderTexture::Create(8, 8);
    camera->SetTargetTexture(target);
    auto* layer = eye->AddComponent<PostProcessLayer>();
    auto* volume = engine::SceneObject::Create("Volume")->AddComponent<PostProcessVolume>();
    volume->sharedProfile = std::make_shared<PostProcessProfile>();
    Tint* tint = volume->profile()->AddSettings<Tint>();
    // A profile holds one settings object per type, so adding the same type again returns the
    // existing one.
    EXPECT_EQ(volume->profile()->AddSettings<Tint>(), tint);
    Tint* found = nullptr;
    EXPECT_TRUE(volume->profile()->TryGetSettings(found));
    EXPECT_EQ(found, tint);
    // Reads the target again on each call, so it reflects the latest Render.
    const auto red = [&] { return target->ReadPixels()[0] == 255 && target->ReadPixels()[2] == 0; };
    camera->Render();
    EXPECT_TRUE(red());
    EXPECT_EQ(layer->effectsRunLastTime(), 1);
    tint->enabled.Override(false);
    camera->Render();
    EXPECT_FALSE(red());
    tint->enabled.Override(true);
    // The layer takes the values at render time: an edit to the profile shows in the next picture
    // with nothing to rebuild.
    tint->color.Override({0, 1, 0, 1});
    camera->Render();
    EXPECT_EQ(target->ReadPixels()[1], 255);
    layer->SetEnabled(false);
    camera->Render();
    EXPECT_EQ(target->ReadPixels()[2], 255);  // the camera's own blue
    layer->SetEnabled(true);
    // The pointers tint and found are not used from here on, because the profile gives up the
    // object they point to.
    volume->profile()->RemoveSettings<Tint>();
    camera->Render();
    // The layer is enabled again, so a count of 0 means it ran with nothing to draw and not that
    // it was skipped.
    EXPECT_EQ(layer->effectsRunLastTime(), 0);
    EXPECT_FALSE(volume->profile()->HasSettings<Tint>());
    render::RenderTexture::ReleaseUnusedTemporaries();
}

}  // namespace
