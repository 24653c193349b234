// A curve of keys with tangents, evaluated as cubic Hermite segments (the editor's curves).
//
// Outside its keys the curve holds the first or last value (Clamp), repeats (Loop) or goes back
// and forth (PingPong), as its pre- and post-wrap modes say; no keys evaluate to 0. An infinite
// tangent makes a step: the segment keeps its start value.
#pragma once

#include <span>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;
    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

enum class WrapMode { Clamp = 0, Loop = 1, PingPong = 2 };

class AnimationCurve {
public:
    WrapMode preWrapMode = WrapMode::Clamp;
    WrapMode postWrapMode = WrapMode::Clamp;

    AnimationCurve() = default;
    explicit AnimationCurve(std::span<const Keyframe> keys);

    static AnimationCurve Constant(float timeStart, float timeEnd, float value);
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

    // Inserts the key in time order; returns its index, or -1 when a key already has that time.
    int AddKey(Keyframe key);
    int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }
    void RemoveKey(int index);
    const std::vector<Keyframe>& keys() const { return m_keys; }
    int length() const { return static_cast<int>(m_keys.size()); }

    float Evaluate(float time) const;

private:
    float EvaluateInside(float time) const;
    std::vector<Keyframe> m_keys;
};

}  // namespace engine
