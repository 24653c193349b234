// Critically damped smoothing toward a target (a spring that never overshoots), frame-rate
// independent. `velocity` carries state between calls; a non-positive smooth time is taken as
// 0.0001 seconds, a non-positive delta time changes nothing.
#pragma once

#include <limits>

#include "platform/engine/math.h"

namespace engine {

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = std::numeric_limits<float>::infinity());
Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime, float deltaTime,
                   float maxSpeed = std::numeric_limits<float>::infinity());
Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float deltaTime,
                   float maxSpeed = std::numeric_limits<float>::infinity());

}  // namespace engine
