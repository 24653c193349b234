/*
 * Plays named clips on numbered tracks and reports their start, events, completion and end to
 * listeners. SkeletonData holds the clips, AnimationState moves the tracks through time, and a
 * player creates the state from its data. Every change of entry goes through Begin, and every
 * stretch of played time through Passed, which finds the events inside it. Drawing does not depend
 * on the tracks: SkeletonAnimation submits one quad of the data's size.
 */
#include "platform/fx/skeleton.h"

#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/engine/vector4.h"
#include "platform/render/material.h"
#include "platform/render/shader.h"
#include "platform/render/shader_inputs.h"

namespace fx {

namespace {

constexpr int MAX_TRACKS = 64;

// Texture × vertex colour × _Color, alpha blended: how the skeleton's attachments draw.
engine::Vector4 SkeletonFragment(const render::ShaderInputs& in, const render::Fragment& f) {
    const engine::Vector4 t = in.Sample(0, f.uv[0]), c = in.Vector(1);
    return {t.x * c.x * f.color.x, t.y * c.y * f.color.y, t.z * c.z * f.color.z, t.w * c.w * f.color.w};
}

// Registers the shader on first use, so later calls find it by name.
const render::Shader* SkeletonShader() {
    if (const render::Shader* s = render::Shader::TryFind(SkeletonAnimation::SHADER_NAME)) return s;
    render::Shader::Register({SkeletonAnimation::SHADER_NAME,
                              {{"_MainTex", render::PropertyValue::Texture({})}, {"_Color", render::PropertyValue::Color({1, 1, 1, 1})}},
                              {},
                              {{"", render::BlendMode::Alpha, SkeletonFragment, 1, -1}},
                              3000});
    return render::Shader::Find(SkeletonAnimation::SHADER_NAME);
}

}  // namespace

// Names must be unique because FindAnimation returns the first match. A duration of 0 is allowed,
// and Passed treats it separately.
bool SkeletonData::AddAnimation(SkeletonAnimationClip clip) {
    if (clip.name.empty() || FindAnimation(clip.name) || !std::isfinite(clip.duration) || clip.duration < 0) {
        engine::Log::Warning("[Skeleton] animation \"" + clip.name + "\" of " + m_name +
                             " needs a new name and a duration >= 0; not added");
        return false;
    }
    m_animations.push_back(std::move(clip));
    return true;
}

const SkeletonAnimationClip* SkeletonData::FindAnimation(const std::string& name) const {
    for (const auto& a : m_animations)
        if (a.name == name) return &a;
    return nullptr;
}

// Reserving the highest possible count means TrackAt never reallocates when it grows the list.
// Track references held by Begin and Update therefore survive a listener that opens another track.
AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : m_data(std::move(data)) {
    m_tracks.reserve(MAX_TRACKS);
}

// A std::exception from a listener is logged and goes no further, so the track change or update
// around it is completed.
template <class F, class... A>
void AnimationState::Notify(const F& listener, A&... args) {
    if (!listener) return;
    try {
        listener(args...);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("[Skeleton] animation state listener failed: ") + e.what());
    }
}

// Opening track 3 also creates empty tracks below it. Without create, a track not opened yet gives
// null and no warning.
AnimationState::Track* AnimationState::TrackAt(int track, bool create) {
    if (track < 0 || track >= MAX_TRACKS) {
        engine::Log::Warning("[Skeleton] track " + std::to_string(track) + " is outside 0.." + std::to_string(MAX_TRACKS - 1));
        return nullptr;
    }
    if (static_cast<std::size_t>(track) >= m_tracks.size()) {
        if (!create) return nullptr;
        m_tracks.resize(static_cast<std::size_t>(track) + 1);
    }
    return &m_tracks[static_cast<std::size_t>(track)];
}

std::shared_ptr<TrackEntry> AnimationState::MakeEntry(int track, const std::string& animation, bool loop) {
    const SkeletonAnimationClip* clip = m_data ? m_data->FindAnimation(animation) : nullptr;
    if (!clip) {
        engine::Log::Warning("[Skeleton] animation not found: " + animation);
        return nullptr;
    }
    auto e = std::make_shared<TrackEntry>();
    e->trackIndex = track;
    e->animationName = animation;
    e->animationEnd = clip->duration;
    e->loop = loop;
    return e;
}

void AnimationState::Begin(Track& t, std::shared_ptr<TrackEntry> entry, float time) {
    // The old entry is still current while onEnd runs; ClearTrack, by contrast, empties the track
    // first.
    if (t.current) Notify(onEnd, *t.current);
    t.current = std::move(entry);
    t.current->trackTime = 0;
    std::shared_ptr<TrackEntry> keep = t.current;  // listeners may replace it
    Notify(onStart, *keep);
    // Passed leaves out its lower bound, so starting just below 0 lets events at time 0 fire. A
    // positive time is the part of the update left over from the previous entry.
    Passed(*keep, -1e-6f, time);
    keep->trackTime = time;
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int track, const std::string& animation, bool loop) {
    // The clip is looked up before the track is touched, so an unknown name leaves the current
    // animation and queue as they are.
    auto e = MakeEntry(track, animation, loop);
    Track* t = e ? TrackAt(track, true) : nullptr;
    if (!t) return nullptr;
    // Cleared before Begin, so entries that an onStart listener queues are kept.
    t->queue.clear();
    Begin(*t, e, 0);
    return e;
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int track, const std::string& animation, bool loop, float delay) {
    auto e = MakeEntry(track, animation, loop);
    Track* t = e ? TrackAt(track, true) : nullptr;
    if (!t) return nullptr;
    if (!std::isfinite(delay)) delay = 0;
    const std::shared_ptr<TrackEntry>& before = t->queue.empty() ? t->current : t->queue.back();
    if (!before) {
        Begin(*t, e, 0);
        return e;
    }
    // The delay counts from the start of the entry before. A value of 0 or less is measured from
    // that entry's end: after a clip of 2 seconds, 0 gives 2, -0.5 gives 1.5 and -3 is held at 0.
    // For a looping entry this means the end of its first pass.
    e->delay = delay <= 0 ? std::max(0.0f, before->animationEnd + delay) : delay;
    t->queue.push_back(e);
    return e;
}

