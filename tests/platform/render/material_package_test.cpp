// Materials loaded by address through the asset package, with the textures they name.
#include <gtest/gtest.h>

#include "platform/content/addressables.h"
#include "platform/render/material.h"
#include "platform/render/material_asset.h"
#include "platform/content/content_fixture.h"

namespace {

using namespace content;

// Each test builds a small package, loads its material by address, binds the textures in a
// separate step and then checks that no operation is left active. The last check is what proves
// that every handle taken on the way was released.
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
    // Packages a 2x3 texture and a material that lists it as a dependency; only the material's
    // JSON varies between tests. A failed ASSERT in here leaves this helper but does not by itself
    // stop the calling test.
    void Init(const std::string& material) {
        const auto v = contenttest::BuildVersion(dir_ / "packaged", "1.0.0", {{"builtin", false}},
                                    {{"Assets/Art/glow.png", "texture", "builtin", contenttest::MakePng(2, 3), {}},
                                     {"Assets/Materials/Glow.mat", "material", "builtin", material, {}, {"Assets/Art/glow.png"}}});
        auto init = Addressables::InitializeAsync(SettingsFor(v));
        ASSERT_TRUE(Finish(init));
        ASSERT_EQ(init.Status(), OperationStatus::Succeeded);
        // The initialization handle has to go as well, or the count of active operations could not
        // be expected to reach 0 later.
        init.Release();
    }
    // The handle stays in `load_` so that the test chooses when to release it; the returned
    // pointer is a further owner of the material.
    std::shared_ptr<render::Material> Load() {
        load_ = Addressables::LoadAssetAsync<render::Material>("Assets/Materials/Glow.mat");
        EXPECT_TRUE(Finish(load_));
        return load_.Result();
    }
    // Binds the material's textures and waits for the answer.
    std::optional<bool> LoadTextures(const std::shared_ptr<render::Material>& material) {
        // Empty means no answer yet, which keeps a callback that reported false apart from one
        // that never ran.
        std::optional<bool> result;
        render::LoadMaterialTextures(material, [&](bool ok) { result = ok; });
        EXPECT_TRUE(RunUntil([&] { return result.has_value(); }));
        return result;
    }
    // Gives the material back; every operation of the package must be gone then.
    void ReleaseAll(std::shared_ptr<render::Material>& material) {
        // Takes the pointer by reference so that the caller's own copy is dropped too. The count
        // is read only after both the handle and that pointer are gone.
        EXPECT_TRUE(load_.Release());
        material.reset();
        EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
    }
    Handle<std::shared_ptr<render::Material>> load_;
};

TEST_F(MaterialPackageTest, TexturesNamedByAddressAreBoundAndGivenBack) {
    Init(R"({"shader": "UI/Default", "textures": {"_MainTex": {"address": "Assets/Art/glow.png", "scale": [2, 1]}}})");
    auto material = Load();
    ASSERT_TRUE(material);
    EXPECT_FALSE(material->mainTexture()) << "a decoder cannot load other assets";
    EXPECT_EQ(LoadTextures(material), std::optional<bool>(true));
    ASSERT_TRUE(material->mainTexture());
    EXPECT_EQ(material->mainTexture().width(), 2);
    EXPECT_EQ(material->mainTexture().height(), 3);
    EXPECT_EQ(material->mainTextureScale(), (engine::Vector2{2, 1})) << "scale and offset stay";
    ReleaseAll(material);  // the material's load and its texture's are the only references
}

TEST_F(MaterialPackageTest, AMissingTextureLeavesItsSlotEmptyAndSaysSo) {
    Init(R"({"shader": "UI/Default", "textures": {"_MainTex": {"address": "Assets/Art/none.png"}}})");
    auto material = Load();
    ASSERT_TRUE(material);
    // No asset has this address. The callback still answers, with false, and ReleaseAll below
    // shows that the failed load leaves no operation behind.
    EXPECT_EQ(LoadTextures(material), std::optional<bool>(false));
    EXPECT_FALSE(material->mainTexture());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "texture Assets/Art/none.png for _MainTex did not load"));
    ReleaseAll(material);
}

TEST_F(MaterialPackageTest, TexturesArrivingAfterTheMaterialWasFreedAreGivenBack) {
    Init(R"({"shader": "UI/Default", "textures": {"_MainTex": {"address": "Assets/Art/glow.png"}}})");
    auto material = Load();
    ASSERT_TRUE(material);
    bool called = false;
    render::LoadMaterialTextures(material, [&](bool) { called = true; });
    // Both owners held by the test go before RunUntil waits for the answer. The callback must run
    // all the same, and the count of 0 then shows that the texture's load was released although
    // its material was given up.
    EXPECT_TRUE(load_.Release());
    material.reset();
    ASSERT_TRUE(RunUntil([&] { return called; }));
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
}

}  // namespace
