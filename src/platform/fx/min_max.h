// Values that particle modules take as a constant, a random pick between two constants, a curve
// over the system's (or a particle's) normalised time, or a random pick between two curves.
// Evaluate(t, r): t the normalised time 0..1, r a random value 0..1 (ignored by the fixed modes).
#pragma once

#include "platform/engine/animation_curve.h"
#include "platform/engine/gradient.h"
#include "platform/engine/math.h"

namespace fx {

enum class MinMaxMode { Constant = 0, Curve = 1, TwoCurves = 2, TwoConstants = 3 };

struct MinMaxCurve {
    MinMaxMode mode = MinMaxMode::Constant;
    float constantMin = 0, constantMax = 0;  // Constant uses constantMax
    float curveMultiplier = 1;
    engine::AnimationCurve curveMin, curveMax;  // Curve uses curveMax

    MinMaxCurve() = default;
    MinMaxCurve(float constant) : constantMin(constant), constantMax(constant) {}  // NOLINT: reads as a number
    MinMaxCurve(float min, float max) : mode(MinMaxMode::TwoConstants), constantMin(min), constantMax(max) {}
    static MinMaxCurve FromCurve(engine::AnimationCurve curve, float multiplier = 1) {
        MinMaxCurve c;
        c.mode = MinMaxMode::Curve;
        c.curveMax = std::move(curve);
        c.curveMultiplier = multiplier;
        return c;
    }
    float constant() const { return constantMax; }
    float Evaluate(float t, float r = 0.5f) const;
};

enum class MinMaxGradientMode { Color = 0, Gradient = 1, TwoColors = 2, TwoGradients = 3 };

struct MinMaxGradient {
    MinMaxGradientMode mode = MinMaxGradientMode::Color;
    engine::Color colorMin{1, 1, 1, 1}, colorMax{1, 1, 1, 1};  // Color uses colorMax
    engine::Gradient gradientMin, gradientMax;                  // Gradient uses gradientMax

    MinMaxGradient() = default;
    MinMaxGradient(engine::Color c) : colorMin(c), colorMax(c) {}  // NOLINT: reads as a colour
    MinMaxGradient(engine::Color a, engine::Color b) : mode(MinMaxGradientMode::TwoColors), colorMin(a), colorMax(b) {}
    static MinMaxGradient FromGradient(engine::Gradient g) {
        MinMaxGradient m;
        m.mode = MinMaxGradientMode::Gradient;
        m.gradientMax = std::move(g);
        return m;
    }
    engine::Color color() const { return colorMax; }
    engine::Color Evaluate(float t, float r = 0.5f) const;
};

}  // namespace fx
