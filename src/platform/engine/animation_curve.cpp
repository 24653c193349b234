/*
 * Stores keys and evaluates the curve between and beyond them. The constructor and the factories
 * add keys through AddKey, which keeps them sorted with no two at the same time. Evaluate folds an
 * outside time back into the range by the wrap mode, then EvaluateInside searches for the segment
 * and divides by its length, which that strict order keeps above zero.
 */
#include "platform/engine/animation_curve.h"

#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve::AnimationCurve(std::span<const Keyframe> keys) {
    for (const Keyframe& k : keys) AddKey(k);
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
    return Linear(timeStart, value, timeEnd, value);
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    // Equal times would divide by zero below, so the curve becomes a single key with the start
    // value.
    if (timeStart == timeEnd) {
        const Keyframe k{timeStart, valueStart, 0, 0};
        return AnimationCurve(std::span(&k, 1));
    }
    // The same slope at both inner ends makes the cubic a straight line: from (0, 1) to (2, 5) it
    // is 2.
    const float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
    const Keyframe keys[] = {{timeStart, valueStart, 0, slope}, {timeEnd, valueEnd, slope, 0}};
    return AnimationCurve(keys);
}

// Flat tangents at both ends: from (0, 0) to (1, 1), time 0.25 gives about 0.156.
AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) {
        const Keyframe k{timeStart, valueStart, 0, 0};
        return AnimationCurve(std::span(&k, 1));
    }
    const Keyframe keys[] = {{timeStart, valueStart, 0, 0}, {timeEnd, valueEnd, 0, 0}};
    return AnimationCurve(keys);
}

int AnimationCurve::AddKey(Keyframe key) {
    // NaN compares false with everything and would break the sorted order.
    if (!std::isfinite(key.time)) return -1;
    const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), key.time,
                                     [](const Keyframe& k, float t) { return k.time < t; });
    if (at != m_keys.end() && at->time == key.time) return -1;
    const auto index = at - m_keys.begin();
    m_keys.insert(at, key);
    return static_cast<int>(index);
}

void AnimationCurve::RemoveKey(int index) {
    if (index >= 0 && index < length()) m_keys.erase(m_keys.begin() + index);
}

float AnimationCurve::Evaluate(float time) const {
    if (m_keys.empty()) return 0;
    // No cycle can be computed for these, so the wrap modes are ignored: NaN gives the first
    // value, an infinity the value at its end.
    if (!std::isfinite(time)) return std::isnan(time) ? m_keys.front().value : (time < 0 ? m_keys.front().value : m_keys.back().value);
    const float start = m_keys.front().time, end = m_keys.back().time, span = end - start;
    const WrapMode mode = time < start ? preWrapMode : (time > end ? postWrapMode : WrapMode::Clamp);
    if (mode != WrapMode::Clamp && span > 0) {
        // With keys from 0 to 2, time 3.5 is 1.75 cycles: Loop evaluates at 1.5, PingPong at 0.5.
        // Time -0.5 is -0.25 cycles, and floor makes that phase 0.75 in cycle -1, which also
        // counts as odd.
        const float cycles = (time - start) / span;
        float phase = cycles - std::floor(cycles);  // 0..1 within the current cycle
        if (mode == WrapMode::PingPong && std::fmod(std::floor(cycles), 2.0f) != 0) phase = 1 - phase;  // odd cycles run back
        time = start + phase * span;
    }
    return EvaluateInside(time);
}

float AnimationCurve::EvaluateInside(float time) const {
    // Returning at both ends first guarantees that the search below finds a key with another
    // before it.
    if (time <= m_keys.front().time) return m_keys.front().value;
    if (time >= m_keys.back().time) return m_keys.back().value;
    const auto next = std::upper_bound(m_keys.begin(), m_keys.end(), time,
                                       [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& a = *(next - 1);
    const Keyframe& b = *next;
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
    const float dt = b.time - a.time;
    const float s = (time - a.time) / dt;
    // Tangents are slopes per unit of time while s runs from 0 to 1, hence the factor dt. At s =
    // 0.5 the weights are 0.5, 0.125, 0.5 and -0.125.
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace engine
