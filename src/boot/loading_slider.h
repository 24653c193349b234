// The loading screen's progress bar: the real progress and the value on display, which eases
// toward it and creeps on by itself up to a hold point of 90 %, so the bar never stands still
// while a step without progress reports runs.
//
// Display rule per frame (UpdateDisplay with the scaled frame time): no movement for a frame time
// of 0 or while paused; target = 1 once the real progress is above 0.9, else 0.9; the step is
// min(speed, gap) and never negative, so the display never moves backward (only Reset... and
// SetValueAndDisplay set it). Speed in bar units per frame: 1/30 once the real progress is 1;
// 1/120 while the display is more than 0.2 behind; between 1/600 and 1/120 when less behind;
// 1/600 while it is ahead. consistencyCallback hears the real progress every frame the display
// sits at its target.
//
// Plain data, main thread.
#pragma once

#include <functional>

class LoadingSlider {
public:
    static constexpr float FAKE_HOLD_PROGRESS = 0.9f;
    static constexpr double MAX_PROGRESS_PER_FRAME = 1.0 / 30;
    static constexpr double FAST_PROGRESS_PER_FRAME = 1.0 / 120;
    static constexpr double SLOW_PROGRESS_PER_FRAME = 1.0 / 600;
    static constexpr double PROGRESS_DELTA = 1.0 / 150;

    // The real progress, clamped to 0..1; the display is left alone.
    void SetValue(float value);
    float GetValue() const { return m_value; }
    float GetValueForDisplay() const { return m_display; }
    // Both the real progress and the display to 0 at once.
    void ResetValueAndDisplay() { SetValueAndDisplay(0); }
    // Both to `value` (clamped) at once: a loading phase that begins at a known point.
    void SetValueAndDisplay(float value);

    void Pause() { m_enabled = false; }
    void Resume() { m_enabled = true; }
    bool enabled() const { return m_enabled; }

    // Moves the display; true when it moved.
    bool UpdateDisplay(float dt);
    double GetProgressSpeed() const;

    std::function<void(float value)> consistencyCallback;

private:
    float m_value = 0;
    float m_display = 0;
    bool m_enabled = true;
};
