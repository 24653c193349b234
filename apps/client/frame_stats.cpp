/*
 * Collects one frame time per update and reduces them to a single line of text on request.
 */
#include "frame_stats.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "platform/engine/time.h"

void FrameStats::Update() {
    // Grows ahead of the push, to at least 256 samples at first and then 768, so reallocations
    // stay rare.
    if (m_samples.capacity() == m_samples.size()) m_samples.reserve(m_samples.size() * 2 + 256);
    m_samples.push_back(engine::Time::unscaledDeltaTime());
}

std::string FrameStats::Summary() const {
    if (m_samples.empty()) return "frames: 0";
    std::vector<float> sorted = m_samples;
    std::sort(sorted.begin(), sorted.end());
    // The 0.0 start value makes accumulate add in double, not float.
    const double total = std::accumulate(sorted.begin(), sorted.end(), 0.0);
    const double mean = total / static_cast<double>(sorted.size());
    auto percentile = [&](double p) {
        // With 10 samples, p95 gives index 9 and p50 index 5; the cap keeps the index inside the
        // list.
        const std::size_t i = std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
        return sorted[i] * 1000.0;
    };
    char line[256];
    std::snprintf(line, sizeof line,
                  "frames: %zu  time: %.2f s  fps: %.1f  frame ms: mean %.2f  p50 %.2f  p95 %.2f  max %.2f",
                  sorted.size(), total, mean > 0 ? 1.0 / mean : 0.0, mean * 1000.0, percentile(0.5),
                  percentile(0.95), sorted.back() * 1000.0);
    return line;
}
