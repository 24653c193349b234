/*
 * Gathers what a fragment function needs for one draw: property values, textures, keyword bits,
 * stencil state and colour mask. Resolve must run before Sample, which reads the texture slots it
 * fills. Values are searched for in the property block, then the material, then the globals, and
 * last in the shader's declared default.
 */
#include "platform/render/shader_inputs.h"

#include <cmath>

#include "platform/render/raster_sampling.h"

namespace render {
namespace {

const PropertyValue* Lookup(int id, const PropertySheet* block, const PropertySheet* material) {
    if (block)
        if (const PropertyValue* v = block->Find(id)) return v;
    if (material)
        if (const PropertyValue* v = material->Find(id)) return v;
    return Shader::globals().Find(id);
}

// Material and global keywords add up: a keyword that is on globally cannot be switched off by a
// material.
bool KeywordOn(const std::string& keyword, const std::vector<std::string>* material) {
    if (material)
        for (const std::string& k : *material)
            if (k == keyword) return true;
    for (const std::string& k : Shader::globalKeywords())
        if (k == keyword) return true;
    return false;
}

// Rounds to the nearest integer and clamps to 0..255: 2.5 gives 3, -4 gives 0 and 300 gives 255.
// NaN and infinities give 0, as lround has no defined result for them.
int ByteOf(float v) {
    if (!std::isfinite(v)) return 0;
    const long r = std::lround(v);
    return r < 0 ? 0 : (r > 255 ? 255 : static_cast<int>(r));
}

struct StencilIds {
    int ref = PropertyToID("_Stencil"), comp = PropertyToID("_StencilComp"), op = PropertyToID("_StencilOp");
    int readMask = PropertyToID("_StencilReadMask"), writeMask = PropertyToID("_StencilWriteMask");
    int colorMask = PropertyToID("_ColorMask");
};

}  // namespace

engine::Vector4 ShaderInputs::Sample(int index, engine::Vector4 uv) const {
    const SampledTexture& t = m_textures[index];
    // With scale 2 and offset 0.25, a coordinate of 0.5 is sampled at 1.25.
    return SampleTexture(t, uv.x * t.scaleOffset.x + t.scaleOffset.z, uv.y * t.scaleOffset.y + t.scaleOffset.w);
}

void ShaderInputs::Resolve(const Shader& shader, const PropertySheet* material, const std::vector<std::string>* keywords,
                           const PropertySheet* block) {
    const auto& decls = shader.properties();
    for (std::size_t i = 0; i < decls.size(); ++i) {
        const int index = static_cast<int>(i);
        const PropertyValue* v = Lookup(shader.propertyId(index), block, material);
        // Only a pointer is kept, so the sheet or shader it leads into must stay alive and
        // unchanged while these inputs are in use.
        m_values[i] = v ? v : &decls[i].defaultValue;
        if (decls[i].defaultValue.type != PropertyType::Texture) continue;
        SampledTexture& t = m_textures[i];
        const TextureRef& ref = m_values[i]->texture;
        t.view = ref.view();
        t.filter = ref.filter;
        t.wrap = ref.wrap;
        const PropertyValue* st = Lookup(shader.textureScaleOffsetId(index), block, material);
        t.scaleOffset = st ? st->vector : engine::Vector4{1, 1, 0, 0};
    }

    m_keywordMask = 0;
    const auto& names = shader.keywords();
    // Bit b stands for the keyword declared at index b: with only the second one on, the mask is
    // 2. Enabled keywords that the shader does not declare have no effect.
    for (std::size_t b = 0; b < names.size(); ++b)
        if (KeywordOn(names[b], keywords)) m_keywordMask |= 1u << b;

    static const StencilIds ids;
    auto number = [&](int id, float fallback) {
        // Only declared properties count here; a stencil value set on a material whose shader does
        // not declare it is ignored.
        const int i = shader.FindPropertyIndex(id);
        return i < 0 ? fallback : m_values[i]->vector.x;
    };
    m_stencil = {};
    const int comp = ByteOf(number(ids.comp, 0));
    // Numbers outside the enumeration must not be cast: a comparison of 9 becomes Always, and an
    // operation of 8 becomes Keep.
    m_stencil.comparison = comp <= 8 ? static_cast<CompareFunction>(comp) : CompareFunction::Always;
    const int op = ByteOf(number(ids.op, 0));
    m_stencil.passOp = op <= 7 ? static_cast<StencilOp>(op) : StencilOp::Keep;
    m_stencil.reference = static_cast<std::uint8_t>(ByteOf(number(ids.ref, 0)));
    m_stencil.readMask = static_cast<std::uint8_t>(ByteOf(number(ids.readMask, 255)));
    m_stencil.writeMask = static_cast<std::uint8_t>(ByteOf(number(ids.writeMask, 255)));
    // Only the four channel bits survive: 255 becomes 15, and 16 becomes 0.
    m_colorMask = ByteOf(number(ids.colorMask, COLOR_MASK_ALL)) & COLOR_MASK_ALL;
}

}  // namespace render
