// Texture sampling of the rasteriser: point and bilinear filtering, repeat and clamp wrapping.
// Coordinates are normalised with v = 0 at the bottom row. Results are 0..1 per channel.
#pragma once

#include "platform/engine/vector4.h"
#include "platform/render/shader_inputs.h"

namespace render {

engine::Vector4 SampleTexture(const SampledTexture& texture, float u, float v);

}  // namespace render
