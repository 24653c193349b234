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

bool StencilPasses(const StencilState& state, std::uint8_t stored);
// The stored value after a passing pixel (write mask applied).
std::uint8_t StencilAfterPass(const StencilState& state, std::uint8_t stored);

void BlendPixel(BlendMode mode, int colorMask, engine::Vector4 src, std::uint8_t* dst);

}  // namespace render
