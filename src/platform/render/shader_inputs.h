// The properties of one draw as its fragment function reads them, resolved once per draw from
// (highest first) the renderer's property block, the material, the global shader state and the
// shader's defaults. Fixed size: resolving never allocates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/render_state.h"
#include "platform/render/shader.h"
#include "platform/render/texture.h"

namespace render {

// A texture as the sampler reads it; an empty slot samples opaque white.
struct SampledTexture {
    PixelView view;
    FilterMode filter = FilterMode::Bilinear;
    TextureWrapMode wrap = TextureWrapMode::Repeat;
    engine::Vector4 scaleOffset{1, 1, 0, 0};
};

class ShaderInputs {
public:
    // By declaration index of the shader's properties.
    float Float(int index) const { return m_values[index]->vector.x; }
    engine::Vector4 Vector(int index) const { return m_values[index]->vector; }
    const engine::Matrix4x4& Matrix(int index) const { return m_values[index]->matrix; }
    const SampledTexture& Texture(int index) const { return m_textures[index]; }
    // Samples texture property `index` at `uv` after its scale and offset.
    engine::Vector4 Sample(int index, engine::Vector4 uv) const;
    // A declared keyword (by its bit) is on for this draw.
    bool Keyword(int bit) const { return bit >= 0 && ((m_keywordMask >> bit) & 1u) != 0; }

    const StencilState& stencil() const { return m_stencil; }
    int colorMask() const { return m_colorMask; }

    // Fills the inputs; `keywords` are the material's enabled keywords (may be null).
    void Resolve(const Shader& shader, const PropertySheet* material, const std::vector<std::string>* keywords,
                 const PropertySheet* block);

private:
    const PropertyValue* m_values[Shader::MAX_PROPERTIES] = {};
    SampledTexture m_textures[Shader::MAX_PROPERTIES];
    std::uint32_t m_keywordMask = 0;
    StencilState m_stencil;
    int m_colorMask = COLOR_MASK_ALL;
};

}  // namespace render
