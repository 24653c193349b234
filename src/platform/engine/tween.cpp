/*
 * Runs tweens and sequences from one global list that owns their states, while Tween handles only
 * lock a weak reference, so calls on an ended tween do nothing. Update advances each top-level
 * state and turns its time into a progress from 0 to 1, which Apply eases and hands to the state's
 * setter. For a sequence that setter is ApplySequence, which drives the held tweens and runs the
 * callbacks passed. Killing or completing only marks a state; Update erases marked ones after its
 * loop.
 */
#include "platform/engine/tween.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"

namespace engine {

struct SequenceData;

namespace {
std::vector<std::shared_ptr<Tween::State>>& All() {
    static std::vector<std::shared_ptr<Tween::State>> all;
    return all;
}
}  // namespace

// One tween or sequence. Setup calls fill it in, the first Apply captures the start value, and
// killed marks its end, whether it was completed or stopped.
struct Tween::State {
    std::function<void(float eased)> apply;  // 0 = start value, 1 = end value
    std::function<void()> capture;           // reads the start value when the tween begins
    Ref<SceneObject> target;                 // set for node tweens
    bool hasTarget = false;
    float duration = 0;
    // For a top-level tween this is the delay still left, counted down by Update; inside a
    // sequence it stays fixed and Drive subtracts it.
    float delay = 0;
    // Time within the current loop, without the delay.
    float elapsed = 0;
    // Negative loops forever; SetLoops stores 0 as 1.
    int loops = 1;
    int loopsDone = 0;
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    bool unscaled = false;
    bool started = false;
    bool killed = false;
    bool inSequence = false;  // driven by its sequence, not by the global list
    EaseFunction customEase;
    std::shared_ptr<const AnimationCurve> curve;
    std::function<void()> onComplete;
    std::function<void()> onUpdate;
    std::unique_ptr<SequenceData> sequence;  // set for sequences
};

// A sequence's timeline: tweens at their start times, callbacks at theirs.
struct SequenceData {
    struct Child {
        // Shared, because the global list drops its own reference once the tween is in a sequence.
        std::shared_ptr<Tween::State> state;
        float start = 0;
        // Keeps onComplete to one call per pass, since Drive runs again on each step after the
        // child's end. Cleared when the timeline is back before that end.
        bool completed = false;
    };
    struct Callback {
        float time = 0;
        std::function<void()> fn;
    };
    std::vector<Child> children;
    std::vector<Callback> callbacks;
    float lastStart = 0;       // where Join places the next tween
    float position = -1;       // where the timeline was last applied (-1: not yet this loop)
};

namespace {


// Logs what a callback throws instead of passing it on, so one failing callback does not cut short
// the stepping of the other tweens.
void SafeCall(const std::function<void()>& callback) {
    if (!callback) return;
    try {
        callback();
    } catch (const std::exception& e) {
        Log::Warning(std::string("An error inside a tween callback was silently taken care of > ") + e.what());
    } catch (...) {
        Log::Warning("An error inside a tween callback was silently taken care of");
    }
}

// The flag separates a tween that never had a target from one whose target has been destroyed; the
// reference is null in both.
bool TargetGone(const Tween::State& s) { return s.hasTarget && !s.target; }

// Kills a tween and, for a sequence, everything it holds.
void MarkKilled(Tween::State& s) {
    s.killed = true;
    if (s.sequence)
        for (auto& c : s.sequence->children) MarkKilled(*c.state);
}

// A custom function wins over a curve, and a curve over the Ease value, so the setters must clear
// whatever ranks above their own choice.
float Eased(const Tween::State& s, float t) {
    if (s.customEase) {
        try {
            // The custom function gets seconds and a duration, not a fraction. A zero duration is
            // passed as 1 so that it can divide by it.
            const float d = s.duration > 0 ? s.duration : 1;
            const float v = s.customEase(t * d, d);
            if (std::isfinite(v)) return v;
            Log::Warning("A custom tween ease gave a value that is not a number; eased linearly");
        } catch (const std::exception& e) {
            Log::Warning(std::string("An error inside a tween callback was silently taken care of > ") + e.what());
        }
        return t;
    }
    if (s.curve) return s.curve->Evaluate(t);
    return Evaluate(s.ease, t);
}

// The start value is read on the first call, not at creation, so a delayed or sequenced tween
// starts from what the property holds when its turn comes.
void Apply(Tween::State& s, float t) {
    if (!s.started) {
        s.started = true;
        if (s.capture) s.capture();
    }
    // Progress is clamped before easing, but the eased result is not, so an ease may overshoot the
    // end value.
    s.apply(Eased(s, std::clamp(t, 0.0f, 1.0f)));
}

// The value at the end of the last loop: the start again after an even number of yoyo loops.
float EndValue(const Tween::State& s) { return (s.loopType == LoopType::Yoyo && s.loops > 0 && s.loops % 2 == 0) ? 0.0f : 1.0f; }

void Complete(Tween::State& s) {
    if (s.killed) return;
    s.killed = true;  // calls back into Complete from the callbacks below do nothing
    const bool gone = TargetGone(s);
    if (!gone) Apply(s, EndValue(s));  // a sequence drives what it holds to their ends
    // Children are marked only after the Apply above, because Drive skips killed ones and they
    // would not reach their ends.
    MarkKilled(s);
    if (!gone) SafeCall(s.onComplete);
}

// Drives a tween of a sequence to `local` seconds after its start (delay and loops included).
void Drive(SequenceData::Child& c, float local) {
    Tween::State& s = *c.state;
    if (s.killed || TargetGone(s)) return;
    // Also true for a negative local time, when the timeline has not reached the child's start.
    if (local < s.delay) {
        if (s.started) Apply(s, 0);  // a restarted loop rewinds what had begun
        c.completed = false;
        return;
    }
    const float u = local - s.delay;
    // An endless tween counts as one loop here, matching the length Place reserved for it.
    const int loops = s.loops > 0 ? s.loops : 1;
    if (s.duration <= 0 || u >= s.duration * static_cast<float>(loops)) {
        Apply(s, EndValue(s));
        if (!c.completed) {
            c.completed = true;
            SafeCall(s.onComplete);
        }
        return;
    }
    c.completed = false;
    // With delay 0.5, duration 2 and two yoyo loops, local 3 gives u 2.5 and loopPos 1.25: loop 1
    // at 0.25, played backward as 0.75.
    const float loopPos = u / s.duration;
    const int k = static_cast<int>(loopPos);
    float f = loopPos - static_cast<float>(k);
    if (s.loopType == LoopType::Yoyo && k % 2 == 1) f = 1 - f;
    Apply(s, f);
    SafeCall(s.onUpdate);
}

// The sequence's apply: the timeline at eased progress t.
void ApplySequence(Tween::State& s, float t) {
    SequenceData& q = *s.sequence;
    const float pos = t * s.duration;
    const float prev = q.position;
    // Stored before the callbacks run: if one of them completes the sequence, the nested call
    // starts from here and does not repeat callbacks already passed.
    q.position = pos;
    // Children run in the order they were added, so if two write the same property in one step,
    // the later one wins.
    for (auto& c : q.children) Drive(c, pos - c.start);
    // Callbacks the timeline passed going forward (those at 0 on the first apply of a loop).
    for (auto& cb : q.callbacks)
        if (cb.time <= pos && (cb.time > prev || (prev < 0 && cb.time >= 0))) SafeCall(cb.fn);
}

}  // namespace

float Evaluate(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: { const float u = t - 1; return u * u * u + 1; }
        case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
        // Passes the end and comes back: t 0.5 gives u -0.5 and a result of about 1.088.
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1, u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
    }
    // Reached by an Ease value without a case, which is eased linearly.
    return t;
}

