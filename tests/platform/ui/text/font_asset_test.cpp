// Fonts in a bundle, loaded by address through the asset package.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/content/addressables.h"
#include "platform/content/content_fixture.h"
#include "platform/ui/font.h"
#include "platform/ui/font_asset_kind.h"
#include "text_fixture.h"

namespace {

using namespace content;

// Reads the whole file as raw bytes; binary mode keeps them unchanged on platforms that translate
// line ends. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FontAssetTest : public contenttest::ContentTest {
protected:
    void SetUp() override {
        contenttest::ContentTest::SetUp();
        // The font kind is registered after the base setup and before any load. TearDown goes the
        // other way round and resets the decoding first.
        ui::RegisterFontAssetKind();
    }
    void TearDown() override {
        AssetDecoding::ResetForTests();
        contenttest::ContentTest::TearDown();
    }
};

TEST_F(FontAssetTest, AFontInABundleLoadsAsAFontAndDamagedBytesFailTheLoad) {
    // Has to come before ReadFile, which would quietly pack an empty font if the file were
    // missing.
    TEXTTEST_REQUIRE_FONT(texttest::DEJAVU_SANS);
    // Both fonts sit in the same bundle, so the second load can fail only because of its own
    // bytes, not because the bundle is absent.
    const auto v = contenttest::BuildVersion(dir_ / "packaged", "1.0.0", {{"fonts", false}},
                                             {{"Assets/Fonts/DejaVuSans.ttf", "font", "fonts", ReadFile(texttest::DEJAVU_SANS), {}},
                                              {"Assets/Fonts/Broken.ttf", "font", "fonts", "not a font at all", {}}});
    auto init = Addressables::InitializeAsync(SettingsFor(v));
    ASSERT_TRUE(Finish(init));
    ASSERT_EQ(init.Status(), OperationStatus::Succeeded);
    init.Release();

    auto load = Addressables::LoadAssetAsync<ui::Font>("Assets/Fonts/DejaVuSans.ttf");
    ASSERT_TRUE(Finish(load));
    ASSERT_EQ(load.Status(), OperationStatus::Succeeded);
    // The shared pointer is taken and used before the handle is released.
    std::shared_ptr<ui::Font> font = load.Result();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->name(), "DejaVuSans");
    EXPECT_EQ(font->familyName(), "DejaVu Sans");
    EXPECT_TRUE(font->RequestCharacter(U'g', 16, ui::FontStyle::Normal));
    load.Release();

    auto broken = Addressables::LoadAssetAsync<ui::Font>("Assets/Fonts/Broken.ttf");
    // A failed load still finishes; the failure shows in the status alone.
    ASSERT_TRUE(Finish(broken));
    EXPECT_EQ(broken.Status(), OperationStatus::Failed);
    broken.Release();
}

}  // namespace
