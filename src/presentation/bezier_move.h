// Moving an object along a 2D cubic Bezier curve (BezierMove2D with its BezierConfig), and the
// cubic-Bezier easing curve for tweens (CustomEaseFunction).
//
// MoveTo puts the object at `from` (local or world position per posType, z kept) and then, every
// frame, at the curve's point for the eased share of the move's time; when the time is reached it
// stops and calls back once. Disabling or destroying the component stops the move and drops the
// callback. A time of 0 or less jumps to `to` in the next frame. Main thread.
#pragma once

#include <functional>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/tween.h"

enum class EBezierPosType { Local = 0, World = 1 };
enum class EBezierEaseType { Linear = 0, Sin = 1, In = 2 };

struct BezierConfig {
    engine::Vector2 from, control1, control2, to;
    EBezierPosType posType = EBezierPosType::World;
    EBezierEaseType easeType = EBezierEaseType::Linear;
    // The curve's point at t (0..1) and the eased t for a share s of the time.
    engine::Vector2 PointAt(float t) const;
    float Ease(float s) const;
};

class BezierMove2D : public engine::Behaviour {
public:
    void MoveTo(const BezierConfig& config, float time, std::function<void()> arriveCallback);
    bool running() const { return m_running; }

protected:
    void Update() override;
    void OnDisable() override;

private:
    void Place(engine::Vector2 p);

    BezierConfig m_config;
    float m_moveTime = 0, m_runTime = 0;
    bool m_running = false;
    std::function<void()> m_arriveCallback;
};

class CustomEaseFunction {
public:
    // The ease of the curve from (0, 0) through (x1, y1) and (x2, y2) to (1, 1), looked up in a table
    // of floor(resolution * 256) samples (at least 2; fewer is logged and 2 are used).
    static engine::EaseFunction CubicBezier(float x1, float y1, float x2, float y2, float resolution);
};
