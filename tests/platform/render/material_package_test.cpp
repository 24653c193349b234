// Materials loaded by address through the asset package, with the textures they name.
#include <gtest/gtest.h>

#include "platform/content/addressables.h"
#include "platform/render/material.h"
#include "platform/render/material_asset.h"
#include "platform/content/content_fixture.h"

namespace {

using namespace content;

class MaterialPackageTest : public contenttest::ContentTest {
protected:
    void SetUp() override {
        contenttest::ContentTest::SetUp();
        render::RegisterMaterialAssetKind();
    }
    void TearDown() override {
        AssetDecoding::ResetForTests();
        contenttest::ContentTest::TearDown();
    }
    void Init(const std::string& material) {
        const auto v = contenttest::BuildVersion(dir_ / "packaged", "1.0.0", {{"builtin", false}},
                                    {{"Assets/Art/glow.png", "texture", "builtin", contenttest::MakePng(2, 3), {}},
                                     {"Assets/Materials/Glow.mat", "material", "builtin", material, {}, {"Assets/Art/glow.png"}}});
        auto init = Addressables::InitializeAsync(SettingsFor(v));
        ASSERT_TRUE(Finish(init));
        ASSERT_EQ(init.Status(), OperationStatus::Succeeded);
        init.Release();
    }
    std::shared_ptr<render::Material> Load() {
        load_ = Addressables::LoadAssetAsync<render::Material>("Assets/Materials/Glow.mat");
        EXPECT_TRUE(Finish(load_));
        return load_.Result();
    }
    Handle<std::shared_ptr<render::Material>> load_;
};

TEST_F(MaterialPackageTest, TexturesNamedByAddressAreBoundAndGivenBack) {
    Init(R"({"shader": "UI/Default", "textures": {"_MainTex": {"address": "Assets/Art/glow.png", "scale": [2, 1]}}})");
    auto material = Load();
    ASSERT_TRUE(material);
    EXPECT_FALSE(material->mainTexture()) << "a decoder cannot load other assets";
    std::optional<bool> result;
    render::LoadMaterialTextures(material, [&](bool ok) { result = ok; });
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    ASSERT_TRUE(material->mainTexture());
    EXPECT_EQ(material->mainTexture().width(), 2);
    EXPECT_EQ(material->mainTexture().height(), 3);
    EXPECT_EQ(material->mainTextureScale(), (engine::Vector2{2, 1})) << "scale and offset stay";
    // The material's load and its texture's are the only references; both go back.
    EXPECT_TRUE(load_.Release());
    material.reset();
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
}

TEST_F(MaterialPackageTest, AMissingTextureLeavesItsSlotEmptyAndSaysSo) {
    Init(R"({"shader": "UI/Default", "textures": {"_MainTex": {"address": "Assets/Art/none.png"}}})");
    auto material = Load();
    ASSERT_TRUE(material);
    std::optional<bool> result;
    render::LoadMaterialTextures(material, [&](bool ok) { result = ok; });
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_FALSE(material->mainTexture());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "texture Assets/Art/none.png for _MainTex did not load"));
    EXPECT_TRUE(load_.Release());
    material.reset();
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
}

TEST_F(MaterialPackageTest, TexturesArrivingAfterTheMaterialWasFreedAreGivenBack) {
    Init(R"({"shader": "UI/Default", "textures": {"_MainTex": {"address": "Assets/Art/glow.png"}}})");
    auto material = Load();
    ASSERT_TRUE(material);
    bool called = false;
    render::LoadMaterialTextures(material, [&](bool) { called = true; });
    EXPECT_TRUE(load_.Release());
    material.reset();
    ASSERT_TRUE(RunUntil([&] { return called; }));
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
}

}  // namespace
