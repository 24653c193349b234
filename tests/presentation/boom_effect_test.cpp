// The shock wave: its settings driven over time, the layer and object switched, and the effect
// drawn by the camera's post-process layer.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/fx/post_process.h"
#include "platform/render/camera.h"
#include "platform/render/render_texture.h"
#include "presentation/boom_effect.h"
#include "support/engine_fixture.h"

namespace {

class BoomTest : public testsupport::EngineTest {};

TEST_F(BoomTest, AWaveOfTwoAndAHalfSecondsRunsTwiceAndHalfThenHides) {
    engine::SceneObject* eye = engine::SceneObject::Create("Eye");
    auto* camera = eye->AddComponent<render::Camera>();
    auto target = render::RenderTexture::Create(8, 8);
    camera->SetTargetTexture(target);
    auto* layer = eye->AddComponent<fx::PostProcessLayer>();
    auto* volume = engine::SceneObject::Create("Volume")->AddComponent<fx::PostProcessVolume>();
    volume->sharedProfile = std::make_shared<fx::PostProcessProfile>();
    Boom* boom = volume->profile()->AddSettings<Boom>();
    engine::SceneObject* o = engine::SceneObject::Create("Boom");
    auto* controller = o->AddComponent<BoomEffectController>();
    controller->ppLayer = layer;
    controller->boomVolume = volume;
    EXPECT_FALSE(o->activeSelf());  // hidden when made

    controller->EnableBoom({0.25f, 0.75f}, 2.5f);
    EXPECT_TRUE(o->activeSelf());
    EXPECT_TRUE(layer->enabled());
    EXPECT_EQ(boom->startPos.value, (engine::Vector2{0.25f, 0.75f}));
    std::vector<float> waves;
    for (int i = 0; i < 10; ++i) {
        Frames(1, 0.25f);
        waves.push_back(boom->curWaveDis.value);
    }
    // 0 to 1 twice, then half again.
    EXPECT_EQ(waves, (std::vector<float>{0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f}));
    EXPECT_TRUE(o->activeSelf());
    camera->Render();
    EXPECT_EQ(layer->effectsRunLastTime(), 1);  // the wave drawn through its shader
    Frames(1, 0.25f);
    EXPECT_FALSE(o->activeSelf());
    EXPECT_FALSE(layer->enabled());
    EXPECT_EQ(controller->elapsedTime, 0);
    // Without Boom settings in the profile the wave is logged as missing; the switches still work.
    volume->profile()->RemoveSettings<Boom>();
    engine::SceneObject* o2 = engine::SceneObject::Create("Boom 2");
    auto* bare = o2->AddComponent<BoomEffectController>();
    bare->boomVolume = volume;
    bare->EnableBoom({0, 0}, 1);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "no Boom settings"));
    EXPECT_TRUE(o2->activeSelf());
    render::RenderTexture::ReleaseUnusedTemporaries();
}

}  // namespace
