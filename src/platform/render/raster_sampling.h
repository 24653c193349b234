// Texture sampling of the rasteriser: point and bilinear filtering, repeat and clamp wrapping.
// Coordinates are normalised with v = 0 at the bottom row. Results are 0..1 per channel.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/engine/vector4.h"
#include "platform/render/shader_inputs.h"

namespace render {

// Inline: the fragment functions of every shader call it once or more per pixel.
namespace sampling_detail {

inline constexpr float INV_255 = 1.0f / 255.0f;

// A texel index inside 0..size-1 for any integer coordinate (the division only when outside).
inline int Wrap(int i, int size, TextureWrapMode mode) {
    if (i >= 0 && i < size) return i;
    if (mode == TextureWrapMode::Clamp) return i < 0 ? 0 : size - 1;
    const int r = i % size;
    return r < 0 ? r + size : r;
}

// floor() for the tamed range below, without a library call on targets lacking a rounding
// instruction.
inline int FloorToInt(float v) {
    const int i = static_cast<int>(v);
    return v < static_cast<float>(i) ? i - 1 : i;
}

// Far-away or non-finite coordinates are brought near the texture first so the integer
// conversion below stays defined.
inline float Tame(float t) {
    if (t >= -1e6f && t <= 1e6f) return t;
    if (!std::isfinite(t)) return 0;
    return std::fmod(t, 1.0f);
}

inline const std::uint8_t* Texel(const PixelView& view, int x, int y) {
    return view.pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width) + static_cast<std::size_t>(x)) * 4;
}

}  // namespace sampling_detail

inline engine::Vector4 SampleTexture(const SampledTexture& texture, float u, float v) {
    using namespace sampling_detail;
    const PixelView& view = texture.view;
    if (!view) return {1, 1, 1, 1};
    u = Tame(u);
    v = Tame(v);
    // Rows are stored top first; v = 0 is the bottom row.
    const float fx = u * static_cast<float>(view.width);
    const float fy = (1.0f - v) * static_cast<float>(view.height);
    if (texture.filter == FilterMode::Point) {
        const int x = Wrap(FloorToInt(fx), view.width, texture.wrap);
        const int y = Wrap(FloorToInt(fy), view.height, texture.wrap);
        const std::uint8_t* p = Texel(view, x, y);
        return {p[0] * INV_255, p[1] * INV_255, p[2] * INV_255, p[3] * INV_255};
    }
    const float sx = fx - 0.5f, sy = fy - 0.5f;
    const int x0 = FloorToInt(sx), y0 = FloorToInt(sy);
    const float tx = sx - static_cast<float>(x0), ty = sy - static_cast<float>(y0);
    const int xa = Wrap(x0, view.width, texture.wrap), xb = Wrap(x0 + 1, view.width, texture.wrap);
    const int ya = Wrap(y0, view.height, texture.wrap), yb = Wrap(y0 + 1, view.height, texture.wrap);
    const std::uint8_t* p00 = Texel(view, xa, ya);
    const std::uint8_t* p10 = Texel(view, xb, ya);
    const std::uint8_t* p01 = Texel(view, xa, yb);
    const std::uint8_t* p11 = Texel(view, xb, yb);
    // Channel by channel in registers (an array here costs a round trip through memory).
    auto channel = [&](int c) {
        const float a = p00[c], b = p10[c], d = p01[c], e = p11[c];
        const float top = a + (b - a) * tx, bottom = d + (e - d) * tx;
        return (top + (bottom - top) * ty) * INV_255;
    };
    return {channel(0), channel(1), channel(2), channel(3)};
}

}  // namespace render
