// Scaling rows: one operation timed at 1x, 10x and 100x of a base size in the same run, printed
// with the growth from 10x to 100x beside its goal (10 is linear; a quadratic step gives 100).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>

namespace benchsupport {

// Seconds of the timed part of one run at size n (the run does its own set-up outside the timing).
using TimedRun = std::function<double(std::size_t n)>;

inline double Stopwatch(const std::function<void()>& body) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of `reps` runs per size. Returns the 100x/10x growth.
inline double PrintScalingRows(const char* what, std::size_t base, double goal, const TimedRun& run, int reps = 3) {
    double best[3] = {1e30, 1e30, 1e30};
    std::size_t n = base;
    for (double& b : best) {
        for (int r = 0; r < reps; ++r) b = std::min(b, run(n));
        n *= 10;
    }
    const double growth = best[2] / std::max(best[1], 1e-12);
    std::printf("%s: %zu: %.3f ms, %zu: %.3f ms, %zu: %.3f ms; 100x/10x growth %.1f (goal <= %.0f) %s\n", what, base,
                best[0] * 1e3, base * 10, best[1] * 1e3, base * 100, best[2] * 1e3, growth, goal,
                growth <= goal ? "MET" : "NOT MET");
    return growth;
}

}  // namespace benchsupport
