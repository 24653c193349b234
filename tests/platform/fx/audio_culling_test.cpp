// Audio sources heard through the recording output, and culling groups reporting the state
// changes of spheres that cross distance bands and the camera's view.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/fx/audio.h"
#include "platform/fx/culling_group.h"
#include "platform/render/camera.h"
#include "support/engine_fixture.h"

namespace {

using namespace fx;

// Plays sources into an output that records volumes, so a test can ask afterwards what was heard
// at a given time.
class AudioTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        // The engine must be set up before the output is replaced.
        EngineTest::SetUp();
        AudioOutput::Install(nullptr);
        // Installing nullptr is expected to leave the recording output current; the cast yields
        // null if another kind is active.
        output = dynamic_cast<NullAudioOutput*>(&AudioOutput::Current());
    }
    // The source begins playing by itself in its first frame. A test that wants to start it by
    // hand must clear playOnAwake before running a frame.
    AudioSource* MakeSource(float clipLength, bool loop = false) {
        auto* s = engine::SceneObject::Create("Music")->AddComponent<AudioSource>();
        s->clip = AudioClip::Create("theme", clipLength);
        s->loop = loop;
        return s;
    }
    NullAudioOutput* output = nullptr;
};

TEST_F(AudioTest, AFadeIsHeardAtTheChosenTimes) {
    AudioSource* music = MakeSource(10);
    Frames(1, 0.1f);  // Start plays it (play on awake)
    ASSERT_TRUE(music->isPlaying());
    DOFade(*music, 0, 1).SetEase(engine::Ease::Linear);
    // Samples are looked up by unscaled time, so the fade's starting moment is the origin for the
    // offsets below.
    const double start = engine::Time::unscaledTime();
    // All 1.2 s are played first and the volumes queried afterwards. A linear fade from 1 to 0
    // over 1 s gives 0.9 at 0.1 s and stays at 0 after the end.
    Frames(12, 0.1f);
    for (const auto& [after, heard] : std::vector<std::pair<double, float>>{{0.1, 0.9f}, {0.5, 0.5f}, {0.8, 0.2f}, {1.0, 0}, {1.2, 0}})
        EXPECT_NEAR(output->VolumeAt(*music, start + after), heard, 1e-4) << "at " << after << " s";
    EXPECT_NEAR(music->volume(), 0, 1e-6);
    EXPECT_TRUE(music->isPlaying());  // a faded-out source still plays, silently
    // The listener scales what is heard; mute silences it.
    music->SetVolume(0.8f);
    AudioListener::SetVolume(0.5f);
    Frames(1, 0.1f);
    // Source volume times listener volume: 0.8 * 0.5 = 0.4.
    EXPECT_NEAR(output->VolumeAt(*music, engine::Time::unscaledTime()), 0.4f, 1e-6);
    music->mute = true;
    Frames(1, 0.1f);
    EXPECT_EQ(output->VolumeAt(*music, engine::Time::unscaledTime()), 0);
    // The listener volume is static, so it is put back to 1 instead of leaking into later tests.
    AudioListener::SetVolume(1);
}

TEST_F(AudioTest, PlayStopPauseAndTheClipsEndOnTheEngineClock) {
    AudioSource* once = MakeSource(0.5f);
    once->playOnAwake = false;
    AudioSource* looping = MakeSource(0.5f, true);
    looping->playOnAwake = false;
    once->Play();
    looping->Play();
    Frames(3, 0.1f);
    EXPECT_NEAR(once->time(), 0.3f, 1e-5);
    once->Pause();
    // These 0.2 s pass while the source is paused, so its position has to stay at 0.3 s. The
    // looping source keeps running.
    Frames(2, 0.1f);
    EXPECT_FALSE(once->isPlaying());
    EXPECT_NEAR(once->time(), 0.3f, 1e-5);
    once->UnPause();
    // Resuming at 0.3 s, the one-shot source would reach 0.6 s, beyond its 0.5 s clip, so it stops
    // on its own.
    Frames(3, 0.1f);
    EXPECT_FALSE(once->isPlaying());  // reached its end
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_NEAR(looping->time(), 0.3f, 1e-4);  // 0.8 s into a 0.5 s loop
    // Stop also rewinds to 0, unlike Pause, which keeps the position.
    looping->Stop();
    EXPECT_EQ(looping->time(), 0);
    Frames(1, 0.1f);
    EXPECT_EQ(output->VolumeAt(*looping, engine::Time::unscaledTime()), 0);
}

