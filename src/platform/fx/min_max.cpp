/*
 * Turns a mode plus time t and random r into one number or colour, blending linearly between
 * minimum and maximum in the two-value modes.
 */
#include "platform/fx/min_max.h"

namespace fx {

float MinMaxCurve::Evaluate(float t, float r) const {
    switch (mode) {
        case MinMaxMode::Constant: return constantMax;
        // From 2 to 6 with r = 0.25 gives 3. The multiplier scales only the curve modes.
        case MinMaxMode::TwoConstants: return constantMin + (constantMax - constantMin) * r;
        case MinMaxMode::Curve: return curveMax.Evaluate(t) * curveMultiplier;
        case MinMaxMode::TwoCurves: {
            const float a = curveMin.Evaluate(t), b = curveMax.Evaluate(t);
            return (a + (b - a) * r) * curveMultiplier;
        }
    }
    // Reached only when mode holds a value outside the enum.
    return constantMax;
}

engine::Color MinMaxGradient::Evaluate(float t, float r) const {
    switch (mode) {
        case MinMaxGradientMode::Color: return colorMax;
        case MinMaxGradientMode::TwoColors: return engine::Lerp(colorMin, colorMax, r);
        case MinMaxGradientMode::Gradient: return gradientMax.Evaluate(t);
        case MinMaxGradientMode::TwoGradients: return engine::Lerp(gradientMin.Evaluate(t), gradientMax.Evaluate(t), r);
    }
    return colorMax;
}

}  // namespace fx
