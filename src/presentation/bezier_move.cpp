/*
 * Moves a node along a cubic Bezier curve and builds easing functions from the same cubic formula.
 * MoveTo stores the curve and resets the clock; Update then turns the elapsed time into a share,
 * eases it, evaluates the curve there and places the node. The easing factory samples X over the
 * curve parameter once, and the function it returns searches those samples to find the Y for a
 * given time.
 */
#include "presentation/bezier_move.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/time.h"

namespace {

// The four weights add up to 1, so t = 0 gives a and t = 1 gives d; the values 0, 0, 1, 1 at t =
// 0.5 give 0.375 + 0.125 = 0.5.
float Cubic(float a, float b, float c, float d, float t) {
    const float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}

}  // namespace

engine::Vector2 BezierConfig::PointAt(float t) const {
    return {Cubic(from.x, control1.x, control2.x, to.x, t), Cubic(from.y, control1.y, control2.y, to.y, t)};
}

// Each ease keeps 0 at 0 and 1 at 1; a share of 0.5 becomes 0.5 with Linear, about 0.707 with Sin
// and 0.25 with In.
float BezierConfig::Ease(float s) const {
    switch (easeType) {
        case EBezierEaseType::Linear: return s;
        case EBezierEaseType::Sin: return std::sin(s * std::numbers::pi_v<float> / 2);
        case EBezierEaseType::In: return s * s;
    }
    return s;
}

void BezierMove2D::Place(engine::Vector2 p) {
    engine::Node& n = node();
    if (m_config.posType == EBezierPosType::Local) n.SetLocalPosition({p.x, p.y, n.localPosition().z});
    else n.SetPosition({p.x, p.y, n.position().z});
}

void BezierMove2D::MoveTo(const BezierConfig& config, float time, std::function<void()> arriveCallback) {
    m_config = config;
    // An infinite time would hold the share at 0 and never arrive, so non-finite times count as 0.
    m_moveTime = std::isfinite(time) ? time : 0;
    m_runTime = 0;
    m_running = true;
    m_arriveCallback = std::move(arriveCallback);
    Place(config.from);
}

void BezierMove2D::Update() {
    if (!m_running) return;
    m_runTime += engine::Time::deltaTime();
    const float s = m_moveTime > 0 ? std::min(m_runTime / m_moveTime, 1.0f) : 1.0f;
    Place(m_config.PointAt(m_config.Ease(s)));
    if (m_runTime < m_moveTime) return;
    m_running = false;
    // Taken out and cleared before the call, so the callback can start another MoveTo without
    // losing the new move's callback.
    auto callback = std::move(m_arriveCallback);
    m_arriveCallback = nullptr;
    if (!callback) return;
    try {
        callback();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("[BezierMove2D] arrive callback failed: ") + e.what());
    }
}

void BezierMove2D::OnDisable() {
    m_running = false;
    m_arriveCallback = nullptr;
}

engine::EaseFunction CustomEaseFunction::CubicBezier(float x1, float y1, float x2, float y2, float resolution) {
    int n = std::isfinite(resolution) ? static_cast<int>(std::min(std::floor(resolution * 256), 1e6f)) : 0;
    // At least 2 samples are needed because the table step below divides by n - 1.
    if (n < 2) {
        engine::Log::Warning("[CustomEaseFunction] a resolution of " + std::to_string(resolution) + " gives fewer than 2 samples; 2 are used");
        n = 2;
    }
    auto table = std::make_shared<std::vector<float>>(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) (*table)[static_cast<std::size_t>(i)] = Cubic(0, x1, x2, 1, static_cast<float>(i) / static_cast<float>(n - 1));
    return [table, y1, y2](float time, float duration) {
        const std::vector<float>& x = *table;
        const float value = duration > 0 ? time / duration : 1;
        // The search needs ascending X samples, which x1 and x2 within 0..1 give.
        const auto last = static_cast<float>(x.size() - 1);
        // Binary search for the parameter whose X is the value; between entries, linear.
        const auto it = std::lower_bound(x.begin(), x.end(), value);
        float t;
        if (it == x.begin()) t = 0;
        else if (it == x.end()) t = 1;
        else {
            const auto i = static_cast<float>(it - x.begin());
            if (*it == value) t = i / last;
            else {
                const float lo = *(it - 1), hi = *it;
                // With samples 0, 0.25, 0.5, 0.75, 1 and a value of 0.6, i is 3 and t = (2 + 0.1 /
                // 0.25) / 4 = 0.6.
                t = (i - 1 + (hi > lo ? (value - lo) / (hi - lo) : 0)) / last;
            }
        }
        return Cubic(0, y1, y2, 1, t);
    };
}