TEST_F(AudioTest, BadInputIsLoggedAndDestroyedSourcesEndTheirFades) {
    // A clip needs a finite length above zero; otherwise Create returns null instead of a clip.
    EXPECT_EQ(AudioClip::Create("broken", std::nanf("")), nullptr);
    EXPECT_EQ(AudioClip::Create("empty", 0), nullptr);
    AudioSource* s = MakeSource(1);
    s->clip.reset();
    s->Play();
    EXPECT_FALSE(s->isPlaying());
    s->SetVolume(std::nanf(""));
    // NaN must be turned away explicitly, since its comparisons are false and range checks can let
    // it through. The old volume of 1 stays.
    EXPECT_EQ(s->volume(), 1);
    s->SetVolume(7);
    // A volume above the range also leaves the source at 1.
    EXPECT_EQ(s->volume(), 1);
    for (const char* what : {"needs a length", "has no clip", "is not a number"})
        EXPECT_TRUE(LoggedContains(engine::LogType::Warning, what) || LoggedContains(engine::LogType::Error, what)) << what;
    engine::Tween fade = DOFade(*s, 0, 1);
    Frames(1, 0.1f);
    engine::Destroy(&s->sceneObject());
    // Only 0.3 s of the 1 s fade has passed by now, so an inactive tween means that the destroyed
    // source ended it, not its duration.
    Frames(2, 0.1f);
    EXPECT_FALSE(fade.IsActive());
}

class CullingTest : public testsupport::EngineTest {
protected:
    // Builds a square orthographic view centred on the origin. A half-height of 5 with aspect 1
    // covers -5 to 5 in both x and y, which the tests use to place spheres inside, on and outside
    // the edge.
    render::Camera* MakeCamera() {
        engine::SceneObject* o = engine::SceneObject::Create("Main Camera");
        auto* camera = o->AddComponent<render::Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 5;
        camera->SetAspect(1);
        o->node().SetPosition({0, 0, -10});
        return camera;
    }
    std::vector<CullingGroupEvent> events;
};