Tween& Tween::SetEase(Ease ease) {
    if (auto s = m_state.lock()) {
        s->ease = ease;
        // Eased looks at these two first, so leaving either set would hide the new ease.
        s->customEase = nullptr;
        s->curve.reset();
    }
    return *this;
}
// An empty function removes the custom ease, and the last Ease value applies again.
Tween& Tween::SetEase(EaseFunction ease) {
    if (auto s = m_state.lock()) {
        s->customEase = std::move(ease);
        s->curve.reset();
    }
    return *this;
}
Tween& Tween::SetEase(const AnimationCurve& curve) {
    if (auto s = m_state.lock()) {
        s->customEase = nullptr;
        // The tween keeps its own copy, so the caller's curve need not outlive this call.
        s->curve = std::make_shared<const AnimationCurve>(curve);
    }
    return *this;
}
// Ties the tween to the object's life: once the object is gone, the tween is dropped without
// another setter call or onComplete. Tweens from To and DOColor start without such a tie.
Tween& Tween::SetLink(SceneObject& object) {
    if (auto s = m_state.lock()) {
        s->target = &object;
        s->hasTarget = true;
    }
    return *this;
}
float Tween::Duration() const {
    auto s = m_state.lock();
    return s ? s->duration : 0;
}
Tween& Tween::SetDelay(float seconds) { if (auto s = m_state.lock()) s->delay = std::max(0.0f, seconds); return *this; }
Tween& Tween::SetLoops(int loops, LoopType type) {
    if (auto s = m_state.lock()) {
        s->loops = loops == 0 ? 1 : loops;
        s->loopType = type;
    }
    return *this;
}
// Only Update reads this flag, so a tween inside a sequence follows the clock of the top-level
// sequence.
Tween& Tween::SetUpdate(bool unscaledTime) { if (auto s = m_state.lock()) s->unscaled = unscaledTime; return *this; }
Tween& Tween::OnComplete(std::function<void()> cb) { if (auto s = m_state.lock()) s->onComplete = std::move(cb); return *this; }
Tween& Tween::OnUpdate(std::function<void()> cb) { if (auto s = m_state.lock()) s->onUpdate = std::move(cb); return *this; }

