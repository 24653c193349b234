// Tweens: values eased over time, driven by the frame loop (after the task phase).
//
// A tween on a node stops by itself when the node's object is destroyed. Callbacks that throw are
// caught and logged as a warning ("An error inside a tween callback was silently taken care of"),
// the tween goes on. Main thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/engine/math.h"

namespace engine {

class Node;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, OutBack };
enum class LoopType { Restart, Yoyo };

float Evaluate(Ease ease, float t);

class Tween {
public:
    Tween() = default;
    Tween& SetEase(Ease ease);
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

    struct State;

private:
    friend class Tweens;
    explicit Tween(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::weak_ptr<State> m_state;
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

    // Kills every tween; with complete each first jumps to its end. Returns how many were killed.
    static int KillAll(bool complete = false);
    static int ActiveCount();

    // The frame loop's step.
    static void Update(float deltaTime, float unscaledDeltaTime);

private:
    static Tween Add(std::shared_ptr<Tween::State> state);
};

}  // namespace engine
