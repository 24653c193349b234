/*
 * Steps eased values once per frame through type-erased states. A factory builds a State whose
 * capture and apply functions share one start value, and Add puts it in the global list that owns
 * it. Callers hold only a weak handle, so setters on an ended tween do nothing. Update advances
 * the states in the order they were added, and Complete writes the final value. Ending a tween
 * only sets its killed flag; Update erases flagged states at its end.
 */
#include "platform/engine/tween.h"

#include <algorithm>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"

namespace engine {

struct Tween::State {
    std::function<void(float eased)> apply;  // 0 = start value, 1 = end value
    // Runs once, just before the first apply, so a delayed tween starts from the value found after
    // its delay.
    std::function<void()> capture;           // reads the start value when the tween begins
    Ref<SceneObject> target;                 // set for node tweens
    // Tells a tween without a target from one whose target is gone, since target is empty in both
    // cases.
    bool hasTarget = false;
    float duration = 0;
    // Time still to wait: Update counts it down, so setting it on a tween under way pauses that
    // tween.
    float delay = 0;
    // Time inside the current loop, without the delay; it drops by duration whenever a loop ends.
    float elapsed = 0;
    // Negative repeats forever; SetLoops turns 0 into 1.
    int loops = 1;
    int loopsDone = 0;
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    bool unscaled = false;
    bool started = false;
    bool killed = false;
    std::function<void()> onComplete;
    std::function<void()> onUpdate;
};

namespace {

std::vector<std::shared_ptr<Tween::State>>& All() {
    static std::vector<std::shared_ptr<Tween::State>> all;
    return all;
}

// Used for onComplete and onUpdate, so that one throwing callback does not keep the remaining
// tweens from their step.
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

bool TargetGone(const Tween::State& s) { return s.hasTarget && !s.target; }

// The clamp bounds the progress, not the eased result, so OutBack may still pass the end value.
void Apply(Tween::State& s, float t) {
    if (!s.started) {
        s.started = true;
        if (s.capture) s.capture();
    }
    s.apply(Evaluate(s.ease, std::clamp(t, 0.0f, 1.0f)));
}

// Sets killed before calling out, so a Kill from inside onComplete returns at once and the
// callback cannot run twice. If the target is gone, neither the value nor onComplete is touched.
void Complete(Tween::State& s) {
    if (s.killed) return;
    s.killed = true;
    if (TargetGone(s)) return;
    // An even number of Yoyo loops ends where it began: 2 loops go 0 to 1 and back, so the final
    // value is the start. Endless Yoyo tweens completed by hand go to the end value.
    Apply(s, (s.loopType == LoopType::Yoyo && s.loops > 0 && s.loops % 2 == 0) ? 0.0f : 1.0f);
    SafeCall(s.onComplete);
}

}  // namespace

float Evaluate(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2 - t);
        // Both halves meet at 0.5: the second gives -1 + (4 - 1) * 0.5 = 0.5.
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: { const float u = t - 1; return u * u * u + 1; }
        case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
        // Overshoots before settling: t = 0.5 gives u = -0.5 and about 1 - 0.338 + 0.425 = 1.088,
        // while t = 0 gives 0 and t = 1 gives 1.
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1, u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

Tween& Tween::SetEase(Ease ease) { if (auto s = m_state.lock()) s->ease = ease; return *this; }
Tween& Tween::SetDelay(float seconds) { if (auto s = m_state.lock()) s->delay = std::max(0.0f, seconds); return *this; }
Tween& Tween::SetLoops(int loops, LoopType type) {
    if (auto s = m_state.lock()) {
        s->loops = loops == 0 ? 1 : loops;
        s->loopType = type;
    }
    return *this;
}
Tween& Tween::SetUpdate(bool unscaledTime) { if (auto s = m_state.lock()) s->unscaled = unscaledTime; return *this; }
Tween& Tween::OnComplete(std::function<void()> cb) { if (auto s = m_state.lock()) s->onComplete = std::move(cb); return *this; }
Tween& Tween::OnUpdate(std::function<void()> cb) { if (auto s = m_state.lock()) s->onUpdate = std::move(cb); return *this; }

bool Tween::IsActive() const {
    auto s = m_state.lock();
    return s && !s->killed;
}

void Tween::Kill(bool complete) {
    auto s = m_state.lock();
    if (!s || s->killed) return;
    if (complete) Complete(*s);
    else s->killed = true;
}

Tween Tweens::Add(std::shared_ptr<Tween::State> state) {
    All().push_back(state);
    return Tween(std::move(state));
}

namespace {
// The start value lives on the heap because capture writes it and apply reads it from separate
// function objects. Calling apply before capture would blend from a default V, which is why Apply
// orders the two. V is named by the caller, as the other types are deduced.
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

// The lambdas keep a raw Node pointer. The target reference guards it: Update and Complete both
// test TargetGone before they apply a value.
Tween Tweens::DOScale(Node& node, Vector3 end, float duration) {
    Node* n = &node;
    auto s = MakeState<Vector3>([n] { return n->localScale(); }, [n](Vector3 v) { n->SetLocalScale(v); }, end, duration,
                                [](Vector3 a, Vector3 b, float t) { return Lerp(a, b, t); });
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

// No target is recorded, so the tween runs until it finishes or is killed, and whatever the two
// functions refer to must live that long. If either is empty, the returned handle is inactive and
// nothing is queued.
Tween Tweens::DOColor(std::function<Color()> getter, std::function<void(Color)> setter, Color end, float duration) {
    if (!getter || !setter) return Tween();
    return Add(MakeState<Color>(std::move(getter), std::move(setter), end, duration,
                                [](Color a, Color b, float t) { return Lerp(a, b, t); }));
}

Tween Tweens::To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
    if (!getter || !setter) return Tween();
    return Add(MakeState<float>(std::move(getter), std::move(setter), end, duration,
                                [](float a, float b, float t) { return a + (b - a) * t; }));
}

// The count includes tweens whose target is gone but which Update has not yet flagged; ActiveCount
// leaves those out.
int Tweens::KillAll(bool complete) {
    // Take the list first: OnComplete callbacks may start new tweens, which survive.
    std::vector<std::shared_ptr<Tween::State>> all;
    all.swap(All());
    int killed = 0;
    for (auto& s : all) {
        if (s->killed) continue;
        ++killed;
        if (complete) Complete(*s);
        else s->killed = true;
    }
    return killed;
}

int Tweens::ActiveCount() {
    int n = 0;
    for (auto& s : All()) n += !s->killed && !TargetGone(*s);
    return n;
}

void Tweens::Update(float deltaTime, float unscaledDeltaTime) {
    auto& all = All();
    // By index: callbacks may add tweens (appended, first stepped next frame).
    const std::size_t count = all.size();
    bool anyDone = false;
    for (std::size_t i = 0; i < count; ++i) {
        Tween::State* s = all[i].get();
        if (s->killed || TargetGone(*s)) {
            s->killed = true;
            anyDone = true;
            continue;
        }
        // The part of the frame left after the delay counts as running time: a delay of 0.1 with a
        // step of 0.25 leaves 0.15 for elapsed.
        float dt = s->unscaled ? unscaledDeltaTime : deltaTime;
        if (s->delay > 0) {
            const float used = std::min(s->delay, dt);
            s->delay -= used;
            dt -= used;
            if (s->delay > 0) continue;
        }
        s->elapsed += dt;
        bool finished = false;
        // One long frame can end several loops, hence the loop. For a Yoyo of duration 1, elapsed
        // 0.9 plus a step of 0.3 gives 1.2; the first loop ends, 0.2 carries over, and the way
        // back applies 1 - 0.2 = 0.8.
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
            if (s->loops > 0 && s->loopsDone >= s->loops) {
                finished = true;
                break;
            }
            if (d <= 0) {  // a zero-length loop repeats once per frame
                Apply(*s, s->loopType == LoopType::Yoyo && s->loopsDone % 2 == 1 ? 1.0f : 0.0f);
                break;
            }
        }
        if (finished) {
            // Complete applies the exact end value. The last frame calls onComplete but not
            // onUpdate.
            Complete(*s);
            anyDone = true;
            continue;
        }
        SafeCall(s->onUpdate);
    }
    if (anyDone) std::erase_if(all, [](const auto& s) { return s->killed; });
}

}  // namespace engine
