/*
 * Computes glyph pixels on the CPU from a distance-field atlas and registers that computation as a
 * shader. The fragment turns the atlas alpha into a signed distance, scales it to target pixels
 * and derives coverage for the face, then mixes in an outline and lays the result over an
 * underlay. Property and keyword indices are positions in the lists built at registration, so both
 * ends must change together.
 */
#include "platform/ui/rivo_shaders.h"

#include <algorithm>
#include <utility>

#include "platform/render/raster_sampling.h"
#include "platform/render/shader.h"
#include "platform/render/shader_inputs.h"

namespace ui {
namespace {

using engine::Vector4;
using render::PropertyValue;

// Declaration order = the indices the fragment reads.
enum Prop { MAIN_TEX, FACE_TEX, FACE_COLOR, FACE_DILATE, OUTLINE_COLOR, OUTLINE_WIDTH, UNDERLAY_COLOR, UNDERLAY_OFFSET,
            UNDERLAY_DILATE, UNDERLAY_SOFTNESS };
// Position of the keyword in d.keywords, which the fragment tests by index.
constexpr int UNDERLAY_ON = 0;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Applies the texture's own tiling (x, y) and offset (z, w) before sampling.
Vector4 Sample(const render::ShaderInputs& in, int index, float u, float v) {
    const render::SampledTexture& t = in.Texture(index);
    return render::SampleTexture(t, u * t.scaleOffset.x + t.scaleOffset.z, v * t.scaleOffset.y + t.scaleOffset.w);
}

// Distance to the outline in atlas pixels, positive inside.
float Distance(const render::ShaderInputs& in, float u, float v, float spread) {
    // With spread 6, a byte of 128 gives 0, a byte of 0 gives -6 and 255 gives about 5.95.
    return (Sample(in, MAIN_TEX, u, v).w * 255.0f - 128.0f) / 128.0f * spread;
}

Vector4 DistanceField(const render::ShaderInputs& in, const render::Fragment& f) {
    // The lower bounds keep the scale and spread positive when uv1 carries zeros.
    const float ratio = std::max(f.uv[1].x, 1e-3f), spread = std::max(f.uv[1].y, 1.0f);
    const float d = Distance(in, f.uv[0].x, f.uv[0].y, spread) + in.Float(FACE_DILATE) * spread;
    // d * ratio is the distance in target pixels, so the edge ramp is one pixel wide: on the
    // outline coverage is 0.5, a quarter pixel inside it is 0.75.
    const float face = Clamp01(d * ratio + 0.5f);
    const Vector4 faceTex = Sample(in, FACE_TEX, f.uv[0].x, f.uv[0].y);
    const Vector4 fc = in.Vector(FACE_COLOR);
    Vector4 face4{fc.x * f.color.x * faceTex.x, fc.y * f.color.y * faceTex.y, fc.z * f.color.z * faceTex.z, fc.w * f.color.w * faceTex.w};
    Vector4 out{face4.x, face4.y, face4.z, face4.w * face};
    const float width = in.Float(OUTLINE_WIDTH);
    if (width > 0) {
        const Vector4 oc = in.Vector(OUTLINE_COLOR);
        // Measured from the dilated face: width 0.1 at spread 6 moves the outer edge 0.6 atlas
        // pixels outward.
        const float outer = Clamp01((d + width * spread) * ratio + 0.5f);
        // Blends from outline to face by face coverage, so the two meet without a gap; outer then
        // fades the outline's far edge.
        out = {oc.x + (face4.x - oc.x) * face, oc.y + (face4.y - oc.y) * face, oc.z + (face4.z - oc.z) * face,
               (oc.w * f.color.w + (face4.w - oc.w * f.color.w) * face) * outer};
    }
    if (in.Keyword(UNDERLAY_ON)) {
        const render::SampledTexture& atlas = in.Texture(MAIN_TEX);
        const Vector4 offset = in.Vector(UNDERLAY_OFFSET);
        const float w = atlas.view ? static_cast<float>(atlas.view.width) : 1.0f, h = atlas.view ? static_cast<float>(atlas.view.height) : 1.0f;
        // Converts spread units to texture coordinates: offset 0.5 at spread 6 is 3 atlas pixels,
        // or 3/512 in an atlas 512 wide.
        const float du = offset.x * spread / w, dv = offset.y * spread / h;
        // Sampling at the position minus the offset makes the copy appear shifted by plus the
        // offset.
        const float ud = Distance(in, f.uv[0].x - du, f.uv[0].y - dv, spread) + in.Float(UNDERLAY_DILATE) * spread;
        // Widens the ramp: softness 0.5, spread 6 and ratio 2 give 7, an edge seven target pixels
        // wide.
        const float soften = 1.0f + std::max(0.0f, in.Float(UNDERLAY_SOFTNESS)) * spread * ratio;
        const Vector4 uc = in.Vector(UNDERLAY_COLOR);
        const float ua = uc.w * f.color.w * Clamp01(ud * ratio / soften + 0.5f);
        // Face over underlay with colours not multiplied by alpha: two alphas of 0.5 give 0.75.
        // The colours are divided by a, so zero must return first.
        const float a = out.w + ua * (1 - out.w);
        if (a <= 0) return {0, 0, 0, 0};
        out = {(out.x * out.w + uc.x * ua * (1 - out.w)) / a, (out.y * out.w + uc.y * ua * (1 - out.w)) / a,
               (out.z * out.w + uc.z * ua * (1 - out.w)) / a, a};
    }
    return out;
}

}  // namespace

void RegisterRivoShaders() {
    if (render::Shader::TryFind(RIVO_DISTANCE_FIELD_SHADER)) return;
    render::ShaderDefinition d;
    d.name = std::string(RIVO_DISTANCE_FIELD_SHADER);
    d.properties = {{"_MainTex", PropertyValue::Texture({})},
                    {"_FaceTex", PropertyValue::Texture({})},
                    {"_FaceColor", PropertyValue::Color({1, 1, 1, 1})},
                    {"_FaceDilate", PropertyValue::Float(0)},
                    {"_OutlineColor", PropertyValue::Color({0, 0, 0, 1})},
                    {"_OutlineWidth", PropertyValue::Float(0)},
                    {"_UnderlayColor", PropertyValue::Color({0, 0, 0, 0.5f})},
                    {"_UnderlayOffset", PropertyValue::Vector({0, 0, 0, 0})},
                    {"_UnderlayDilate", PropertyValue::Float(0)},
                    {"_UnderlaySoftness", PropertyValue::Float(0)}};
    // The stencil and colour-mask properties every UI shader declares, so masks work on it too.
    const std::pair<const char*, float> stencil[] = {{"_StencilComp", 8},        {"_Stencil", 0},          {"_StencilOp", 0},
                                                     {"_StencilWriteMask", 255}, {"_StencilReadMask", 255}, {"_ColorMask", 15}};
    // Appended after the properties the fragment reads, so their indices do not shift.
    for (const auto& [name, value] : stencil) d.properties.push_back({name, PropertyValue::Float(value)});
    d.keywords = {"UNDERLAY_ON"};
    render::ShaderPass pass;
    pass.blend = render::BlendMode::Alpha;
    pass.fragment = DistanceField;
    // The fragment reads uv[1] for scale and spread, so it needs the second channel.
    pass.uvChannels = 2;
    pass.alphaClip = 0.001f;
    d.passes = {pass};
    d.renderQueue = 3000;
    render::Shader::Register(std::move(d));
}

}  // namespace ui
