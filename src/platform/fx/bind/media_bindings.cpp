// Registrations of audio, culling groups, the animator, skeletons and post-processing (see
// fx_bindings.h).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/node.h"
#include "platform/fx/animator.h"
#include "platform/fx/audio.h"
#include "platform/fx/bind/fx_bindings_parts.h"
#include "platform/fx/culling_group.h"
#include "platform/fx/post_process.h"
#include "platform/fx/skeleton.h"
#include "platform/render/bind/shared_converters.h"
#include "platform/render/camera.h"

namespace lua {
// This specialisation has to be visible before a binding below passes a shared_ptr to a clip, as
// the clip property of AudioSource does. C++ does not allow a specialisation after the primary
// template has been used for the same type.
template <>
struct Converter<std::shared_ptr<fx::AudioClip>> {
    static bool Check(lua_State* L, int idx) { return detail::IsObject(L, idx, detail::InfoOf<fx::AudioClip>(), true); }
    // Turns a Lua value into a shared owner of the clip. The aliasing constructor joins the
    // reference count held in the box while pointing at p, the address that ToObject returned, so
    // no second count is made for the same clip.
    static std::shared_ptr<fx::AudioClip> Get(lua_State* L, int idx) {
        auto* p = static_cast<fx::AudioClip*>(detail::ToObject(L, idx, detail::InfoOf<fx::AudioClip>(), true));
        const detail::Box* box = p ? detail::ToBox(L, idx) : nullptr;
        // A clip the box holds in another way has no count to join, and wrapping its raw address
        // would delete it a second time. Such a value becomes a null pointer, so assigning it to
        // AudioSource.clip leaves the source with no clip.
        if (!box || box->holding != detail::Holding::Shared || !box->shared) return nullptr;
        return std::shared_ptr<fx::AudioClip>(box->shared, p);
    }
    static void Push(lua_State* L, const std::shared_ptr<fx::AudioClip>& p) { detail::PushSharedPtr(L, p); }
};
}  // namespace lua