bool Tween::IsActive() const {
    auto s = m_state.lock();
    // A killed state can stay locked until the next Update erases it, so both tests are needed.
    return s && !s->killed;
}

// With complete, the end value is applied and onComplete runs; without it, values stay where they
// are. The state is only marked, so a callback can kill a tween while Update is walking the list.
void Tween::Kill(bool complete) {
    auto s = m_state.lock();
    if (!s || s->killed) return;
    if (complete) Complete(*s);
    else MarkKilled(*s);
}

// Checks whether the tween can join and claims it, without placing it. The raw pointer handed back
// must go through Shared to regain ownership before the next Update drops the list's entry.
bool Sequence::Accept(const Tween& tween, State*& child) {
    auto seq = m_state.lock();
    auto t = tween.m_state.lock();
    if (!seq || seq->killed) return false;
    const char* why = nullptr;
    // Besides keeping the timeline fixed, this stops callbacks from growing the child and callback
    // vectors while ApplySequence iterates over them.
    if (seq->started) why = "the sequence has already started";
    else if (!t) why = "the tween is empty or has ended";
    else if (t.get() == seq.get()) why = "a sequence cannot hold itself";
    else if (t->killed || t->started) why = "the tween has already started or ended";
    else if (t->inSequence) why = "the tween already belongs to a sequence";
    if (why) {
        Log::Warning(std::string("[Tween] a tween was not added to a sequence: ") + why);
        return false;
    }
    t->inSequence = true;  // the global list lets go of it at its next step
    child = t.get();
    return true;
}

namespace {

void Place(Tween::State& seq, std::shared_ptr<Tween::State> child, float start) {
    if (!child) return;
    SequenceData& q = *seq.sequence;
    const int loops = child->loops > 0 ? child->loops : 1;
    if (child->loops < 0) Log::Warning("[Tween] a tween looping forever plays its loop once inside a sequence");
    q.lastStart = start;
    // Start 1, delay 0.5, duration 2 and 3 loops end at 7.5. The maximum is taken since a joined
    // or inserted tween may end before the others. Delay and loops are read now, so set them
    // before adding the tween.
    seq.duration = std::max(seq.duration, start + child->delay + child->duration * static_cast<float>(loops));
    q.children.push_back({std::move(child), start, false});
}

// Finds the owning pointer by a scan of the global list. Null means the list does not hold it, and
// Place then adds nothing.
std::shared_ptr<Tween::State> Shared(Tween::State* raw) {
    for (auto& s : All())
        if (s.get() == raw) return s;
    return nullptr;
}

}  // namespace

Sequence& Sequence::Append(const Tween& tween) {
    State* child = nullptr;
    if (Accept(tween, child)) {
        auto seq = m_state.lock();
        // Starts at the end of the whole timeline, not of the last tween: after a 1 second tween
        // joined by a 3 second one, the next starts at 3.
        Place(*seq, Shared(child), seq->duration);
    }
    return *this;
}

Sequence& Sequence::Join(const Tween& tween) {
    State* child = nullptr;
    if (Accept(tween, child)) {
        auto seq = m_state.lock();
        // Starts together with the tween placed last, also one placed by Insert, or at 0 in an
        // empty sequence.
        Place(*seq, Shared(child), seq->sequence->lastStart);
    }
    return *this;
}

