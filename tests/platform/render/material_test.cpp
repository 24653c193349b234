// Materials, property blocks, shaders by name and keywords.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/material_property_block.h"
#include "platform/render/shader_inputs.h"
#include "render_scene.h"
#include "support/engine_fixture.h"

namespace {

using namespace render;
using rendertest::PixelAt;

// Most checks here go through Draw, which turns the final state of a material, block, global value
// or keyword into one pixel, so they test what reaches the shader and not just what the setters
// stored.
class MaterialTest : public testsupport::EngineTest {
protected:
    void TearDown() override {
        // Global colours, global keywords and registered shaders are static state of Shader. The
        // tests leave some of it set, such as the global "_Color", and rely on this reset.
        Shader::ResetForTests();
        testsupport::EngineTest::TearDown();
    }
    // One white quad over a 4x4 target through `mat` (and `block`); the centre pixel.
    engine::Color32 Draw(const Material& mat, const MaterialPropertyBlock* block = nullptr) {
        // The quad covers the whole target, so the pixel read at (2, 2) lies well inside it and no
        // edge rule affects the result.
        FrameBuffer target(4, 4);
        auto quad = rendertest::Quad(0, 0, 4, 4);
        DrawList list;
        list.Reset(&target, target.bounds(), rendertest::PixelView(4, 4));
        // Cleared to opaque black, a colour that no test here expects, so a draw that produced
        // nothing cannot pass.
        list.clear = {true, true, {0, 0, 0, 1}};
        // The list takes plain pointers, so the quad, the material and the block must stay alive
        // until Execute returns.
        list.Add({.mesh = quad.get(), .material = &mat, .block = block});
        Graphics::Execute(list);
        return PixelAt(target, 2, 2);
    }
};

TEST_F(MaterialTest, BlockOverridesWinOverTheMaterialAndOnlyForThatDraw) {
    Material mat("UI/Default");
    mat.SetColor({1, 0, 0, 1});
    MaterialPropertyBlock block;
    EXPECT_EQ(Draw(mat, &block), (engine::Color32{255, 0, 0, 255})) << "an empty block changes nothing";
    block.SetColor("_Color", {0, 0, 1, 1});
    EXPECT_EQ(Draw(mat, &block), (engine::Color32{0, 0, 255, 255}));
    // Drawn without the block straight after a draw with it, which would show an override that
    // leaked into the material.
    EXPECT_EQ(Draw(mat), (engine::Color32{255, 0, 0, 255})) << "the material itself is unchanged";
    EXPECT_EQ(mat.color(), (engine::Color{1, 0, 0, 1}));
    // Texture scale/offset through the block's "_MainTex_ST", as particle renderers set it.
    block.SetVector("_MainTex_ST", {2, 2, 0.5f, 0});
    EXPECT_TRUE(block.HasVector("_MainTex_ST"));
    // The same four numbers could be read as a colour, but the block keeps the kind they were set
    // with.
    EXPECT_FALSE(block.HasColor("_MainTex_ST"));
}

TEST_F(MaterialTest, GlobalsApplyBelowMaterialValues) {
    Material mat("UI/Default");
    // The material has not set "_Color" itself at this point; once it does, its own value hides
    // the global, which stays green.
    Shader::SetGlobalColor("_Color", {0, 1, 0, 1});
    EXPECT_EQ(Draw(mat), (engine::Color32{0, 255, 0, 255})) << "an unset property reads the global";
    mat.SetColor({1, 1, 1, 1});
    EXPECT_EQ(Draw(mat), (engine::Color32{255, 255, 255, 255})) << "the material's own value wins";
}

TEST_F(MaterialTest, CopiesAreIndependent) {
    Material original("UI/Default");
    original.SetName("base");
    original.SetFloat("_Stencil", 3);
    original.EnableKeyword("GRADIENT_TEX");
    original.SetRenderQueue(3100);
    // The copy is taken after the original is fully set up. Every change from here on goes to the
    // copy, so the original's values must read as before.
    Material copy(original);
    copy.SetFloat("_Stencil", 5);
    copy.DisableKeyword("GRADIENT_TEX");
    copy.EnableKeyword("GRADIENT_TEXT");
    copy.SetMainTextureOffset({0.25f, 0});
    EXPECT_EQ(original.GetFloat("_Stencil"), 3);
    EXPECT_TRUE(original.IsKeywordEnabled("GRADIENT_TEX"));
    // "GRADIENT_TEX" is a prefix of "GRADIENT_TEXT", so this also fails if keywords were matched
    // by their beginning instead of the whole name.
    EXPECT_FALSE(original.IsKeywordEnabled("GRADIENT_TEXT"));
    EXPECT_EQ(original.mainTextureOffset(), (engine::Vector2{0, 0}));
    EXPECT_EQ(copy.GetFloat("_Stencil"), 5);
    EXPECT_EQ(copy.name(), "base");
    EXPECT_EQ(copy.renderQueue(), 3100);
    // Compares pointers: both materials refer to the same shader object, and only the values set
    // on them are separate.
    EXPECT_EQ(copy.shader(), original.shader());
}

TEST_F(MaterialTest, KeywordsSwitchShaderBranches) {
    // A test shader whose keyword picks the colour.
    ShaderDefinition def;
    def.name = "Test/Keyword";
    def.keywords = {"USE_BLUE"};
    def.passes.push_back({"", BlendMode::Opaque,
                          [](const ShaderInputs& in, const Fragment&) {
                              // The index is the keyword's position in `def.keywords`, so 0 is
                              // "USE_BLUE"; reordering that list would change what this reads.
                              return in.Keyword(0) ? engine::Vector4{0, 0, 1, 1} : engine::Vector4{1, 0, 0, 1};
                          },
                          1, -1});
    // Must come before the material is made, because the constructor looks the shader up by name.
    ASSERT_TRUE(Shader::Register(def));
    Material mat("Test/Keyword");
    EXPECT_EQ(Draw(mat), (engine::Color32{255, 0, 0, 255}));
    mat.EnableKeyword("USE_BLUE");
    EXPECT_TRUE(mat.IsKeywordEnabled("USE_BLUE"));
    EXPECT_EQ(Draw(mat), (engine::Color32{0, 0, 255, 255}));
    // The material's own keyword is switched off first, so the blue that follows can only come
    // from the global one.
    mat.DisableKeyword("USE_BLUE");
    Shader::EnableKeyword("USE_BLUE");
    EXPECT_EQ(Draw(mat), (engine::Color32{0, 0, 255, 255})) << "a global keyword counts too";
    Shader::DisableKeyword("USE_BLUE");
    EXPECT_EQ(Draw(mat), (engine::Color32{255, 0, 0, 255}));
}

TEST_F(MaterialTest, TheLastReleaseFreesASharedMaterial) {
    // Counts are compared with this starting value, so materials that are already alive do not
    // disturb the test.
    const int before = Material::liveCount();
    std::vector<std::shared_ptr<Material>> pool;
    std::shared_ptr<Material> shared = Material::Create(Shader::Find("UI/Default"));
    pool.push_back(shared);
    // One material now has three owners: `shared`, the pool and `renderer`. The count rises by
    // one, not three, and falls only when the last of them lets go.
    std::shared_ptr<Material> renderer = shared;
    EXPECT_EQ(Material::liveCount(), before + 1);
    shared.reset();
    pool.clear();
    EXPECT_EQ(Material::liveCount(), before + 1) << "a renderer still holds it";
    renderer.reset();
    EXPECT_EQ(Material::liveCount(), before);
}

TEST_F(MaterialTest, AMissingShaderDrawsTheErrorShaderAndLogsOnce) {
    Material mat("No/Such Shader");
    EXPECT_TRUE(mat.shader()->isErrorShader());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[Render] Shader \"No/Such Shader\" not found"));
    EXPECT_EQ(Draw(mat), (engine::Color32{255, 0, 255, 255}));
    Material again("No/Such Shader");
    // Two materials asked for the same missing name, yet there is one error in the log.
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 1u);
    EXPECT_EQ(Shader::TryFind("No/Such Shader"), nullptr);
    // The cast selects the constructor that takes a shader pointer rather than the one that takes
    // a name.
    Material none(static_cast<const Shader*>(nullptr));
    EXPECT_EQ(Draw(none), (engine::Color32{255, 0, 255, 255})) << "no shader at all draws the error shader too";
}

TEST_F(MaterialTest, PropertiesFallBackToShaderDefaults) {
    Material mat("Hidden/Custom/boom");
    // Nothing has been set on this material, so these values come from the shader's own property
    // defaults.
    EXPECT_EQ(mat.GetVector("_startPos"), (engine::Vector4{0.5f, 0.5f, 0, 0}));
    EXPECT_FLOAT_EQ(mat.GetFloat("_curWaveDis"), 0.5f);
    EXPECT_TRUE(mat.HasProperty("_curWaveDis"));
    EXPECT_FALSE(mat.HasProperty("_Nothing"));
    // The shader does not declare this property; setting it on the material is enough for
    // HasProperty to report it.
    mat.SetFloat("_Nothing", 1);
    EXPECT_TRUE(mat.HasProperty("_Nothing"));
    EXPECT_EQ(mat.mainTextureScale(), (engine::Vector2{1, 1}));
}

}  // namespace
