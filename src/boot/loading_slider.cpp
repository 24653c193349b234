/*
 * Moves a displayed value toward the reported progress by one small step per frame, with the step
 * size chosen from the distance between the two.
 */
#include "boot/loading_slider.h"

#include <algorithm>
#include <cmath>

namespace {
float Clamp01(float v) {
    // std::clamp would pass NaN through, because its comparisons are all false.
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0f, 1.0f);
}
}  // namespace

void LoadingSlider::SetValue(float value) { m_value = Clamp01(value); }

void LoadingSlider::SetValueAndDisplay(float value) {
    m_value = Clamp01(value);
    m_display = m_value;
}

double LoadingSlider::GetProgressSpeed() const {
    const double d = static_cast<double>(m_display) - static_cast<double>(m_value);
    if (m_value >= 1) return MAX_PROGRESS_PER_FRAME;
    if (d < -0.2) return FAST_PROGRESS_PER_FRAME;
    // A display 0.1 behind gives 1/120 - 0.5 * 1/150 = 1/200; the speed rises to 1/120 as the gap
    // closes.
    if (d <= 0) return FAST_PROGRESS_PER_FRAME + (d / 0.2) * PROGRESS_DELTA;
    return SLOW_PROGRESS_PER_FRAME;
}

bool LoadingSlider::UpdateDisplay(float dt) {
    if (dt == 0 || !m_enabled) return false;
    const double target = m_value > FAKE_HOLD_PROGRESS ? 1.0 : FAKE_HOLD_PROGRESS;
    const double gap = target - static_cast<double>(m_display);
    const double step = std::max(0.0, std::min(GetProgressSpeed(), gap));
    const float before = m_display;
    m_display = Clamp01(static_cast<float>(static_cast<double>(m_display) + step));
    // The gap was measured before this frame's step.
    if (gap <= 0.001 && consistencyCallback) consistencyCallback(m_value);
    return m_display != before;
}