std::shared_ptr<TrackEntry> AnimationState::GetCurrent(int track) const {
    return track >= 0 && static_cast<std::size_t>(track) < m_tracks.size() ? m_tracks[static_cast<std::size_t>(track)].current : nullptr;
}

void AnimationState::ClearTrack(int track) {
    Track* t = TrackAt(track, false);
    if (!t) return;
    t->queue.clear();
    if (auto cur = std::move(t->current)) Notify(onEnd, *cur);
}

void AnimationState::ClearTracks() {
    for (std::size_t i = 0; i < m_tracks.size(); ++i) ClearTrack(static_cast<int>(i));
}

// Reports what lies after from and up to and including to, so adjoining steps do not repeat an
// event. For a looping clip of 2 seconds, going from 1.5 to 4.5 covers passes 0 to 2: an event at
// 0.5 fires at 2.5 and 4.5, and onComplete at 2 and 4.
void AnimationState::Passed(TrackEntry& e, float from, float to) {
    const SkeletonAnimationClip* clip = m_data ? m_data->FindAnimation(e.animationName) : nullptr;
    if (!clip || !(to > from)) return;
    const float d = clip->duration;
    // A clip without length would divide by zero below. It completes once, on the call from Begin,
    // whose from is below 0, and fires no events.
    if (d <= 0) {
        if (from < 0) Notify(onComplete, e);
        return;
    }
    const int first = e.loop ? static_cast<int>(std::floor(std::max(from, 0.0f) / d)) : 0;
    const int last = e.loop ? static_cast<int>(std::floor(to / d)) : 0;
    // The limit of 1000 passes bounds the work when a long step meets a very short clip.
    for (int loop = first; loop <= last && loop - first < 1000; ++loop) {
        for (const SkeletonEvent& ev : clip->events) {
            const float at = ev.time + static_cast<float>(loop) * d;
            if (at > from && at <= to && ev.time <= d) Notify(onEvent, e, ev);
        }
        const float end = static_cast<float>(loop + 1) * d;
        if (end > from && end <= to) Notify(onComplete, e);
    }
}

void AnimationState::Update(float dt) {
    if (!std::isfinite(dt) || dt < 0) return;
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        Track& t = m_tracks[i];
        // This copy keeps the entry alive while its listeners run, even if one of them replaces or
        // clears it.
        std::shared_ptr<TrackEntry> cur = t.current;
        if (!cur) continue;
        const float from = cur->trackTime;
        cur->trackTime += dt * timeScale * cur->timeScale;
        Passed(*cur, from, cur->trackTime);
        // Queued entries whose delay the current one has played start, with the time left over.
        while (t.current && !t.queue.empty() && t.current->trackTime >= t.queue.front()->delay) {
            // With a delay of 1.5 and a track time of 1.75 the next entry starts at 0.25. The loop
            // reads t.current again each time, so one long step can run through several short
            // entries.
            const float over = t.current->trackTime - t.queue.front()->delay;
            std::shared_ptr<TrackEntry> next = t.queue.front();
            // Removed before Begin, whose listeners may change the queue themselves.
            t.queue.pop_front();
            Begin(t, next, over);
        }
    }
}

// Without overwrite an existing state keeps its tracks and their times. With it the state is
// rebuilt, or dropped when there is no data.
bool SkeletonPlayer::Initialize(bool overwrite) {
    if (m_state && !overwrite) return true;
    if (!skeletonData) {
        m_state.reset();
        return false;
    }
    m_state = std::make_unique<AnimationState>(skeletonData);
    if (!startingAnimation.empty()) m_state->SetAnimation(0, startingAnimation, startingLoop);
    return true;
}

SkeletonAnimation::SkeletonAnimation() { SetSharedMaterial(std::make_shared<render::Material>(SkeletonShader())); }

void SkeletonAnimation::Update() { Tick(engine::Time::deltaTime()); }

void SkeletonAnimation::CollectDraws(render::DrawList& list) const {
    if (!skeletonData || sharedMaterials().empty()) return;
    // The quad is centred on the origin: a size of 4 by 2 gives corners at x = -2 and 2, y = -1
    // and 1.
    const float hx = skeletonData->size.x * 0.5f, hy = skeletonData->size.y * 0.5f;
    m_quad.Clear();
    const engine::Vector3 v[] = {{-hx, -hy, 0}, {hx, -hy, 0}, {hx, hy, 0}, {-hx, hy, 0}};
    const engine::Vector4 uv[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
    const std::int32_t tri[] = {0, 1, 2, 0, 2, 3};
    m_quad.SetVertices(v);
    m_quad.SetUVs(0, std::span<const engine::Vector4>(uv));
    m_quad.SetTriangles(tri);
    render::DrawCommand c;
    // The command refers to the quad by pointer, so the quad is a member and not a local that
    // would end with this call.
    c.mesh = &m_quad;
    c.material = sharedMaterials().front().get();
    c.block = block(0);
    c.localToWorld = localToWorldMatrix();
    list.Add(c);
}

void SkeletonGraphic::Update() { Tick(engine::Time::deltaTime()); }

}  // namespace fx
