/*
 * Loads the test fonts by path and keeps the shared ones in function-local statics, so every test
 * in the binary sees the same font objects and the glyphs that earlier tests placed in them.
 */
#include "text_fixture.h"

#include <filesystem>

namespace texttest {

bool FontInstalled(const std::string& path) { return std::filesystem::is_regular_file(path); }

// A missing file gives null without a failure, while a file that is there but does not load also
// fails the running test.
std::shared_ptr<ui::Font> LoadFont(const std::string& path) {
    if (!FontInstalled(path)) return nullptr;
    std::string error;
    auto font = ui::Font::LoadFile(path, 0, &error);
    EXPECT_TRUE(font) << error;
    return font;
}

std::shared_ptr<ui::Font> Cjk() {
    static std::shared_ptr<ui::Font> font = LoadFont(NOTO_SANS_CJK);
    return font;
}

std::shared_ptr<ui::Font> LatinWithCjkFallback() {
    static std::shared_ptr<ui::Font> font = [] {
        auto f = LoadFont(DEJAVU_SANS);
        if (f) f->SetFallbackFonts({Cjk()});
        return f;
    }();
    return font;
}

}  // namespace texttest

#include "platform/ui/rivo_font_asset.h"

namespace texttest {

std::shared_ptr<ui::RivoFontAsset> RivoLatin() {
    static std::shared_ptr<ui::RivoFontAsset> asset = [] {
        std::shared_ptr<ui::RivoFontAsset> latin, cjk;
        std::string error;
        if (FontInstalled(DEJAVU_SANS)) latin = ui::RivoFontAsset::LoadFile(DEJAVU_SANS, 0, &error);
        if (FontInstalled(NOTO_SANS_CJK)) cjk = ui::RivoFontAsset::LoadFile(NOTO_SANS_CJK, 0, &error);
        // The fallback is set only when both assets loaded.
        if (latin && cjk) latin->SetFallbackFontAssets({cjk});
        return latin;
    }();
    return asset;
}

}  // namespace texttest
