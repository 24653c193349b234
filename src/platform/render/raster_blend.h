// Per-pixel output of the rasteriser: stencil test and write, then blending into RGBA8.
//
// Blend factors (source colour straight alpha, clamped to 0..1; NaN reads 0):
//   Opaque         dst = src
//   Alpha          rgb = src * a + dst * (1 - a),  alpha = a + dst.a * (1 - a)
//   Additive       every channel: dst + src * a (saturating)
//   Premultiplied  every channel: src + dst * (1 - a)
// Bytes are rounded to nearest. The colour mask (R 8, G 4, B 2, A 1) keeps masked-out channels.
#pragma once

#include <cstdint>

#include "platform/engine/vector4.h"
#include "platform/render/render_state.h"

namespace render {

// Inline: the rasteriser runs them for every pixel.
namespace blend_detail {

// Clamps to 0..1 (NaN reads 0); written as comparisons the compiler turns into min/max.
inline float Unit(float v) {
    v = v > 0 ? v : 0;
    return v < 1 ? v : 1;
}

// Rounds a 0..1 value to a byte.
inline std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(static_cast<int>(Unit(v) * 255.0f + 0.5f)); }

// Byte to 0..1 by table: cheaper than a conversion and a multiply per channel.
struct ByteTable {
    float value[256];
    ByteTable() {
        for (int i = 0; i < 256; ++i) value[i] = static_cast<float>(i) / 255.0f;
    }
};
inline const ByteTable BYTES;

}  // namespace blend_detail

inline bool StencilPasses(const StencilState& state, std::uint8_t stored) {
    const int ref = state.reference & state.readMask;
    const int value = stored & state.readMask;
    switch (state.comparison) {
        case CompareFunction::Disabled:
        case CompareFunction::Always: return true;
        case CompareFunction::Never: return false;
        case CompareFunction::Less: return ref < value;
        case CompareFunction::Equal: return ref == value;
        case CompareFunction::LessEqual: return ref <= value;
        case CompareFunction::Greater: return ref > value;
        case CompareFunction::NotEqual: return ref != value;
        case CompareFunction::GreaterEqual: return ref >= value;
    }
    return true;
}

inline std::uint8_t StencilAfterPass(const StencilState& state, std::uint8_t stored) {
    int v = stored;
    switch (state.passOp) {
        case StencilOp::Keep: return stored;
        case StencilOp::Zero: v = 0; break;
        case StencilOp::Replace: v = state.reference; break;
        case StencilOp::IncrementSaturate: v = stored < 255 ? stored + 1 : 255; break;
        case StencilOp::DecrementSaturate: v = stored > 0 ? stored - 1 : 0; break;
        case StencilOp::Invert: v = ~stored & 0xff; break;
        case StencilOp::IncrementWrap: v = (stored + 1) & 0xff; break;
        case StencilOp::DecrementWrap: v = (stored - 1) & 0xff; break;
    }
    return static_cast<std::uint8_t>((stored & ~state.writeMask) | (v & state.writeMask));
}

namespace blend_detail {
// Writes four 0..1 channels (kept in registers: no array round trip through memory).
inline void Store(std::uint8_t* dst, int colorMask, float r, float g, float b, float a) {
    if (colorMask == COLOR_MASK_ALL) {
        dst[0] = ToByte(r), dst[1] = ToByte(g), dst[2] = ToByte(b), dst[3] = ToByte(a);
        return;
    }
    if (colorMask & 8) dst[0] = ToByte(r);
    if (colorMask & 4) dst[1] = ToByte(g);
    if (colorMask & 2) dst[2] = ToByte(b);
    if (colorMask & 1) dst[3] = ToByte(a);
}
}  // namespace blend_detail

inline void BlendPixel(BlendMode mode, int colorMask, engine::Vector4 src, std::uint8_t* dst) {
    using namespace blend_detail;
    const float r = Unit(src.x), g = Unit(src.y), b = Unit(src.z), a = Unit(src.w);
    const float* d = BYTES.value;
    switch (mode) {
        case BlendMode::Opaque: return Store(dst, colorMask, r, g, b, a);
        case BlendMode::Alpha: {
            const float k = 1 - a;
            return Store(dst, colorMask, r * a + d[dst[0]] * k, g * a + d[dst[1]] * k, b * a + d[dst[2]] * k, a + d[dst[3]] * k);
        }
        case BlendMode::Additive:
            return Store(dst, colorMask, d[dst[0]] + r * a, d[dst[1]] + g * a, d[dst[2]] + b * a, d[dst[3]] + a * a);
        case BlendMode::Premultiplied: {
            const float k = 1 - a;
            return Store(dst, colorMask, r + d[dst[0]] * k, g + d[dst[1]] * k, b + d[dst[2]] * k, a + d[dst[3]] * k);
        }
    }
}

}  // namespace render
