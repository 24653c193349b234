// A skeletal animation stand-in: skeleton data with named animations (a duration and events),
// an animation state that plays them on tracks (set, queue, loop, events), and the two
// components that carry a skeleton: SkeletonAnimation in the scene (a renderer that draws the
// skeleton's bounds as one textured quad with the skeleton shader: no bones, no skinning) and
// SkeletonGraphic in the UI (the state only; the UI layer draws it).
//
// AnimationState::Update(dt): each track's current entry advances by dt × the state's and the
// entry's time scale; events whose time it passed are raised (every loop again when looping),
// Complete each time it reaches its end; a queued entry starts when the current one has played
// for the queued entry's delay (a delay <= 0 means the current one's duration + delay), carrying
// the time left over. Replacing or clearing an entry raises End. Listeners that throw are logged.
// Main thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"

namespace fx {

struct SkeletonEvent {
    float time = 0;
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct SkeletonAnimationClip {
    std::string name;
    float duration = 1;
    std::vector<SkeletonEvent> events;
};

class SkeletonData {
public:
    explicit SkeletonData(std::string name = "skeleton") : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    // False (logged) for an empty or taken name, or a duration that is not a finite number >= 0.
    bool AddAnimation(SkeletonAnimationClip clip);
    const SkeletonAnimationClip* FindAnimation(const std::string& name) const;
    const std::vector<SkeletonAnimationClip>& animations() const { return m_animations; }
    engine::Vector2 size{1, 1};  // the bounds the stand-in draws, in world units

private:
    std::string m_name;
    std::vector<SkeletonAnimationClip> m_animations;
};

struct TrackEntry {
    int trackIndex = 0;
    std::string animationName;
    float animationEnd = 0;  // the clip's duration
    bool loop = false;
    float delay = 0;         // resolved: seconds of the previous entry before this one starts
    float trackTime = 0;
    float timeScale = 1;
    bool IsComplete() const { return trackTime >= animationEnd; }
};

class AnimationState {
public:
    explicit AnimationState(std::shared_ptr<const SkeletonData> data);

    float timeScale = 1;
    std::function<void(TrackEntry&)> onStart, onEnd, onComplete;
    std::function<void(TrackEntry&, const SkeletonEvent&)> onEvent;

    // Null (and a warning) for an animation the skeleton lacks or a negative track.
    std::shared_ptr<TrackEntry> SetAnimation(int track, const std::string& animation, bool loop);
    std::shared_ptr<TrackEntry> AddAnimation(int track, const std::string& animation, bool loop, float delay);
    std::shared_ptr<TrackEntry> GetCurrent(int track) const;
    void ClearTrack(int track);
    void ClearTracks();
    void Update(float dt);
    const std::shared_ptr<const SkeletonData>& data() const { return m_data; }

private:
    struct Track {
        std::shared_ptr<TrackEntry> current;
        std::deque<std::shared_ptr<TrackEntry>> queue;
    };
    Track* TrackAt(int track, bool create);
    std::shared_ptr<TrackEntry> MakeEntry(int track, const std::string& animation, bool loop);
    void Begin(Track& t, std::shared_ptr<TrackEntry> entry, float time);
    void Passed(TrackEntry& e, float from, float to);
    template <class F, class... A> void Notify(const F& listener, A&... args);

    std::shared_ptr<const SkeletonData> m_data;
    std::vector<Track> m_tracks;  // reserved for every track: listeners may add tracks mid-update
};

// What both skeleton components share: the data, the state made from it, the starting animation.
class SkeletonPlayer {
public:
    std::shared_ptr<const SkeletonData> skeletonData;
    std::string startingAnimation;
    bool startingLoop = false;
    float timeScale = 1;
    // Makes the state from skeletonData (again when overwrite); false without data.
    bool Initialize(bool overwrite = false);
    bool valid() const { return m_state != nullptr; }
    AnimationState* state() { return m_state.get(); }

protected:
    void Tick(float dt) {
        if (m_state) m_state->Update(dt * timeScale);
    }
    std::unique_ptr<AnimationState> m_state;
};

class SkeletonAnimation : public render::Renderer, public SkeletonPlayer {
public:
    static constexpr const char* SHADER_NAME = "Varn/Skeleton";
    SkeletonAnimation();
    void CollectDraws(render::DrawList& list) const override;

protected:
    void Awake() override { Initialize(); }
    void Update() override;

private:
    mutable render::Mesh m_quad{"Skeleton"};
};

class SkeletonGraphic : public engine::Behaviour, public SkeletonPlayer {
protected:
    void Awake() override { Initialize(); }
    void Update() override;
};

}  // namespace fx