Sequence& Sequence::Insert(float atPosition, const Tween& tween) {
    State* child = nullptr;
    // Tested before Accept, which would otherwise claim the tween for a sequence that then refuses
    // it.
    if (!std::isfinite(atPosition) || atPosition < 0) {
        Log::Warning("[Tween] a sequence position must be a finite time >= 0");
        return *this;
    }
    if (Accept(tween, child)) Place(*m_state.lock(), Shared(child), atPosition);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    auto seq = m_state.lock();
    if (!seq || seq->started || !std::isfinite(seconds) || seconds < 0) {
        if (seq) Log::Warning("[Tween] a sequence interval must be a finite time >= 0, added before the sequence starts");
        return *this;
    }
    // Only the length grows, so the next Append starts later; at the end of a sequence it is a
    // closing pause.
    seq->duration += seconds;
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    auto seq = m_state.lock();
    if (seq) InsertCallback(seq->duration, std::move(callback));
    return *this;
}

Sequence& Sequence::InsertCallback(float atPosition, std::function<void()> callback) {
    auto seq = m_state.lock();
    if (!seq || seq->started || !std::isfinite(atPosition) || atPosition < 0) {
        if (seq) Log::Warning("[Tween] a sequence callback needs a finite time >= 0, added before the sequence starts");
        return *this;
    }
    seq->sequence->callbacks.push_back({atPosition, std::move(callback)});
    // Lengthens the timeline if needed so that it reaches the callback. lastStart stays as it was,
    // so Join still refers to the last tween.
    seq->duration = std::max(seq->duration, atPosition);
    return *this;
}

Tween Tweens::Add(std::shared_ptr<Tween::State> state) {
    All().push_back(state);
    return Tween(std::move(state));
}

namespace {
// Builds a state from a getter, a setter and a mixing function. The start value lives in a shared
// cell because two closures need it: capture writes it and apply reads it, in the order Apply
// guarantees.
template <class V, class Get, class Set, class Mix>
std::shared_ptr<Tween::State> MakeState(Get get, Set set, V end, float duration, Mix mix) {
    auto s = std::make_shared<Tween::State>();
    auto start = std::make_shared<V>();
    s->duration = std::max(0.0f, duration);
    s->capture = [start, get] { *start = get(); };
    s->apply = [start, set, end, mix](float t) { set(mix(*start, end, t)); };
    return s;
}
}  // namespace

Tween Tweens::DOScale(Node& node, Vector3 end, float duration) {
    Node* n = &node;
    auto s = MakeState<Vector3>([n] { return n->localScale(); }, [n](Vector3 v) { n->SetLocalScale(v); }, end, duration,
                                [](Vector3 a, Vector3 b, float t) { return Lerp(a, b, t); });
    // The closures hold a bare Node pointer. Update, Drive and Complete test this target before
    // they call them.
    s->target = &node.sceneObject();
    s->hasTarget = true;
    return Add(std::move(s));
}

Tween Tweens::DOLocalMove(Node& node, Vector3 end, float duration) {
    Node* n = &node;
    auto s = MakeState<Vector3>([n] { return n->localPosition(); }, [n](Vector3 v) { n->SetLocalPosition(v); }, end,
                                duration, [](Vector3 a, Vector3 b, float t) { return Lerp(a, b, t); });
    s->target = &node.sceneObject();
    s->hasTarget = true;
    return Add(std::move(s));
}

// Interpolates orientations, so whole turns are lost: an end that differs by 360 degrees is the
// same rotation. DOLocalRotate keeps them.
Tween Tweens::DOLocalRotateQuaternion(Node& node, Quaternion end, float duration) {
    Node* n = &node;
    auto s = MakeState<Quaternion>([n] { return n->localRotation(); }, [n](Quaternion q) { n->SetLocalRotation(q); },
                                   end, duration, [](Quaternion a, Quaternion b, float t) { return Quaternion::Slerp(a, b, t); });
    s->target = &node.sceneObject();
    s->hasTarget = true;
    return Add(std::move(s));
}

Tween Tweens::DOLocalRotate(Node& node, Vector3 endEulerDegrees, float duration) {
    // Interpolates the Euler angles themselves, so a turn of 360 degrees or more is a full turn.
    Node* n = &node;
    auto s = MakeState<Vector3>([n] { return n->localEulerAngles(); }, [n](Vector3 e) { n->SetLocalEulerAngles(e); },
                                endEulerDegrees, duration, [](Vector3 a, Vector3 b, float t) { return Lerp(a, b, t); });
    s->target = &node.sceneObject();
    s->hasTarget = true;
    return Add(std::move(s));
}

Tween Tweens::DOColor(std::function<Color()> getter, std::function<void(Color)> setter, Color end, float duration) {
    // Without both functions nothing is created, and setters on the empty handle do nothing.
    if (!getter || !setter) return Tween();
    return Add(MakeState<Color>(std::move(getter), std::move(setter), end, duration,
                                [](Color a, Color b, float t) { return Lerp(a, b, t); }));
}

