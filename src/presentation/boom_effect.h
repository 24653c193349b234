// The full-screen shock wave: Boom (its post-process settings), BoomRenderer (draws the picture
// through the shader "Hidden/Custom/boom") and BoomEffectController (runs one wave for a while).
//
// EnableBoom(startPos, dur) sets the wave's centre and restarts it at 0, switches the camera's
// post-process layer on and shows the controller's object; every frame while shown the elapsed
// time grows, the wave's distance is its fractional part, and past `totalDur` DisableBoom()
// switches the layer off, hides the object and resets the time. Main thread.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/fx/post_process.h"

struct Boom : fx::PostProcessEffectSettings {
    fx::Vector2Parameter startPos{engine::Vector2{0.5f, 0.5f}};
    fx::FloatParameter curWaveDis{0.5f};
};

class BoomRenderer {
public:
    // Draws context.source into context.destination through "Hidden/Custom/boom" pass 0.
    static void Render(fx::PostProcessRenderContext& context, const Boom& settings);
    // Makes the renderer the one post-process layers use for Boom settings (once is enough).
    static void Register();
};

class BoomEffectController : public engine::Behaviour {
public:
    engine::Ref<fx::PostProcessLayer> ppLayer;
    engine::Ref<fx::PostProcessVolume> boomVolume;
    float totalDur = 1;
    float elapsedTime = 0;

    void EnableBoom(engine::Vector2 startPos, float dur);
    void DisableBoom();
    Boom* boomSetting() const { return m_boom; }

protected:
    void Awake() override;
    void Update() override;

private:
    Boom* m_boom = nullptr;
};
