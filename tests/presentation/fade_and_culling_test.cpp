// Volume fades of AudioSourceFader and the culling controllers, on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/fx/animator.h"
#include "platform/fx/audio.h"
#include "platform/render/camera.h"
#include "presentation/audio_source_fader.h"
#include "presentation/cull_group_controller.h"
#include "support/engine_fixture.h"

namespace {

// Drives volume fades and visibility culling with fixed frame steps, so that volumes and callback
// times can be worked out by hand. The fader tests share a source built by Source and follow a
// fade through its steps, its replacement by a newer one and the destruction of its source. The
// culling tests share one orthographic main camera and move either the objects or the camera, then
// run a frame before they read the result.
class FaderTest : public testsupport::EngineTest {
protected:
    fx::AudioSource* Source() {
        auto* s = engine::SceneObject::Create("Music")->AddComponent<fx::AudioSource>();
        s->clip = fx::AudioClip::Create("theme", 60);
        return s;
    }
};

TEST_F(FaderTest, AFadeStepsEveryFrameAndCallsBackAtItsEnd) {
    fx::AudioSource* s = Source();
    EXPECT_FALSE(AudioSourceFader::IsFading(s));
    // The frame run here gives the immediate first step a frame time of 0.25 s, so a 1 s fade from
    // 1 to 0 stands at 0.75 as soon as StartFade returns.
    Frames(1, 0.25f);
    int done = 0;
    // The first step runs at once with the frame time of the frame it starts in.
    AudioSourceFader::StartFade(s, 1, 0, [&] { ++done; });
    EXPECT_TRUE(AudioSourceFader::IsFading(s));
    EXPECT_NEAR(s->volume(), 0.75f, 1e-5);
    Frames(1, 0.25f);
    EXPECT_NEAR(s->volume(), 0.5f, 1e-5);
    Frames(2, 0.25f);
    EXPECT_NEAR(s->volume(), 0, 1e-5);
    // The volume reaches 0 on the fourth step (0.75, 0.5, 0.25, 0), but the callback comes only in
    // the frame after it.
    EXPECT_EQ(done, 0);
    Frames(1, 0.25f);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(AudioSourceFader::IsFading(s));
}

TEST_F(FaderTest, OnlyTheLatestOfTwoFadesRunsToItsEndAndZeroDurationCallsBackAtOnce) {
    fx::AudioSource* s = Source();
    Frames(1, 0.25f);
    std::vector<std::string> calls;
    AudioSourceFader::StartFade(s, 1, 0, [&] { calls.push_back("first"); });
    AudioSourceFader::StartFade(s, 0.5f, 1, [&] { calls.push_back("second"); });
    // Six frames give 1.5 s, enough for both fades to finish, so a lone "second" shows that the
    // newer fade dropped the older one together with its callback.
    Frames(6, 0.25f);
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
    EXPECT_NEAR(s->volume(), 1, 1e-5);
    s->SetVolume(0.3f);
    AudioSourceFader::StartFade(s, 0, 1, [&] { calls.push_back("instant"); });
    EXPECT_EQ(calls.back(), "instant");
    // With a zero duration the callback runs inside StartFade and the volume is left alone: it
    // stays at 0.3 and does not jump to the target 1.
    EXPECT_NEAR(s->volume(), 0.3f, 1e-6);
    EXPECT_FALSE(AudioSourceFader::IsFading(s));
    // A destroyed source ends its fade without a callback; no source is logged.
    AudioSourceFader::StartFade(s, 1, 0, [&] { calls.push_back("never"); });
    engine::Destroy(&s->sceneObject());
    Frames(8, 0.25f);
    EXPECT_EQ(calls.back(), "instant");
    AudioSourceFader::StartFade(nullptr, 1, 0, nullptr);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "without an audio source"));
}

class CullControllerTest : public testsupport::EngineTest {
protected:
    // The camera needs the MainCamera tag, because the controllers look it up that way. With
    // half-height 5 and aspect 1 it sees x and y from -5 to 5 around its own position. The base
    // SetUp runs first, before objects are created.
    void SetUp() override {
        EngineTest::SetUp();
        engine::SceneObject* eye = engine::SceneObject::Create("Main Camera");
        eye->SetTag("MainCamera");
        eye->node().SetPosition({0, 0, -10});
        camera = eye->AddComponent<render::Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 5;
        camera->SetAspect(1);
    }
    render::Camera* camera = nullptr;
};

TEST_F(CullControllerTest, ObjectsOutOfViewAreHiddenUnlessAnimated) {
    engine::SceneObject* plain = engine::SceneObject::Create("Plain");
    auto* c1 = plain->AddComponent<CullGroupController>();
    engine::SceneObject* animated = engine::SceneObject::Create("Animated");
    animated->AddComponent<fx::Animator>();
    auto* c2 = animated->AddComponent<CullGroupController>();
    c1->Init();
    c2->Init();
    EXPECT_TRUE(plain->activeSelf());
    plain->node().SetPosition({20, 0, 0});
    animated->node().SetPosition({20, 0, 0});
    // A moved object has to report its new place through UpdatePos, and the change of visibility
    // is read after the next frame. At x = 20 both objects lie outside the view, which ends at 5.
    c1->UpdatePos();
    c2->UpdatePos();
    Frames(1);
    EXPECT_FALSE(plain->activeSelf());
    EXPECT_TRUE(animated->activeSelf());  // its enabled animator keeps it shown
    plain->node().SetPosition({1, 0, 0});
    // UpdatePos is called while the object is inactive, and that is enough to bring it back.
    c1->UpdatePos();
    Frames(1);
    EXPECT_TRUE(plain->activeSelf());
    // Out of view from the start: hidden by Init itself.
    engine::SceneObject* far = engine::SceneObject::Create("Far");
    far->node().SetPosition({0, 50, 0});
    far->AddComponent<CullGroupController>()->Init();
    EXPECT_FALSE(far->activeSelf());
}

TEST_F(CullControllerTest, MultipleSpheresReportTheirVisibilityChanges) {
    auto* m = engine::SceneObject::Create("Crowd")->AddComponent<MultipleCullGroupController>();
    m->AddBoundingSphere(0, 0, 0);
    m->AddBoundingSphere(20, 0, 0);
    std::vector<std::pair<int, bool>> seen;
    ASSERT_TRUE(m->Apply([&](int index, bool visible) { seen.emplace_back(index, visible); }));
    Frames(1);
    // Only the sphere in view is reported at first. Sphere 1 starts hidden and gets no call, so a
    // listener has to assume hidden until told otherwise.
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{0, true}}));
    seen.clear();
    camera->node().SetPosition({20, 0, -10});
    Frames(1);
    // The view now spans x from 15 to 25, so sphere 0 leaves it and sphere 1 enters, reported in
    // index order.
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}}));
    m->Clear();
    EXPECT_EQ(m->sphereCount(), 0);
    camera->node().SetPosition({0, 0, -10});
    Frames(1);
    // Moving the camera back would change both spheres, so the unchanged size shows that Clear
    // also stops the callbacks.
    EXPECT_EQ(seen.size(), 2u);
    // Without a main camera nothing is culled.
    camera->sceneObject().SetTag("Untagged");
    auto* lonely = engine::SceneObject::Create("Lonely")->AddComponent<MultipleCullGroupController>();
    EXPECT_FALSE(lonely->Apply(nullptr));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "no camera tagged MainCamera"));
}

}  // namespace