namespace fx {

namespace {

void BindAudio(lua::Binder& b) {
    b.Class<AudioClip>("Engine.AudioClip")
        .StaticFunction("Create", [](std::string name, float length) { return AudioClip::Create(std::move(name), length); })
        .Params({"name", "lengthSeconds"})
        .Property("name", &AudioClip::name)
        .Property("length", &AudioClip::length)
        .Property("channels", &AudioClip::channels)
        .Property("frequency", &AudioClip::frequency);
    auto source = b.Class<AudioSource>("Engine.AudioSource");
    // Volume, pitch and time go through their setters, while clip, loop, mute and playOnAwake are
    // written straight into the component. Logic that must run when one of the latter changes
    // would need a setter bound here.
    source.Base<engine::Behaviour>()
        .Property("clip", [](const AudioSource& s) { return s.clip; }, [](AudioSource& s, std::shared_ptr<AudioClip> c) { s.clip = std::move(c); })
        .Property("volume", &AudioSource::volume, &AudioSource::SetVolume)
        .Property("pitch", &AudioSource::pitch, &AudioSource::SetPitch)
        .Property("time", &AudioSource::time, &AudioSource::SetTime)
        .Field("loop", &AudioSource::loop)
        .Field("mute", &AudioSource::mute)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Property("isPlaying", &AudioSource::isPlaying)
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop)
        .Method("Pause", &AudioSource::Pause)
        .Method("UnPause", &AudioSource::UnPause)
        .Method("DOFade", [](AudioSource& s, float end, float duration) { return DOFade(s, end, duration); })
        .Params({"endValue", "duration"});
    lua::ComponentAccess(source);
    // An empty type that only gives the class builder something to be keyed on. Volume and pause
    // are static in C++, so no listener object is involved in reading or writing them.
    struct ListenerTag {};
    b.Class<ListenerTag>("Engine.AudioListener")
        .StaticProperty("volume", &AudioListener::volume, &AudioListener::SetVolume)
        .StaticProperty("pause", &AudioListener::pause, &AudioListener::SetPause);
}

void BindCulling(lua::Binder& b) {
    b.Class<BoundingSphere>("Engine.BoundingSphere")
        .ValueType()
        .Constructor<>()
        .Factory([](const engine::Vector3& p, float r) { return BoundingSphere{p, r}; })
        .Field("position", &BoundingSphere::position)
        .Field("radius", &BoundingSphere::radius);
    // No constructor or factory is registered, so scripts meet this type as the argument of an
    // onStateChanged handler rather than by making one.
    b.Class<CullingGroupEvent>("Engine.CullingGroupEvent")
        .ValueType()
        .Field("index", &CullingGroupEvent::index)
        .Field("isVisible", &CullingGroupEvent::isVisible)
        .Field("wasVisible", &CullingGroupEvent::wasVisible)
        .Field("currentDistance", &CullingGroupEvent::currentDistance)
        .Field("previousDistance", &CullingGroupEvent::previousDistance)
        .Property("hasBecomeVisible", &CullingGroupEvent::hasBecomeVisible)
        .Property("hasBecomeInvisible", &CullingGroupEvent::hasBecomeInvisible);
    // The factory uses make_shared, so the Lua object shares ownership of the group. Lists of
    // spheres and distances are converted into a temporary vector for each call, so editing the
    // Lua table afterwards does not reach the group until it is passed in again. onStateChanged is
    // a single slot, and assigning it replaces the earlier handler. SetDistanceReferencePoint is
    // registered twice, once for a fixed point and once for a node, and the argument decides which
    // one runs.
    b.Class<CullingGroup>("Engine.CullingGroup")
        .Factory([] { return std::make_shared<CullingGroup>(); })
        .Field("enabled", &CullingGroup::enabled)
        .Property("targetCamera", &CullingGroup::targetCamera, &CullingGroup::SetTargetCamera)
        .Property("onStateChanged", [](const CullingGroup& g) { return g.onStateChanged; },
                  [](CullingGroup& g, std::function<void(const CullingGroupEvent&)> fn) { g.onStateChanged = std::move(fn); })
        .Method("SetBoundingSpheres", [](CullingGroup& g, std::vector<BoundingSphere> s) { g.SetBoundingSpheres(s); })
        .Method("SetBoundingSphereCount", &CullingGroup::SetBoundingSphereCount)
        .Method("SetBoundingSphere", &CullingGroup::SetBoundingSphere)
        .Method("SetBoundingDistances", [](CullingGroup& g, std::vector<float> d) { g.SetBoundingDistances(d); })
        .Method("SetDistanceReferencePoint", [](CullingGroup& g, const engine::Vector3& p) { g.SetDistanceReferencePoint(p); })
        .Method("SetDistanceReferencePoint", [](CullingGroup& g, engine::Node* n) { g.SetDistanceReferencePoint(n); })
        .Method("IsVisible", &CullingGroup::IsVisible)
        .Method("GetDistance", &CullingGroup::GetDistance)
        .Method("Dispose", &CullingGroup::Dispose)
        .Property("boundingSphereCount", &CullingGroup::boundingSphereCount);
}

void BindAnimator(lua::Binder& b) {
    b.Enum<AnimatorCullingMode>("Engine.AnimatorCullingMode")
        .Value("AlwaysAnimate", AnimatorCullingMode::AlwaysAnimate)
        .Value("CullUpdateTransforms", AnimatorCullingMode::CullUpdateTransforms)
        .Value("CullCompletely", AnimatorCullingMode::CullCompletely);
    b.Class<AnimatorStateInfo>("Engine.AnimatorStateInfo")
        .ValueType()
        .Field("shortNameHash", &AnimatorStateInfo::shortNameHash)
        .Field("fullPathHash", &AnimatorStateInfo::fullPathHash)
        .Field("normalizedTime", &AnimatorStateInfo::normalizedTime)
        .Field("length", &AnimatorStateInfo::length)
        .Field("speed", &AnimatorStateInfo::speed)
        .Field("loop", &AnimatorStateInfo::loop)
        .Method("IsName", &AnimatorStateInfo::IsName);
    auto animator = b.Class<Animator>("Engine.Animator");
    // Omitted layers do not have one common default. Play and the two cross-fades pass -1, while
    // the state queries and IsInTransition pass 0. Keep the two groups apart when adding a method
    // that takes an optional layer.
    animator.Base<engine::Behaviour>()
        .StaticFunction("StringToHash", &Animator::StringToHash)
        .Field("speed", &Animator::speed)
        .Field("cullingMode", &Animator::cullingMode)
        .Method("Play", [](Animator& a, std::string s, std::optional<int> layer, std::optional<float> t) {
            // value_or tests whether the argument was given, not whether it is zero. Play("Run")
            // becomes Play("Run", -1, 0), while Play("Run", 0) keeps layer 0.
            a.Play(s, layer.value_or(-1), t.value_or(0));
        })
        .Params({"stateName", "layer", "normalizedTime"})
        .Method("CrossFade", [](Animator& a, std::string s, float d, std::optional<int> layer, std::optional<float> t) {
            a.CrossFade(s, d, layer.value_or(-1), t.value_or(0));
        })
        .Params({"stateName", "normalizedTransitionDuration", "layer", "normalizedTimeOffset"})
        .Method("CrossFadeInFixedTime", [](Animator& a, std::string s, float d, std::optional<int> layer, std::optional<float> t) {
            // The duration is handed on unconverted, exactly as in CrossFade. The only difference
            // between the two bindings is the C++ method that interprets it.
            a.CrossFadeInFixedTime(s, d, layer.value_or(-1), t.value_or(0));
        })
        .Params({"stateName", "fixedTransitionDuration", "layer", "normalizedTimeOffset"})
        .Method("SetTrigger", &Animator::SetTrigger)
        .Method("ResetTrigger", &Animator::ResetTrigger)
        .Method("SetBool", &Animator::SetBool)
        .Method("GetBool", &Animator::GetBool)
        .Method("SetFloat", &Animator::SetFloat)
        .Method("GetFloat", &Animator::GetFloat)
        .Method("SetInteger", &Animator::SetInteger)
        .Method("GetInteger", &Animator::GetInteger)
        .Method("GetCurrentAnimatorStateInfo", [](const Animator& a, std::optional<int> layer) { return a.GetCurrentAnimatorStateInfo(layer.value_or(0)); })
        .Method("GetNextAnimatorStateInfo", [](const Animator& a, std::optional<int> layer) { return a.GetNextAnimatorStateInfo(layer.value_or(0)); })
        .Method("IsInTransition", [](const Animator& a, std::optional<int> layer) { return a.IsInTransition(layer.value_or(0)); })
        .Method("HasState", &Animator::HasState)
        // fn(functionName, stringParameter, floatParameter, intParameter) for every animation event.
        .Method("SetEventCallback", [](Animator& a, std::function<void(std::string, std::string, float, int)> fn) {
            // An empty callback has to clear the slot instead of being wrapped. A wrapper around
            // an empty std::function would itself look set and would throw bad_function_call at
            // the next event. A real callback is copied into the wrapper, because the parameter
            // ends with this call, and the event is unpacked into four plain values so that
            // AnimationEvent needs no Lua class of its own.
            if (!fn) a.onAnimationEvent = nullptr;
            else a.onAnimationEvent = [fn](const AnimationEvent& e) { fn(e.functionName, e.stringParameter, e.floatParameter, e.intParameter); };
        })
        .Params({"callback"});
    lua::ComponentAccess(animator);
}

// The animation state's operations, reached through the component (a weak handle), never through
// a pointer to the state that a re-initialisation would free.
template <class C>
void SkeletonMembers(lua::ClassBuilder<C>& c) {
    // Shared by both skeleton components. The members go through lambdas on C, so it does not
    // matter whether C or one of its bases declares them. Each operation asks for state() again
    // when it is called, and a component without a state gives nil or does nothing instead of
    // raising an error.
    c.Property("valid", [](const C& s) { return s.valid(); })
        .Property("timeScale", [](const C& s) { return s.timeScale; }, [](C& s, float v) { s.timeScale = v; })
        .Property("startingAnimation", [](const C& s) { return s.startingAnimation; }, [](C& s, std::string v) { s.startingAnimation = std::move(v); })
        .Property("startingLoop", [](const C& s) { return s.startingLoop; }, [](C& s, bool v) { s.startingLoop = v; })
        .Method("Initialize", [](C& s, std::optional<bool> overwrite) { return s.Initialize(overwrite.value_or(false)); })
        .Method("SetAnimation", [](C& s, int track, std::string name, bool loop) {
            // The state is null-checked before use, and a missing one yields a null entry, which
            // scripts should expect from SetAnimation, AddAnimation and GetCurrent alike.
            return s.state() ? s.state()->SetAnimation(track, name, loop) : nullptr;
        })
        .Params({"trackIndex", "animationName", "loop"})
        .Method("AddAnimation", [](C& s, int track, std::string name, bool loop, std::optional<float> delay) {
            // An omitted delay is passed as 0, so AddAnimation(0, "idle", true) becomes
            // AddAnimation(0, "idle", true, 0).
            return s.state() ? s.state()->AddAnimation(track, name, loop, delay.value_or(0)) : nullptr;
        })
        .Params({"trackIndex", "animationName", "loop", "delay"})
        .Method("GetCurrent", [](C& s, int track) { return s.state() ? s.state()->GetCurrent(track) : nullptr; })
        .Method("ClearTrack", [](C& s, int track) {
            if (s.state()) s.state()->ClearTrack(track);
        })
        .Method("ClearTracks", [](C& s) {
            if (s.state()) s.state()->ClearTracks();
        })
        .Method("SetCompleteCallback", [](C& s, std::function<void(std::shared_ptr<TrackEntry>)> fn) {
            // Without a state there is nowhere to keep the callback, and the call is dropped
            // silently. Scripts therefore set callbacks once the skeleton has its state, and set
            // them again if that state is replaced, because the callback is stored in the state
            // and not in the component.
            if (!s.state()) return;
            AnimationState* st = s.state();
            // The raw st is captured by a function that the same state stores, so the state exists
            // whenever it makes the call. The TrackEntry reference carries no ownership, so the
            // wrapper fetches the shared entry by track: an event with trackIndex 2 calls
            // fn(st->GetCurrent(2)). As with the animator, an empty callback clears the slot.
            if (!fn) st->onComplete = nullptr;
            else st->onComplete = [st, fn](TrackEntry& e) { fn(st->GetCurrent(e.trackIndex)); };
        })
        .Method("SetEventCallback", [](C& s, std::function<void(std::shared_ptr<TrackEntry>, std::string)> fn) {
            if (!s.state()) return;
            AnimationState* st = s.state();
            // Works like the complete callback, but also passes the event's name. The remaining
            // contents of SkeletonEvent do not reach the script.
            if (!fn) st->onEvent = nullptr;
            else st->onEvent = [st, fn](TrackEntry& e, const SkeletonEvent& ev) { fn(st->GetCurrent(e.trackIndex), ev.name); };
        });
}

void BindSkeletons(lua::Binder& b) {
    b.Class<TrackEntry>("Varn.TrackEntry")
        .Field("trackIndex", &TrackEntry::trackIndex)
        .Field("animationName", &TrackEntry::animationName)
        .Field("animationEnd", &TrackEntry::animationEnd)
        .Field("loop", &TrackEntry::loop)
        .Field("delay", &TrackEntry::delay)
        .Field("trackTime", &TrackEntry::trackTime)
        .Field("timeScale", &TrackEntry::timeScale)
        .Method("IsComplete", &TrackEntry::IsComplete);
    // The two components differ in their base: this one is a render::Renderer, while
    // SkeletonGraphic is only a Behaviour. Their own members are identical because both go through
    // SkeletonMembers.
    auto scene = b.Class<SkeletonAnimation>("Varn.SkeletonAnimation");
    scene.Base<render::Renderer>();
    SkeletonMembers(scene);
    lua::ComponentAccess(scene);
    auto graphic = b.Class<SkeletonGraphic>("Varn.SkeletonGraphic");
    graphic.Base<engine::Behaviour>();
    SkeletonMembers(graphic);
    lua::ComponentAccess(graphic);
}

void BindPostProcess(lua::Binder& b) {
    auto volume = b.Class<PostProcessVolume>("Engine.PostProcessVolume");
    volume.Base<engine::Behaviour>()
        .Field("isGlobal", &PostProcessVolume::isGlobal)
        .Field("weight", &PostProcessVolume::weight)
        .Field("priority", &PostProcessVolume::priority);
    lua::ComponentAccess(volume);
    // The layer adds no members of its own; scripts can only find it, add it and use what
    // Behaviour offers.
    auto layer = b.Class<PostProcessLayer>("Engine.PostProcessLayer");
    layer.Base<engine::Behaviour>();
    lua::ComponentAccess(layer);
}

}  // namespace

// None of these five uses a class that another one registers, so their order is free. They do name
// Behaviour and render::Renderer as bases, which come from bindings that have run before.
void BindMedia(lua::Binder& b) {
    BindAudio(b);
    BindCulling(b);
    BindAnimator(b);
    BindSkeletons(b);
    BindPostProcess(b);
}

}  // namespace fx
