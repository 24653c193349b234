/*
 * Holds a gradient's colour and alpha keys and samples them at a given time. SetKeys passes
 * non-empty lists through Sorted, so stored keys are never empty, lie in 0..1 and ascend in time;
 * Sample relies on this without checking. Evaluate samples both lists separately, so their times
 * need not match.
 */
#include "platform/engine/gradient.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"

namespace engine {
namespace {

// The value of sorted keys at t: `get` reads a key's value, `mix` blends two values.
template <class K, class V, class Get, class Mix>
V Sample(const std::vector<K>& keys, float t, GradientMode mode, Get get, Mix mix) {
    if (t <= keys.front().time) return get(keys.front());
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const K& b = keys[i];
        if (t > b.time) continue;
        if (mode == GradientMode::Fixed) return get(b);
        const K& a = keys[i - 1];
        const float span = b.time - a.time;
        // Keys at 0.5 and 1 with t = 0.6 give a weight of 0.1 / 0.5 = 0.2.
        return span <= 0 ? get(b) : mix(get(a), get(b), (t - a.time) / span);
    }
    return get(keys.back());
}

template <class K>
std::vector<K> Sorted(std::span<const K> keys, const char* kind) {
    std::vector<K> out(keys.begin(), keys.end());
    // Cut before sorting, so the keys dropped are the last passed in, not the latest in time.
    if (out.size() > static_cast<std::size_t>(Gradient::MAX_KEYS)) {
        Log::Warning(std::string("[Gradient] more than 8 ") + kind + " keys; the rest are dropped");
        out.resize(Gradient::MAX_KEYS);
    }
    // Must precede the sort: NaN times would break the ordering it needs.
    for (K& k : out) k.time = std::clamp(std::isnan(k.time) ? 0.f : k.time, 0.f, 1.f);
    // Stable, so keys sharing a time keep the caller's order, which makes a hard step possible.
    std::stable_sort(out.begin(), out.end(), [](const K& a, const K& b) { return a.time < b.time; });
    return out;
}

}  // namespace

Gradient::Gradient() {
    m_colorKeys = {{Color{1, 1, 1, 1}, 0}, {Color{1, 1, 1, 1}, 1}};
    m_alphaKeys = {{1, 0}, {1, 1}};
}

void Gradient::SetKeys(std::span<const GradientColorKey> colorKeys, std::span<const GradientAlphaKey> alphaKeys) {
    m_colorKeys = colorKeys.empty() ? std::vector<GradientColorKey>{{Color{1, 1, 1, 1}, 0}} : Sorted(colorKeys, "colour");
    m_alphaKeys = alphaKeys.empty() ? std::vector<GradientAlphaKey>{{1, 0}} : Sorted(alphaKeys, "alpha");
}

Color Gradient::Evaluate(float time) const {
    const float t = std::isnan(time) ? 0 : std::clamp(time, 0.f, 1.f);
    Color c = Sample<GradientColorKey, Color>(
        m_colorKeys, t, mode, [](const GradientColorKey& k) { return k.color; },
        [](Color a, Color b, float s) { return Lerp(a, b, s); });
    // Replaces whatever alpha the colour keys carried.
    c.a = Sample<GradientAlphaKey, float>(
        m_alphaKeys, t, mode, [](const GradientAlphaKey& k) { return k.alpha; },
        [](float a, float b, float s) { return a + (b - a) * s; });
    return c;
}

}  // namespace engine
