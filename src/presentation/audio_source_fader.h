// AudioSourceFader: volume fades of audio sources, one running fade per source.
//
// StartFade bumps the source's fade generation and starts a task owned by the source: it marks the
// source as fading, takes the start volume, and every frame while the elapsed time is below the
// duration and no newer fade began, adds the frame time and sets volume = start + clamp(elapsed /
// duration, 0, 1) * (target - start); at the end it clears the mark and calls back. A fade
// overtaken by a newer one ends silently. A duration of 0 or less clears the mark and calls back at
// once, leaving the volume. A destroyed source ends its fade (no callback). Main thread.
#pragma once

#include <functional>

namespace fx {
class AudioSource;
}

class AudioSourceFader {
public:
    // A null source is logged and nothing runs.
    static void StartFade(fx::AudioSource* audioSource, float duration, float targetVolume, std::function<void()> callback);
    // False for a source never faded.
    static bool IsFading(const fx::AudioSource* audioSource);
};