TEST_F(CullingTest, SpheresCrossingBandsAndTheViewRaiseExactlyTheirChanges) {
    render::Camera* camera = MakeCamera();
    CullingGroup group;
    group.SetTargetCamera(camera);
    const BoundingSphere spheres[] = {{{0, 0, 0}, 1}, {{20, 0, 0}, 1}, {{0, 3, 0}, 0.5f}};
    group.SetBoundingSpheres(spheres);
    // Two limits make three bands: 0 below 5, 1 from 5 on, and 2 beyond 15. Distance is measured
    // to the sphere's surface, not its centre.
    const float bands[] = {5, 15};
    group.SetBoundingDistances(bands);
    group.SetDistanceReferencePoint(engine::Vector3{0, 0, 0});
    group.onStateChanged = [&](const CullingGroupEvent& e) { events.push_back(e); };
    Frames(1);
    // First check: 0 and 2 visible in band 0; 1 outside the view, 19 away: band 2.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].index == 0 && events[0].hasBecomeVisible() && events[0].currentDistance == 0);
    // A new sphere starts as unseen in band 0. This one is still unseen, but its move from band 0
    // to 2 is a change and gets reported.
    EXPECT_TRUE(events[1].index == 1 && !events[1].isVisible && events[1].currentDistance == 2 && events[1].previousDistance == 0);
    EXPECT_TRUE(events[2].index == 2 && events[2].hasBecomeVisible());
    events.clear();
    Frames(3);
    EXPECT_TRUE(events.empty());  // nothing moved, nothing reported

    // Sphere 0 moves to x = 6: still seen through its edge (view edge at 5), band 1 (5 from its surface).
    group.SetBoundingSphere(0, {{6, 0, 0}, 1});
    // Sphere 2 leaves the view upwards but stays in band 0's reach? No: 5.5 - 0.5 = 5, band 1.
    group.SetBoundingSphere(2, {{0, 5.5f, 0}, 0.5f});
    Frames(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].index == 0 && events[0].isVisible && events[0].wasVisible && events[0].currentDistance == 1 &&
                events[0].previousDistance == 0);
    // Its lower edge just touches the top of the view at y = 5, which still counts as visible.
    EXPECT_TRUE(events[1].index == 2 && events[1].isVisible && events[1].currentDistance == 1);
    events.clear();
    // Its near edge is now at 5.5, outside the view but still in band 1, so only visibility
    // changes.
    group.SetBoundingSphere(0, {{6.5f, 0, 0}, 1});  // fully outside the view now
    // The centre is about 2.83 away, so the surface is at about 1.83, in band 0.
    group.SetBoundingSphere(1, {{2, 2, 0}, 1});     // comes into view and near
    Frames(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].index == 0 && events[0].hasBecomeInvisible() && events[0].currentDistance == 1);
    EXPECT_TRUE(events[1].index == 1 && events[1].hasBecomeVisible() && events[1].currentDistance == 0 && events[1].previousDistance == 2);
    EXPECT_TRUE(group.IsVisible(1));
    EXPECT_EQ(group.GetDistance(1), 0);
    // Room for all three spheres, so the query cannot run out of space. Spheres 1 and 2 are
    // visible and the lower index comes first.
    int visible[3];
    EXPECT_EQ(group.QueryIndices(true, visible), 2);
    EXPECT_EQ(visible[0], 1);
    events.clear();
    // Moving the camera changes visibility; a reference node moves the bands.
    camera->node().SetPosition({6.5f, 0, -10});
    engine::SceneObject* player = engine::SceneObject::Create("Player");
    player->node().SetPosition({100, 0, 0});
    // The reference is now a node 100 units away. All three surfaces are more than 90 from it, so
    // each sphere moves to band 2 and raises one event, even sphere 1, whose visibility is
    // unchanged.
    group.SetDistanceReferencePoint(&player->node());
    Frames(1);
    EXPECT_EQ(events.size(), 3u);
    for (const auto& e : events) EXPECT_EQ(e.currentDistance, 2);
}

TEST_F(CullingTest, BadInputAndADestroyedCameraAreHandled) {
    render::Camera* camera = MakeCamera();
    CullingGroup group;
    group.SetTargetCamera(camera);
    // Only the first sphere is valid; the others have a NaN centre and a negative radius, and must
    // not raise events.
    const BoundingSphere spheres[] = {{{0, 0, 0}, 1}, {{std::nanf(""), 0, 0}, 1}, {{0, 0, 0}, -1}};
    group.SetBoundingSpheres(spheres);
    // A count beyond the three spheres supplied must not make the group read past them.
    group.SetBoundingSphereCount(7);
    EXPECT_EQ(group.boundingSphereCount(), 3);
    const float unsorted[] = {10, 5};
    group.SetBoundingDistances(unsorted);
    group.onStateChanged = [&](const CullingGroupEvent& e) { events.push_back(e); };
    Frames(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].index, 0);
    events.clear();
    // Losing the camera makes the one visible sphere invisible, and that change is reported like
    // any other.
    engine::DestroyImmediate(&camera->sceneObject());
    Frames(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].hasBecomeInvisible());
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "target camera was destroyed"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "ascending"));
    // A callback that disposes its group ends the check.
    render::Camera* again = MakeCamera();
    group.SetTargetCamera(again);
    group.SetBoundingSpheres(spheres);
    // The group is disposed from inside its own check, which must then stop using the spheres. The
    // second frame runs with the group already emptied.
    group.onStateChanged = [&](const CullingGroupEvent&) { group.Dispose(); };
    Frames(2);
    EXPECT_EQ(group.boundingSphereCount(), 0);
}

}  // namespace
