// Tweens: values eased over time, driven by the frame loop (after the task phase).
//
// A tween on a node stops by itself when the node's object is destroyed; SetLink ties any tween
// (a sequence too) to an object the same way. Callbacks that throw are caught and logged as a
// warning ("An error inside a tween callback was silently taken care of"), the tween goes on; so
// do custom ease functions that throw (the step then eases linearly).
//
// Sequences place tweens, intervals and callbacks on one timeline: Append puts a tween after
// everything so far, Join beside the last appended one, Insert at a given time; callbacks run when
// the timeline passes their time. The sequence then drives them: a tween given to a sequence
// leaves the global list (it must not have started, nor belong to another sequence, otherwise it
// is refused with a warning), and nothing can be added once the sequence has started. A sequence
// eases linearly unless told otherwise, loops like a tween (each loop runs its callbacks again;
// tweens inside a restarting loop go back to their start values), and killing it kills what it
// holds. A tween inside whose node was destroyed is skipped; the sequence goes on. Main thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/engine/animation_curve.h"
#include "platform/engine/math.h"

namespace engine {

class Node;
class SceneObject;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, OutBack };
enum class LoopType { Restart, Yoyo };

float Evaluate(Ease ease, float t);

// A custom ease: (time into the tween, its duration) -> eased progress (0 at the start, 1 at the end).
using EaseFunction = std::function<float(float time, float duration)>;

class Tween {
public:
    Tween() = default;
    Tween& SetEase(Ease ease);
    Tween& SetEase(EaseFunction ease);
    // The curve over 0..1 gives the eased progress.
    Tween& SetEase(const AnimationCurve& curve);
    // The tween ends (without completing) when the object is destroyed.
    Tween& SetLink(SceneObject& object);
    Tween& SetDelay(float seconds);
    // loops < 0: forever.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Driven by unscaled time (keeps running while the game's time scale is 0).
    Tween& SetUpdate(bool unscaledTime);
    Tween& OnComplete(std::function<void()> callback);
    Tween& OnUpdate(std::function<void()> callback);

    bool IsActive() const;
    // Stops the tween; with complete, it first jumps to its end value and calls OnComplete.
    void Kill(bool complete = false);

    // Seconds of one loop (0 for an empty handle).
    float Duration() const;

    struct State;

protected:
    friend class Tweens;
    friend class Sequence;
    explicit Tween(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::weak_ptr<State> m_state;
};

class Sequence : public Tween {
public:
    Sequence() = default;
    Sequence& Append(const Tween& tween);
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> callback);
    // Starts with the tween appended or inserted last (at the start when there is none).
    Sequence& Join(const Tween& tween);
    Sequence& Insert(float atPosition, const Tween& tween);
    Sequence& InsertCallback(float atPosition, std::function<void()> callback);

private:
    friend class Tweens;
    explicit Sequence(std::shared_ptr<State> state) : Tween(std::move(state)) {}
    bool Accept(const Tween& tween, State*& child);
};

class Tweens {
public:
    static Tween DOScale(Node& node, Vector3 end, float duration);
    static Tween DOScale(Node& node, float end, float duration) { return DOScale(node, Vector3{end, end, end}, duration); }
    static Tween DOLocalRotate(Node& node, Vector3 endEulerDegrees, float duration);
    static Tween DOLocalRotateQuaternion(Node& node, Quaternion end, float duration);
    static Tween DOLocalMove(Node& node, Vector3 end, float duration);
    static Tween DOColor(std::function<Color()> getter, std::function<void(Color)> setter, Color end, float duration);
    static Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
    // An empty sequence, playing from the next frame on.
    static Sequence MakeSequence();

    // Kills every tween; with complete each first jumps to its end. Returns how many were killed.
    static int KillAll(bool complete = false);
    static int ActiveCount();

    // The frame loop's step.
    static void Update(float deltaTime, float unscaledDeltaTime);

private:
    static Tween Add(std::shared_ptr<Tween::State> state);
};

}  // namespace engine
