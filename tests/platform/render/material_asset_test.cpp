// The "material" asset kind, decoded through the package's registry.
#include <gtest/gtest.h>

#include <string>

#include "platform/content/assets.h"
#include "platform/render/material_asset.h"
#include "support/engine_fixture.h"

namespace {

using namespace render;

// Each test decodes a JSON description with a registry that holds the material kind, and checks
// either the resulting material or the error text. Registration and reset are paired in SetUp and
// TearDown so that no test depends on what an earlier one registered.
class MaterialAssetTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        testsupport::EngineTest::SetUp();
        RegisterMaterialAssetKind();
    }
    void TearDown() override {
        // The registry is reached through static calls and is not owned by the fixture, so it is
        // reset here, before the base fixture goes down.
        content::AssetDecoding::ResetForTests();
        testsupport::EngineTest::TearDown();
    }
    // Returns null and fills `error` when the description is refused. `asked` is the type name the
    // caller requests, separate from the kind "material" fixed in the input.
    std::shared_ptr<content::Asset> Decode(const std::string& json, std::string_view asked, std::string* error) {
        // The input only views the bytes of `json`, so the string must outlive the Decode call;
        // nothing is copied into the span.
        const content::DecodeInput input{"Assets/Materials/Glow.mat", "material",
                                         std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size())};
        return content::AssetDecoding::Decode(input, asked, error);
    }
};

TEST_F(MaterialAssetTest, DecodesShaderPropertiesKeywordsAndTextures) {
    const std::string json = R"({"shader": "Hidden/Custom/boom", "renderQueue": 3100, "keywords": ["GRADIENT_TEX", "GRADIENT_TEXT"],
        "floats": {"_curWaveDis": 0.25}, "colors": {"_Color": [1, 0.5, 0, 1]}, "vectors": {"_startPos": [0.1, 0.2, 0, 0]},
        "textures": {"_MainTex": {"address": "Assets/UI/glow.png", "scale": [2, 3], "offset": [0.5, 0]}}})";
    std::string error;
    // Both spellings of the requested type must give the same material, so the full list of checks
    // runs for each.
    for (std::string_view asked : {"Material", ""}) {
        auto asset = Decode(json, asked, &error);
        ASSERT_TRUE(asset) << error;
        auto mat = std::dynamic_pointer_cast<Material>(asset);
        ASSERT_TRUE(mat);
        // The JSON carries no name: "Glow" is the last part of the address without its ".mat"
        // extension.
        EXPECT_EQ(mat->name(), "Glow");
        EXPECT_EQ(mat->address(), "Assets/Materials/Glow.mat");
        EXPECT_EQ(mat->shader()->name(), "Hidden/Custom/boom");
        EXPECT_EQ(mat->renderQueue(), 3100);
        EXPECT_TRUE(mat->IsKeywordEnabled("GRADIENT_TEX"));
        EXPECT_TRUE(mat->IsKeywordEnabled("GRADIENT_TEXT"));
        EXPECT_FLOAT_EQ(mat->GetFloat("_curWaveDis"), 0.25f);
        EXPECT_EQ(mat->color(), (engine::Color{1, 0.5f, 0, 1}));
        EXPECT_EQ(mat->GetVector("_startPos"), (engine::Vector4{0.1f, 0.2f, 0, 0}));
        EXPECT_EQ(mat->mainTextureScale(), (engine::Vector2{2, 3}));
        EXPECT_EQ(mat->mainTextureOffset(), (engine::Vector2{0.5f, 0}));
        // Decoding records the texture's address next to its scale and offset. The assert guards
        // the dereference on the next line.
        ASSERT_TRUE(MaterialTextureAddresses(*mat));
        EXPECT_EQ(MaterialTextureAddresses(*mat)->at("_MainTex"), "Assets/UI/glow.png");
    }
}

TEST_F(MaterialAssetTest, RefusesDescriptionsOfTheWrongShape) {
    struct Case {
        const char* json;
        // A fragment that must occur in the error, so the wording around it may change freely.
        const char* error;
    } cases[] = {
        {"", "not a JSON object"},
        {"[1]", "not a JSON object"},
        {R"({"floats": {}})", "\"shader\" (a name) is missing"},
        {R"({"shader": 3})", "\"shader\" (a name) is missing"},
        {R"({"shader": "UI/Default", "renderQueue": -1})", "\"renderQueue\" must be an integer"},
        {R"({"shader": "UI/Default", "keywords": [1]})", "\"keywords\" must hold names"},
        {R"({"shader": "UI/Default", "floats": {"_A": "x"}})", "float \"_A\" is not a number"},
        {R"({"shader": "UI/Default", "colors": {"_Color": [1, 2]}})", "colour \"_Color\" is not [r, g, b, a]"},
        {R"({"shader": "UI/Default", "vectors": []})", "\"vectors\" must be an object"},
        {R"({"shader": "UI/Default", "textures": {"_MainTex": {"scale": 1}}})", "scale and offset must be [x, y]"},
        {R"({"shader": "UI/Default", "textures": {"_MainTex": {"address": 7}}})", "address must be a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        // The temporary string made from `c.json` lives until the end of this full expression,
        // which keeps the viewed bytes valid while decoding.
        EXPECT_EQ(Decode(c.json, "Material", &error), nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Deep nesting does not exhaust the stack (the parser is iterative).
    std::string deep = R"({"shader": "UI/Default", "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    std::string error;
    // The 100000 nested arrays sit under "x", a key the material has no use for, so this also
    // shows that an extra key does not refuse the description.
    EXPECT_TRUE(Decode(deep, "Material", &error)) << error;
}

TEST_F(MaterialAssetTest, AnUnknownShaderGivesAVisibleErrorMaterial) {
    std::string error;
    auto mat = std::dynamic_pointer_cast<Material>(Decode(R"({"shader": "Game/Missing"})", "Material", &error));
    ASSERT_TRUE(mat) << error;
    // Unlike the malformed descriptions above, a well-formed one with an unknown shader name still
    // decodes; the problem shows in the shader and the log instead of a null result.
    EXPECT_TRUE(mat->shader()->isErrorShader());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "Shader \"Game/Missing\" not found"));
}

}  // namespace
