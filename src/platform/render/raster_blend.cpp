/*
 * Decides whether a pixel passes the stencil test, what stencil value it leaves behind, and how
 * its colour combines with the four bytes already in the target. Blending works on floats in 0..1
 * and converts back to bytes at the end, where the colour mask picks the channels written.
 */
#include "platform/render/raster_blend.h"

namespace render {
namespace {

float Unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN -> 0

std::uint8_t ToByte(float v) {
    // The cast truncates, so adding a half rounds to nearest: 0.5 becomes 128.
    const float s = v * 255.0f + 0.5f;
    // Limits are tested before the cast, as converting an out-of-range float is undefined.
    // Additive sums can exceed 1: 1.5 gives 383 and stores 255.
    return s >= 255.0f ? 255 : (s > 0 ? static_cast<std::uint8_t>(s) : 0);
}

constexpr float INV_255 = 1.0f / 255.0f;

}  // namespace

bool StencilPasses(const StencilState& state, std::uint8_t stored) {
    // The read mask applies to both sides, and the reference is the left operand: Less passes for
    // reference 1 against stored 2.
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

std::uint8_t StencilAfterPass(const StencilState& state, std::uint8_t stored) {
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
    // Bits outside the write mask keep their stored value: stored 0xF3, new 0x05 and mask 0x0F
    // give 0xF5.
    return static_cast<std::uint8_t>((stored & ~state.writeMask) | (v & state.writeMask));
}

void BlendPixel(BlendMode mode, int colorMask, engine::Vector4 src, std::uint8_t* dst) {
    const float s[4] = {Unit(src.x), Unit(src.y), Unit(src.z), Unit(src.w)};
    const float a = s[3];
    float out[4];
    switch (mode) {
        case BlendMode::Opaque:
            for (int c = 0; c < 4; ++c) out[c] = s[c];
            break;
        case BlendMode::Alpha:
            for (int c = 0; c < 3; ++c) out[c] = s[c] * a + dst[c] * INV_255 * (1 - a);
            // Alpha is not multiplied by itself as the colours are: 0.5 over 0 stays 0.5, not
            // 0.25.
            out[3] = a + dst[3] * INV_255 * (1 - a);
            break;
        case BlendMode::Additive:
            for (int c = 0; c < 4; ++c) out[c] = dst[c] * INV_255 + s[c] * a;
            break;
        case BlendMode::Premultiplied:
            for (int c = 0; c < 4; ++c) out[c] = s[c] + dst[c] * INV_255 * (1 - a);
            break;
    }
    if (colorMask == COLOR_MASK_ALL) {
        for (int c = 0; c < 4; ++c) dst[c] = ToByte(out[c]);
        return;
    }
    // Channel 0 tests bit 8 and channel 3 tests bit 1, so a mask of 9 writes red and alpha.
    for (int c = 0; c < 4; ++c)
        if (colorMask & (8 >> c)) dst[c] = ToByte(out[c]);
}

}  // namespace render
