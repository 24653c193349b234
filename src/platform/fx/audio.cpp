/*
 * Keeps playing sources moving through their clips and reports what each would sound like to one
 * replaceable output. LateUpdate does the work: it advances the position, handles the clip's end,
 * then sends the volume scaled by the listener to AudioOutput::Current. The output and the
 * listener's state are process-wide statics in this file.
 */
#include "platform/fx/audio.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"

namespace fx {

namespace {

// Built on first use, so it does not depend on the order in which other statics are initialised.
// It starts with a null output and Install never stores null, which lets Current dereference it
// unchecked.
std::unique_ptr<AudioOutput>& Output() {
    static std::unique_ptr<AudioOutput> output = std::make_unique<NullAudioOutput>();
    return output;
}

struct ListenerState {
    float volume = 1;
    bool paused = false;
};
ListenerState& Listener() {
    static ListenerState state;
    return state;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, float lengthSeconds, int channels, int frequency) {
    if (!std::isfinite(lengthSeconds) || lengthSeconds <= 0 || channels < 1 || frequency < 1) {
        engine::Log::Error("[Audio] clip \"" + name + "\" needs a length above 0 s, a channel and a frequency");
        return nullptr;
    }
    return std::make_shared<AudioClip>(std::move(name), lengthSeconds, channels, frequency);
}

AudioOutput& AudioOutput::Current() { return *Output(); }
void AudioOutput::Install(std::unique_ptr<AudioOutput> output) {
    Output() = output ? std::move(output) : std::make_unique<NullAudioOutput>();
}

void NullAudioOutput::Heard(const AudioSource& source, float volume, float clipTime) {
    // Dropping the oldest record before adding one keeps the count at 65536 or below.
    if (m_records.size() >= MAX_RECORDS) m_records.pop_front();
    m_records.push_back({engine::Time::unscaledTime(), source.InstanceId(), volume, clipTime});
}

// Searches from the newest record back. A result of 0 can mean a silent source as well as one not
// heard.
float NullAudioOutput::VolumeAt(const AudioSource& source, double time) const {
    for (auto r = m_records.rbegin(); r != m_records.rend(); ++r)
        if (r->sourceId == source.InstanceId() && std::fabs(r->time - time) <= 1e-6) return r->volume;  // float steps add up
    return 0;
}

float AudioListener::volume() { return Listener().volume; }
void AudioListener::SetVolume(float volume) {
    // Tested apart because std::clamp would let NaN through; infinities are clamped to the ends of
    // the range.
    if (std::isnan(volume)) {
        engine::Log::Warning("[Audio] listener volume is not a number; ignored");
        return;
    }
    Listener().volume = std::clamp(volume, 0.0f, 1.0f);
}
bool AudioListener::pause() { return Listener().paused; }
void AudioListener::SetPause(bool paused) { Listener().paused = paused; }

void AudioSource::SetVolume(float volume) {
    if (std::isnan(volume)) {
        engine::Log::Warning("[Audio] volume of " + sceneObject().name() + " is not a number; ignored");
        return;
    }
    m_volume = std::clamp(volume, 0.0f, 1.0f);
}

// A negative pitch plays the clip backwards and 0 holds it in place.
void AudioSource::SetPitch(float pitch) {
    if (std::isnan(pitch)) {
        engine::Log::Warning("[Audio] pitch of " + sceneObject().name() + " is not a number; ignored");
        return;
    }
    m_pitch = std::clamp(pitch, -3.0f, 3.0f);
}

// Without a clip the position is 0, as there is no length to clamp to.
void AudioSource::SetTime(float seconds) {
    if (!std::isfinite(seconds)) return;
    m_time = clip ? std::clamp(seconds, 0.0f, clip->length()) : 0;
}

void AudioSource::Play() {
    if (!clip) {
        engine::Log::Warning("[Audio] " + sceneObject().name() + " has no clip to play");
        return;
    }
    m_playing = true;
    m_paused = false;
    // Backwards playback starts at the clip's end, since at 0 there would be nothing left to play.
    m_time = m_pitch < 0 ? clip->length() : 0;
}

void AudioSource::Stop() {
    m_playing = false;
    m_paused = false;
    m_time = 0;
}

void AudioSource::Pause() {
    // Ignored on a stopped source, so a later Play or UnPause meets no stale pause.
    if (m_playing) m_paused = true;
}

void AudioSource::UnPause() { m_paused = false; }

void AudioSource::Start() {
    // The clip is tested here so that a source without one starts quietly, without the warning
    // from Play.
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::LateUpdate() {
    if (!isPlaying() || !clip) return;
    m_time += engine::Time::unscaledDeltaTime() * m_pitch;
    const float length = clip->length();
    // A source that ends in this frame stops without a last report to the output.
    if (m_time >= length || m_time < 0) {
        if (!loop) {
            Stop();
            return;
        }
        // fmod keeps the sign, hence the correction. With a 2 s clip, 2.2 becomes 0.2, and -0.3
        // stays -0.3 and then becomes 1.7.
        m_time = std::fmod(m_time, length);
        if (m_time < 0) m_time += length;
    }
    // A muted source, or one under a paused listener, still advances and is reported at volume 0.
    const float heard = (mute || Listener().paused) ? 0.0f : m_volume * Listener().volume;
    AudioOutput::Current().Heard(*this, heard, m_time);
}

engine::Tween DOFade(AudioSource& source, float endVolume, float duration) {
    // The tween's functions hold a Ref and test it on each call, because the source may be gone
    // while the tween still runs. Values pass through SetVolume, so a fade towards 2 stays at 1
    // once it gets there.
    engine::Ref<AudioSource> ref(&source);
    return engine::Tweens::To([ref] { return ref ? ref->volume() : 0.0f; },
                              [ref](float v) {
                                  if (ref) ref->SetVolume(v);
                              },
                              endVolume, duration)
        .SetLink(source.sceneObject());
}

}  // namespace fx
