// A colour gradient over 0..1: colour keys and alpha keys, blended or held (Fixed: each key's
// value holds from the previous key's time up to its own). A new gradient is opaque white.
// At most 8 keys of each kind are kept (the rest are dropped with a warning).
#pragma once

#include <span>
#include <vector>

#include "platform/engine/math.h"

namespace engine {

struct GradientColorKey {
    Color color;
    float time = 0;
};
struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
};
enum class GradientMode { Blend = 0, Fixed = 1 };

class Gradient {
public:
    static constexpr int MAX_KEYS = 8;
    Gradient();

    GradientMode mode = GradientMode::Blend;

    // Keys are sorted by time; empty lists leave the gradient white / opaque.
    void SetKeys(std::span<const GradientColorKey> colorKeys, std::span<const GradientAlphaKey> alphaKeys);
    const std::vector<GradientColorKey>& colorKeys() const { return m_colorKeys; }
    const std::vector<GradientAlphaKey>& alphaKeys() const { return m_alphaKeys; }

    Color Evaluate(float time) const;

private:
    std::vector<GradientColorKey> m_colorKeys;
    std::vector<GradientAlphaKey> m_alphaKeys;
};

}  // namespace engine
