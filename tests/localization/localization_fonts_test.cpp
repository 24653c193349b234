// Fonts loaded by reference per language through the real asset package: each language's fonts
// load once (A, B, A), a font that fails leaves the loaded font empty with a log line.
#include <fstream>
#include <sstream>

#include "localization_fixture.h"
#include "platform/ui/font.h"
#include "platform/render/material_asset.h"
#include "platform/ui/font_asset_kind.h"
#include "platform/ui/rivo_font_asset.h"
#include "storage/player_prefs.h"

namespace loctest {
namespace {

// Checks that the fonts and rich-text materials a language names in its configuration are loaded,
// counted and kept, using a content package built from two DejaVu files on the machine. SetUp
// registers the asset kinds, packages texts, fonts and materials, and makes the models from
// kFontConfig; each test then boots and questions the model. A switch takes two steps in order:
// ChangeLanguageWithString, then an awaited TryUpdateLanguage, which is what replaces the loaded
// font. Missing.mat and Missing.ttf are configured but not packaged, so they drive the failure
// paths.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Binary mode keeps the font bytes unchanged. A path that cannot be opened gives an empty string
// and no error, so SetUp checks both fonts before it calls this.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// EN_US lists the Default role twice to show which entry wins. DE names a plain font and nothing
// else, so switching to it costs exactly one load. JA's only asset is absent from the package.
constexpr const char* kFontConfig = R"({"m_config": [
  {"language": "EN_US", "abbreviation": "en", "textShortName": "GameText_en", "fontAssetReference": "Assets/Fonts/Sans.ttf",
   "rivoFontAssetReference": "Assets/Fonts/Sans.ttf",
   "rivoMaterials": [{"type": "Default", "materialAssetReference": "Assets/Materials/Outline.mat"},
                     {"type": "WindowTitle", "materialAssetReference": "Assets/Materials/Missing.mat"},
                     {"type": "Default", "materialAssetReference": "Assets/Materials/Second.mat"}]},
  {"language": "DE", "abbreviation": "de", "textShortName": "GameText_de", "fontAssetReference": "Assets/Fonts/SansBold.ttf"},
  {"language": "JA", "abbreviation": "ja", "textShortName": "GameText_ja", "fontAssetReference": "Assets/Fonts/Missing.ttf"}]})";

class LocalizationFontsTest : public LocalizationTest {
protected:
    void SetUp() override {
        LocalizationTest::SetUp();
        // The skip returns from SetUp at once, so nothing is packaged and the test body does not
        // run.
        if (!std::ifstream(kDejaVu) || !std::ifstream(kDejaVuBold)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        ui::RegisterFontAssetKind();
        render::RegisterMaterialAssetKind();
        Package({{"GameText_en", R"({"hello": "Hello"})"}, {"GameText_de", R"({"hello": "Hallo"})"}, {"GameText_ja", R"({"hello": "x"})"}},
                {{"Assets/Fonts/Sans.ttf", "font", "builtin", ReadFile(kDejaVu), {}, {}},
                 {"Assets/Fonts/SansBold.ttf", "font", "builtin", ReadFile(kDejaVuBold), {}, {}},
                 {"Assets/Materials/Outline.mat", "material", "builtin", R"({"shader": "UI/Default"})", {}, {}},
                 {"Assets/Materials/Second.mat", "material", "builtin", R"({"shader": "UI/Default"})", {}, {}}});
        // The models are made but not booted, so a test can still store another language first, as
        // the JA test does.
        MakeModels(LocalizationConfig::FromJson(kFontConfig));
    }
};

TEST_F(LocalizationFontsTest, EachLanguagesFontLoadsOnceAndStaysHeld) {
    Boot();
    ASSERT_TRUE(model->loadedFont());
    EXPECT_EQ(model->loadedFont()->name(), "Sans");
    // 1 font + 1 rich-text font + 3 materials = 5. Missing.mat is among the three, so a failed
    // attempt counts too, and Sans.ttf counts twice because it is loaded as two kinds of font.
    EXPECT_EQ(model->assetLoadCount(), 5) << "font, rich-text font, three materials";
    // Holding the pointer keeps the first font alive, so the later comparison cannot match a new
    // font placed at the same address.
    const std::shared_ptr<ui::Font> english = model->loadedFont();

    model->ChangeLanguageWithString("DE");
    EXPECT_EQ(model->loadedFont(), english) << "the fonts in use change only with TryUpdateLanguage";
    ASSERT_TRUE(Run(model->TryUpdateLanguage()));
    ASSERT_TRUE(model->loadedFont());
    EXPECT_EQ(model->loadedFont()->name(), "SansBold");
    // DE adds its single font: 5 + 1 = 6.
    EXPECT_EQ(model->assetLoadCount(), 6);

    model->ChangeLanguageWithString("EN_US");
    ASSERT_TRUE(Run(model->TryUpdateLanguage()));
    EXPECT_EQ(model->loadedFont(), english) << "the same font object, not loaded again";
    // Returning to EN_US leaves the count at 6, so neither its fonts nor its materials, the failed
    // one included, are requested again.
    EXPECT_EQ(model->assetLoadCount(), 6);
    EXPECT_EQ(text->GetText("hello"), "Hello");
}

TEST_F(LocalizationFontsTest, TheRichTextMaterialOfARoleGetsTheFontAssetsAtlas) {
    Boot();
    const std::shared_ptr<ui::RivoFontAsset> rivo = model->loadedRivoFont();
    ASSERT_TRUE(rivo);
    ASSERT_TRUE(rivo->atlasTexture());
    const std::shared_ptr<render::Material> material = model->GetRivoMaterialAsset(RivoMaterialType::Default);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->name(), "Outline") << "the first entry of the role";
    EXPECT_EQ(material->mainTexture().identity(), rivo->atlasTexture().get()) << "set on the shared material";
    // A second request returns the same pointer, so callers share one material and a change made
    // to it reaches them all.
    EXPECT_EQ(model->GetRivoMaterialAsset(RivoMaterialType::Default), material);
    EXPECT_FALSE(model->GetRivoMaterialAsset(RivoMaterialType::ArtText)) << "a role the language does not configure";
    EXPECT_FALSE(model->GetRivoMaterialAsset(RivoMaterialType::WindowTitle)) << "its material failed to load";
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "LocalizationModel cannot load the material Assets/Materials/Missing.mat: "));
}

TEST_F(LocalizationFontsTest, AFontThatFailsLeavesTheFontEmptyWithALogLine) {
    // This must come before Boot, which reads the stored choice; JA is then the first language
    // loaded.
    Vantio::PlayerPrefsT::SetString(LocalizationModel::LANGUAGE_KEY, "JA");
    Boot();
    EXPECT_TRUE(model->Isloaded()) << "the other settings still apply";
    EXPECT_FALSE(model->loadedFont());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "LocalizationModel cannot load the font Assets/Fonts/Missing.ttf: "));
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations) << "the failed load is released";
}

}  // namespace
}  // namespace loctest