Sequence Tweens::MakeSequence() {
    auto s = std::make_shared<Tween::State>();
    s->sequence = std::make_unique<SequenceData>();
    // Keeps the timeline at an even pace; the default OutQuad would distort the timing of
    // everything inside.
    s->ease = Ease::Linear;
    // A raw pointer, because a shared one stored in the state's own closure would keep the state
    // alive forever.
    Tween::State* raw = s.get();
    s->apply = [raw](float t) { ApplySequence(*raw, t); };
    All().push_back(s);
    return Sequence(std::move(s));
}

Tween Tweens::To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
    if (!getter || !setter) return Tween();
    return Add(MakeState<float>(std::move(getter), std::move(setter), end, duration,
                                [](float a, float b, float t) { return a + (b - a) * t; }));
}

int Tweens::KillAll(bool complete) {
    // Take the list first: OnComplete callbacks may start new tweens, which survive.
    std::vector<std::shared_ptr<Tween::State>> all;
    all.swap(All());
    int killed = 0;
    for (auto& s : all) {
        // Tweens held by a sequence are neither counted nor ended here; their sequence takes them
        // along.
        if (s->killed || s->inSequence) continue;
        ++killed;
        if (complete) Complete(*s);
        else MarkKilled(*s);
    }
    return killed;
}

int Tweens::ActiveCount() {
    int n = 0;
    for (auto& s : All()) n += !s->killed && !s->inSequence && !TargetGone(*s);
    return n;
}

void Tweens::Update(float deltaTime, float unscaledDeltaTime) {
    auto& all = All();
    // By index: callbacks may add tweens (appended, first stepped next frame).
    const std::size_t count = all.size();
    bool anyDone = false;
    for (std::size_t i = 0; i < count; ++i) {
        // Points at the state, not the list slot, since a callback that adds a tween can make the
        // vector reallocate.
        Tween::State* s = all[i].get();
        if (s->inSequence) {  // its sequence holds and drives it now
            anyDone = true;
            continue;
        }
        if (s->killed || TargetGone(*s)) {
            MarkKilled(*s);
            anyDone = true;
            continue;
        }
        float dt = s->unscaled ? unscaledDeltaTime : deltaTime;
        if (s->delay > 0) {
            // Time left over from the delay goes into the tween: delay 0.1 with a step of 0.16
            // starts it at 0.06. The delay is spent once, before the first loop.
            const float used = std::min(s->delay, dt);
            s->delay -= used;
            dt -= used;
            if (s->delay > 0) continue;
        }
        s->elapsed += dt;
        bool finished = false;
        // A long step can cross several loops. With duration 1 and elapsed 2.3 in an endless
        // tween, two loop ends are applied, then progress 0.3.
        while (true) {
            const float d = s->duration;
            if (d > 0 && s->elapsed < d) {
                float t = s->elapsed / d;
                if (s->loopType == LoopType::Yoyo && s->loopsDone % 2 == 1) t = 1 - t;
                Apply(*s, t);
                break;
            }
            // One loop finished.
            s->elapsed = d > 0 ? s->elapsed - d : 0;
            ++s->loopsDone;
            // The last loop's end value is left to Complete.
            if (s->loops > 0 && s->loopsDone >= s->loops) {
                finished = true;
                break;
            }
            // The loop's end is shown before the next begins (a sequence runs its last callbacks).
            const bool backward = s->loopType == LoopType::Yoyo && s->loopsDone % 2 == 0;
            // The count already includes the loop just ended, so under yoyo the first loop ends at
            // 1 and the second, run backward, at 0.
            Apply(*s, backward ? 0.0f : 1.0f);
            // Lets callbacks at time 0 run again in the new loop. A yoyo sequence keeps its
            // position, as it turns round where it is.
            if (s->sequence && s->loopType == LoopType::Restart) s->sequence->position = -1;
            // Elapsed can never fall below a zero duration, so without this exit an endless tween
            // would hang the loop.
            if (d <= 0) {  // a zero-length loop repeats once per frame
                Apply(*s, s->loopType == LoopType::Yoyo && s->loopsDone % 2 == 1 ? 1.0f : 0.0f);
                break;
            }
        }
        if (finished) {
            // Applies the end value and runs onComplete; onUpdate is not called on this last step.
            Complete(*s);
            anyDone = true;
            continue;
        }
        SafeCall(s->onUpdate);
    }
    // Erased after the loop so that the indices above stay valid. Tweens that joined a sequence
    // live on through its reference.
    if (anyDone) std::erase_if(all, [](const auto& s) { return s->killed || s->inSequence; });
}

}  // namespace engine
