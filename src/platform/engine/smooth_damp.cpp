/*
 * Moves a value toward a target like a critically damped spring, one step per call, with the
 * caller's velocity as the only state kept between calls. The overloads unpack their arguments
 * into float arrays and share Damp, which treats the components as one vector, so the speed limit
 * and the overshoot test act on the whole distance, not per axis.
 */
#include "platform/engine/smooth_damp.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// The damped spring for any vector of N floats: x = current - target, the exponential's Taylor
// approximation as the factor, the step limited to maxSpeed * smoothTime, no overshoot.
template <int N>
void Damp(const float* current, const float* target, float* velocity, float smoothTime, float deltaTime,
          float maxSpeed, float* out) {
    // Written as a negation so that a NaN delta also leaves here, with velocity untouched.
    if (!(deltaTime > 0)) {
        std::copy(current, current + N, out);
        return;
    }
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change[N];
    float length2 = 0;
    for (int i = 0; i < N; ++i) {
        change[i] = current[i] - target[i];
        length2 += change[i] * change[i];
    }
    const float maxChange = maxSpeed * smoothTime;
    // An infinite maxSpeed makes the right side infinite, so the clamp is skipped. Scaling the
    // whole vector keeps its direction.
    if (length2 > maxChange * maxChange) {
        const float k = maxChange / std::sqrt(length2);
        for (float& c : change) c *= k;
    }
    float overshootCheck = 0;
    for (int i = 0; i < N; ++i) {
        const float clampedTarget = current[i] - change[i];
        // Needs the old velocity, so it precedes the update. From 0 to 10 at rest, smoothTime 0.5,
        // deltaTime 0.02: omega 4, e about 0.923, temp -0.8, new velocity about 2.95, out about
        // 0.03.
        const float temp = (velocity[i] + omega * change[i]) * deltaTime;
        velocity[i] = (velocity[i] - omega * temp) * e;
        out[i] = clampedTarget + (change[i] + temp) * e;
        // Dot product of the way to the target and the way beyond it: positive once out has passed
        // the target.
        overshootCheck += (target[i] - current[i]) * (out[i] - target[i]);
    }
    if (overshootCheck > 0) {  // past the target: stop on it
        for (int i = 0; i < N; ++i) {
            out[i] = target[i];
            velocity[i] = deltaTime > 0 ? (out[i] - target[i]) / deltaTime : 0;
        }
    }
}

}  // namespace

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime, float maxSpeed) {
    float out;
    Damp<1>(&current, &target, &velocity, smoothTime, deltaTime, maxSpeed, &out);
    return out;
}

Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime, float deltaTime, float maxSpeed) {
    const float c[2] = {current.x, current.y}, t[2] = {target.x, target.y};
    float v[2] = {velocity.x, velocity.y}, out[2];
    Damp<2>(c, t, v, smoothTime, deltaTime, maxSpeed, out);
    velocity = {v[0], v[1]};
    return {out[0], out[1]};
}

Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float deltaTime, float maxSpeed) {
    const float c[3] = {current.x, current.y, current.z}, t[3] = {target.x, target.y, target.z};
    float v[3] = {velocity.x, velocity.y, velocity.z}, out[3];
    Damp<3>(c, t, v, smoothTime, deltaTime, maxSpeed, out);
    velocity = {v[0], v[1], v[2]};
    return {out[0], out[1], out[2]};
}

}  // namespace engine
