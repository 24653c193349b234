/*
 * Moves a source's volume towards a target in a coroutine, one step per frame. Two maps link the
 * static calls to the running coroutines: one holds a counter that each accepted StartFade raises,
 * the other the mark that IsFading reads. A coroutine remembers the counter it began with and
 * gives way once it differs, leaving the mark to its successor.
 */
#include "presentation/audio_source_fader.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>

#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/task.h"
#include "platform/engine/time.h"
#include "platform/fx/audio.h"

namespace {

// Keyed by the source's instance id (never reused), so a destroyed source leaves no dangling key.
std::unordered_map<std::uint64_t, std::uint64_t>& Generations() {
    static std::unordered_map<std::uint64_t, std::uint64_t> generations;
    return generations;
}
std::unordered_map<std::uint64_t, bool>& Fading() {
    static std::unordered_map<std::uint64_t, bool> fading;
    return fading;
}

void CallBack(const std::function<void()>& callback) {
    if (!callback) return;
    try {
        callback();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("[AudioSourceFader] fade callback failed: ") + e.what());
    }
}

// The parameters are taken by value because the coroutine lives on after StartFade returns.
engine::Task<void> Fade(engine::Ref<fx::AudioSource> source, float duration, float target, std::function<void()> callback) {
    const std::uint64_t id = source->InstanceId();
    Fading()[id] = true;
    const float start = source->volume();
    const std::uint64_t generation = Generations()[id];
    // Written as a negation so that a NaN duration also ends here.
    if (!(duration > 0)) {
        Fading()[id] = false;
        CallBack(callback);
        co_return;
    }
    float elapsed = 0;
    while (elapsed < duration && Generations()[id] == generation) {
        elapsed += engine::Time::deltaTime();
        if (!source) co_return;
        // With start 1, target 0 and duration 2, an elapsed 0.5 gives 1 + 0.25 * -1 = 0.75; the
        // clamp makes a last frame that overshoots land on the target.
        source->SetVolume(start + std::clamp(elapsed / duration, 0.0f, 1.0f) * (target - start));
        co_await engine::NextFrame{};
    }
    if (Generations()[id] != generation || !source) co_return;  // overtaken: the newer fade goes on
    Fading()[id] = false;
    CallBack(callback);
}

}  // namespace

void AudioSourceFader::StartFade(fx::AudioSource* audioSource, float duration, float targetVolume, std::function<void()> callback) {
    if (!audioSource || !audioSource->IsAlive()) {
        engine::Log::Error("[AudioSourceFader] StartFade without an audio source");
        return;
    }
    // Raised before the coroutine is made, so an older loop sees a mismatch at its next check.
    ++Generations()[audioSource->InstanceId()];
    engine::StartTask(audioSource, Fade(engine::Ref<fx::AudioSource>(audioSource), duration, targetVolume, std::move(callback)));
}

bool AudioSourceFader::IsFading(const fx::AudioSource* audioSource) {
    if (!audioSource) return false;
    // Using find instead of [] keeps a mere query from adding an entry.
    auto it = Fading().find(audioSource->InstanceId());
    return it != Fading().end() && it->second;
}
