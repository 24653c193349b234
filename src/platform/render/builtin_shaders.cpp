// The shaders the framework itself draws with. Game-specific shaders are registered by the game's
// own code with Shader::Register.
//
//   "UI/Default"                    _MainTex * _Color * vertex colour, alpha blended, UI stencil
//                                   and colour mask properties; fully transparent pixels discarded
//   "UI/Particles/Additive"         2 * _TintColor * vertex colour * _MainTex, additive
//   "Harbel/UI/Particles (Additive)", "Harbel/UI/Particles (Blend)"
//                                   _MainTex * _Color * vertex colour, additive / alpha, UI stencil
//   "Sprites/Default"               _MainTex * _Color * vertex colour, alpha blended
//   "Unlit/Texture", "Unlit/Color"  opaque texture / _Color
//   "Hidden/BlitCopy"               copies _MainTex (blits without a material)
//   "Hidden/Custom/boom"            shock wave: a ring at distance _curWaveDis from _startPos
//                                   (texture coordinates) pushes the image outward
//   "Hidden/InternalErrorShader"    opaque magenta: what a missing shader draws
#include <cmath>
#include <numbers>

#include "platform/render/raster_sampling.h"
#include "platform/render/shader.h"
#include "platform/render/shader_inputs.h"

namespace render {
namespace {

using engine::Vector4;

Vector4 Mul(Vector4 a, Vector4 b) { return Scale(a, b); }

// Texture property `index` at `uv` after its scale and offset (inlined: once per pixel).
Vector4 Tex(const ShaderInputs& in, int index, const Vector4& uv) {
    const SampledTexture& t = in.Texture(index);
    return SampleTexture(t, uv.x * t.scaleOffset.x + t.scaleOffset.z, uv.y * t.scaleOffset.y + t.scaleOffset.w);
}

PropertyValue White() { return PropertyValue::Color({1, 1, 1, 1}); }
PropertyValue Tex() { return PropertyValue::Texture({}); }

// The stencil and colour-mask properties every UI shader declares (after its own).
void AddUiStencil(std::vector<ShaderPropertyDecl>& p) {
    p.push_back({"_StencilComp", PropertyValue::Float(8)});
    p.push_back({"_Stencil", PropertyValue::Float(0)});
    p.push_back({"_StencilOp", PropertyValue::Float(0)});
    p.push_back({"_StencilWriteMask", PropertyValue::Float(255)});
    p.push_back({"_StencilReadMask", PropertyValue::Float(255)});
    p.push_back({"_ColorMask", PropertyValue::Float(15)});
}

// Properties 0 = _MainTex, 1 = _Color.
Vector4 TintedTexture(const ShaderInputs& in, const Fragment& f) {
    return Mul(Mul(Tex(in, 0, f.uv[0]), in.Vector(1)), f.color);
}

Vector4 DoubledTint(const ShaderInputs& in, const Fragment& f) {
    return Mul(Mul(Tex(in, 0, f.uv[0]), in.Vector(1) * 2.0f), f.color);
}

Vector4 TextureOnly(const ShaderInputs& in, const Fragment& f) { return Tex(in, 0, f.uv[0]); }
Vector4 ColorOnly(const ShaderInputs& in, const Fragment&) { return in.Vector(0); }
Vector4 Magenta(const ShaderInputs&, const Fragment&) { return {1, 0, 1, 1}; }

// Properties 0 = _MainTex, 1 = _startPos, 2 = _curWaveDis.
Vector4 Boom(const ShaderInputs& in, const Fragment& f) {
    constexpr float RING = 0.1f, STRENGTH = 0.03f;
    const Vector4 start = in.Vector(1);
    const float radius = in.Float(2);
    const float dx = f.uv[0].x - start.x, dy = f.uv[0].y - start.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    Vector4 uv = f.uv[0];
    const float offset = dist - radius;
    if (dist > 1e-6f && std::fabs(offset) < RING) {
        const float push = std::sin(offset / RING * std::numbers::pi_v<float>) * STRENGTH * (1.0f - radius);
        uv.x -= dx / dist * push;
        uv.y -= dy / dist * push;
    }
    return Tex(in, 0, uv);
}

ShaderPass Pass(FragmentFunction f, BlendMode blend, float alphaClip = -1) {
    ShaderPass p;
    p.blend = blend;
    p.fragment = f;
    p.alphaClip = alphaClip;
    return p;
}

ShaderDefinition UiShader(const char* name, FragmentFunction f, BlendMode blend, PropertyValue color, float alphaClip) {
    ShaderDefinition d{name, {{"_MainTex", Tex()}, {"_Color", std::move(color)}}, {}, {Pass(f, blend, alphaClip)}, 3000};
    AddUiStencil(d.properties);
    return d;
}

}  // namespace

std::vector<ShaderDefinition> BuiltinShaderDefinitions() {
    std::vector<ShaderDefinition> out;
    out.push_back(UiShader("UI/Default", TintedTexture, BlendMode::Alpha, White(), 0.001f));
    out.push_back({"UI/Particles/Additive",
                   {{"_MainTex", Tex()}, {"_TintColor", PropertyValue::Color({0.5f, 0.5f, 0.5f, 0.5f})}},
                   {},
                   {Pass(DoubledTint, BlendMode::Additive)},
                   3000});
    out.push_back(UiShader("Harbel/UI/Particles (Additive)", TintedTexture, BlendMode::Additive, White(), -1));
    out.push_back(UiShader("Harbel/UI/Particles (Blend)", TintedTexture, BlendMode::Alpha, White(), 0.001f));
    out.push_back({"Sprites/Default", {{"_MainTex", Tex()}, {"_Color", White()}}, {}, {Pass(TintedTexture, BlendMode::Alpha)}, 3000});
    out.push_back({"Unlit/Texture", {{"_MainTex", Tex()}}, {}, {Pass(TextureOnly, BlendMode::Opaque)}, 2000});
    out.push_back({"Unlit/Color", {{"_Color", White()}}, {}, {Pass(ColorOnly, BlendMode::Opaque)}, 2000});
    out.push_back({"Hidden/BlitCopy", {{"_MainTex", Tex()}}, {}, {Pass(TextureOnly, BlendMode::Opaque)}, 2000});
    out.push_back({"Hidden/Custom/boom",
                   {{"_MainTex", Tex()}, {"_startPos", PropertyValue::Vector({0.5f, 0.5f, 0, 0})}, {"_curWaveDis", PropertyValue::Float(0.5f)}},
                   {},
                   {Pass(Boom, BlendMode::Opaque)},
                   2000});
    out.push_back({"Hidden/InternalErrorShader", {}, {}, {Pass(Magenta, BlendMode::Opaque)}, 2000});
    return out;
}

}  // namespace render
