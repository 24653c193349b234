// Sound without a sound card: clips with a length, sources that play them on the engine clock,
// and an output device that receives, every frame, what each playing source would sound like.
//
// A playing source advances its clip by the frame's unscaled time times its pitch in its
// LateUpdate (after scripts, tasks and tweens have set its volume), wraps or stops at the clip's
// end, and then tells the output what would be heard: volume × the listener's volume (0 when
// muted or the listener is paused). The null output (the default) records those figures, so a
// test or a tool can read a fade back. Main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/tween.h"

namespace fx {

class AudioClip {
public:
    // Null (and a "[Audio]" error) for a length that is not a finite number above 0.
    static std::shared_ptr<AudioClip> Create(std::string name, float lengthSeconds, int channels = 2, int frequency = 44100);
    const std::string& name() const { return m_name; }
    float length() const { return m_length; }
    int channels() const { return m_channels; }
    int frequency() const { return m_frequency; }
    int samples() const { return static_cast<int>(static_cast<double>(m_length) * m_frequency); }

    AudioClip(std::string name, float length, int channels, int frequency)
        : m_name(std::move(name)), m_length(length), m_channels(channels), m_frequency(frequency) {}

private:
    std::string m_name;
    float m_length;
    int m_channels, m_frequency;
};

class AudioSource;

// Where the sources' sound goes. Heard runs once per frame for every playing source.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void Heard(const AudioSource& source, float volume, float clipTime) = 0;

    // The output in use (a NullAudioOutput unless one was installed; null installs a fresh one).
    static AudioOutput& Current();
    static void Install(std::unique_ptr<AudioOutput> output);
};

class NullAudioOutput final : public AudioOutput {
public:
    static constexpr std::size_t MAX_RECORDS = 1 << 16;  // older records are dropped beyond this
    struct Record {
        double time;             // the engine's unscaled time of the frame
        std::uint64_t sourceId;  // the source's instance id
        float volume, clipTime;
    };
    void Heard(const AudioSource& source, float volume, float clipTime) override;
    const std::deque<Record>& records() const { return m_records; }
    // The volume heard from the source in the frame at `time` (0: it was not heard in that frame).
    float VolumeAt(const AudioSource& source, double time) const;
    void Clear() { m_records.clear(); }

private:
    std::deque<Record> m_records;
};

// The one listener: its volume scales every source; paused, nothing is heard.
class AudioListener {
public:
    static float volume();
    static void SetVolume(float volume);  // clamped to 0..1; not a number is ignored with a warning
    static bool pause();
    static void SetPause(bool paused);
};

class AudioSource : public engine::Behaviour {
public:
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;

    float volume() const { return m_volume; }
    // Clamped to 0..1; a value that is not a number is ignored with a warning.
    void SetVolume(float volume);
    float pitch() const { return m_pitch; }
    void SetPitch(float pitch);  // -3..3, as the engine's sources take it
    float time() const { return m_time; }
    void SetTime(float seconds);

    // Play starts the clip from its start (logged and ignored without a clip); Pause keeps the
    // place, UnPause goes on from it; Stop goes back to the start.
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    bool isPlaying() const { return m_playing && !m_paused; }

protected:
    void Start() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    float m_volume = 1, m_pitch = 1, m_time = 0;
    bool m_playing = false, m_paused = false;
};

// A tween of the source's volume to `endVolume`, ended with the source's object.
engine::Tween DOFade(AudioSource& source, float endVolume, float duration);

}  // namespace fx
