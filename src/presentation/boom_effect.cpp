/*
 * Drives a full-screen effect from a timer. The controller writes the centre and the distance into
 * the Boom settings of the volume's profile, while the registered callback hands the settings it
 * receives to Render, which passes them to the shader and blits the picture. Registration happens
 * in the controller's Awake, which also leaves the effect switched off until EnableBoom.
 */
#include "presentation/boom_effect.h"

#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/render_texture.h"

void BoomRenderer::Render(fx::PostProcessRenderContext& context, const Boom& settings) {
    if (!context.source || !context.destination) return;
    render::Material material("Hidden/Custom/boom");
    const engine::Vector2 start = settings.startPos.value;
    material.SetVector("_startPos", {start.x, start.y, 0, 0});
    material.SetFloat("_curWaveDis", settings.curWaveDis.value);
    render::Graphics::Blit(render::TextureRef(context.source), context.destination, &material, 0);
}

void BoomRenderer::Register() {
    // Registering under the type Boom is what the downcast in the callback relies on.
    fx::PostProcessEffects::Register<Boom>([](fx::PostProcessRenderContext& context, const fx::PostProcessEffectSettings& s) {
        Render(context, static_cast<const Boom&>(s));
    });
}

void BoomEffectController::Awake() {
    BoomRenderer::Register();
    DisableBoom();
}

void BoomEffectController::EnableBoom(engine::Vector2 startPos, float dur) {
    // A non-finite duration becomes 0, so the wave ends with the first update that finds any time
    // elapsed.
    totalDur = std::isfinite(dur) ? dur : 0;
    // Looked up on first use and kept; once found, later calls skip the profile.
    if (!m_boom && boomVolume && boomVolume->profile()) m_boom = boomVolume->profile()->GetSetting<Boom>();
    if (m_boom) {
        m_boom->startPos.value = startPos;
        m_boom->curWaveDis.value = 0;
    } else {
        engine::Log::Warning("[BoomEffectController] the volume's profile has no Boom settings");
    }
    if (ppLayer) ppLayer->SetEnabled(true);
    sceneObject().SetActive(true);
}

void BoomEffectController::DisableBoom() {
    if (ppLayer) ppLayer->SetEnabled(false);
    sceneObject().SetActive(false);
    elapsedTime = 0;
}

void BoomEffectController::Update() {
    elapsedTime += engine::Time::deltaTime();
    if (elapsedTime > totalDur) {
        DisableBoom();
        return;
    }
    // Whole seconds are dropped, so a long wave starts over every second: 1.25 s gives a distance
    // of 0.25.
    if (m_boom) m_boom->curWaveDis.value = std::fmod(elapsedTime, 1.0f);
}
