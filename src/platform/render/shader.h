// Shaders by name. Each is a C++ "software shader": declared properties with defaults, keywords
// and passes, each pass a fragment function with its blending. The rasteriser (or a future GPU
// back-end, which would map the names to its own programs) draws with them.
//
// Find(name) never fails: a name nobody registered logs "[Render] Shader \"<name>\" not found ..."
// once and gives the error shader (opaque magenta), so a missing shader shows instead of crashing.
// TryFind answers null quietly, for code that asks whether a shader exists. Registering a name
// again replaces that shader in place (materials keep pointing at it).
//
// Global properties and keywords apply to every draw below the material's and the block's own.
// Main thread.
//
// A game's own shader, registered once at start-up:
//
//   engine::Vector4 Glow(const render::ShaderInputs& in, const render::Fragment& f) {
//       const engine::Vector4 c = in.Sample(0, f.uv[0]);                  // property 0: _MainTex
//       const float boost = in.Keyword(0) ? in.Float(1) : 1.0f;           // GLOW_ON, _Boost
//       return {c.x * boost, c.y * boost, c.z * boost, c.w * f.color.w};
//   }
//   render::Shader::Register({"Game/Glow",
//                             {{"_MainTex", render::PropertyValue::Texture({})}, {"_Boost", render::PropertyValue::Float(2)}},
//                             {"GLOW_ON"},
//                             {{"", render::BlendMode::Additive, Glow, 1, -1}},
//                             3000});
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/render_state.h"
#include "platform/render/shader_property.h"

namespace render {

class ShaderInputs;

// One pixel of a primitive as the fragment function sees it: interpolated vertex colour and
// texture coordinates, and the pixel centre in the target (x right, y down).
struct Fragment {
    engine::Vector4 color;
    engine::Vector4 uv[4];
    float x = 0, y = 0;
};

// Returns the colour (straight alpha, 0..1) that blending writes.
using FragmentFunction = engine::Vector4 (*)(const ShaderInputs& inputs, const Fragment& fragment);

struct ShaderPass {
    std::string name;
    BlendMode blend = BlendMode::Alpha;
    FragmentFunction fragment = nullptr;
    int uvChannels = 1;       // how many coordinate channels the fragment reads (interpolation cost)
    float alphaClip = -1;     // pixels with alpha below this are discarded (no colour, no stencil)
};

struct ShaderPropertyDecl {
    std::string name;
    PropertyValue defaultValue;
};

struct ShaderDefinition {
    std::string name;
    std::vector<ShaderPropertyDecl> properties;
    std::vector<std::string> keywords;  // at most 32
    std::vector<ShaderPass> passes;
    int renderQueue = 3000;
};

class Shader {
public:
    static constexpr int MAX_PROPERTIES = 16;
    static constexpr int MAX_KEYWORDS = 32;

    static const Shader* Find(std::string_view name);
    static const Shader* TryFind(std::string_view name);
    static const Shader* ErrorShader();
    // False (and a log line) for a definition without a name or passes, or with too many
    // properties or keywords.
    static bool Register(ShaderDefinition definition);

    const std::string& name() const { return m_def.name; }
    int renderQueue() const { return m_def.renderQueue; }
    int passCount() const { return static_cast<int>(m_def.passes.size()); }
    const ShaderPass& pass(int index) const { return m_def.passes[static_cast<std::size_t>(index)]; }
    const std::vector<ShaderPropertyDecl>& properties() const { return m_def.properties; }
    const std::vector<std::string>& keywords() const { return m_def.keywords; }
    bool isErrorShader() const { return this == ErrorShader(); }

    // Declaration index of a property (by id or name), -1 when the shader does not declare it.
    int FindPropertyIndex(int id) const;
    int FindPropertyIndex(std::string_view name) const { return FindPropertyIndex(PropertyToID(name)); }
    int propertyId(int index) const { return m_ids[static_cast<std::size_t>(index)]; }
    int textureScaleOffsetId(int index) const { return m_stIds[static_cast<std::size_t>(index)]; }
    // Bit of a declared keyword, -1 otherwise.
    int KeywordBit(std::string_view keyword) const;

    // Global shader state.
    static void SetGlobalFloat(std::string_view name, float value);
    static void SetGlobalVector(std::string_view name, engine::Vector4 value);
    static void SetGlobalColor(std::string_view name, engine::Color value);
    static void SetGlobalMatrix(std::string_view name, const engine::Matrix4x4& value);
    static void SetGlobalTexture(std::string_view name, TextureRef texture);
    static float GetGlobalFloat(std::string_view name);
    static engine::Vector4 GetGlobalVector(std::string_view name);
    static const PropertySheet& globals();
    static void EnableKeyword(std::string_view keyword);
    static void DisableKeyword(std::string_view keyword);
    static bool IsKeywordEnabled(std::string_view keyword);
    static const std::vector<std::string>& globalKeywords();
    // Test-only: no global properties or keywords, missing names reported again, the built-in
    // shaders restored (shaders a test registered under other names stay).
    static void ResetForTests();

    explicit Shader(ShaderDefinition definition);

private:
    ShaderDefinition m_def;
    std::vector<int> m_ids, m_stIds;
};

}  // namespace render
