// The committed choice of test fonts (Debian's fonts-dejavu-core and fonts-noto-cjk, by path) and
// a skip that names the missing file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/font.h"

namespace texttest {

inline const std::string DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string NOTO_SANS_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

bool FontInstalled(const std::string& path);
// A fresh font of the file (face 0), or null when the file is absent.
std::shared_ptr<ui::Font> LoadFont(const std::string& path);
// The Latin font with the CJK font as its fallback, loaded once per test binary.
std::shared_ptr<ui::Font> LatinWithCjkFallback();
std::shared_ptr<ui::Font> Cjk();

}  // namespace texttest

#define TEXTTEST_REQUIRE_FONT(path)                                                                       \
    do {                                                                                                  \
        if (!texttest::FontInstalled(path))                                                               \
            GTEST_SKIP() << "font file " << (path)                                                        \
                         << " is not installed (scripts/setup installs fonts-dejavu-core and fonts-noto-cjk)"; \
    } while (0)

#define TEXTTEST_REQUIRE_FONTS()                   \
    do {                                           \
        TEXTTEST_REQUIRE_FONT(texttest::DEJAVU_SANS);   \
        TEXTTEST_REQUIRE_FONT(texttest::NOTO_SANS_CJK); \
    } while (0)

namespace ui {
class RivoFontAsset;
}
namespace texttest {
// The Latin distance-field font asset with the CJK one as its fallback, loaded once per binary.
std::shared_ptr<ui::RivoFontAsset> RivoLatin();
}  // namespace texttest
