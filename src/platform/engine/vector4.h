// Four-component vector: shader vectors, texture scale/offset ("_ST"), homogeneous points.
#pragma once

#include "platform/engine/math.h"

namespace engine {

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4(Vector3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    static constexpr Vector4 FromColor(Color c) { return {c.r, c.g, c.b, c.a}; }
    constexpr Color ToColor() const { return {x, y, z, w}; }
    // Drops w without dividing by it, so a homogeneous point with w = 2 keeps its undivided x, y
    // and z.
    constexpr Vector3 xyz() const { return {x, y, z}; }

    friend constexpr Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    friend constexpr Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    friend constexpr Vector4 operator*(Vector4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
    friend constexpr Vector4 Scale(Vector4 a, Vector4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
    friend constexpr float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // Exact float comparison per component: a NaN makes a vector unequal even to itself, while 0
    // and -0 compare equal.
    friend bool operator==(Vector4 a, Vector4 b) = default;
};

// t is not clamped, so values outside 0..1 extrapolate: from x = 2 to x = 6, t = 0.5 gives 4 and t
// = 1.5 gives 8.
inline Vector4 Lerp(Vector4 a, Vector4 b, float t) { return a + (b - a) * t; }

}  // namespace engine
