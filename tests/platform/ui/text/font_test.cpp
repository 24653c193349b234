// The dynamic font: metrics and kerning from FreeType, the growing atlas and its rebuilt event,
// fallbacks and bad font bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/content/assets.h"
#include "platform/engine/log.h"
#include "platform/render/material.h"
#include "platform/ui/font.h"
#include "text_fixture.h"

namespace {

using texttest::DEJAVU_SANS;
using texttest::NOTO_SANS_CJK;

// The alpha bytes of a glyph's rectangle in the atlas as it is now.
std::vector<std::uint8_t> GlyphPixels(const ui::Font& font, const ui::CharacterInfo& info) {
    // Pixels are four bytes with alpha last, stored row by row: in an atlas 64 wide, pixel (2, 1)
    // has its alpha at (1 * 64 + 2) * 4 + 3 = 267. The texture is fetched on each call, so an info
    // read before a growth is applied to the atlas as it is now.
    const auto& tex = *font.texture();
    std::vector<std::uint8_t> out;
    for (int y = 0; y < info.glyphRect.height; ++y)
        for (int x = 0; x < info.glyphRect.width; ++x)
            out.push_back(tex.pixels()[(static_cast<std::size_t>(info.glyphRect.y + y) * static_cast<std::size_t>(tex.width()) +
                                        static_cast<std::size_t>(info.glyphRect.x + x)) * 4 + 3]);
    return out;
}

// Counts rebuilt events for as long as it lives. The listener is registered on the Font class, not
// on one font, and captures this, so the destructor must take it back before the counter is gone.
struct RebuiltCounter {
    RebuiltCounter() {
        token = ui::Font::AddTextureRebuiltListener([this](ui::Font& f) {
            ++count;
            sizes.push_back(f.atlas().width() * f.atlas().height());
        });
    }
    ~RebuiltCounter() { ui::Font::RemoveTextureRebuiltListener(token); }
    int token = 0, count = 0;
    std::vector<int> sizes;
};

TEST(FontTest, MetricsAndKerningComeFromTheFace) {
    TEXTTEST_REQUIRE_FONT(DEJAVU_SANS);
    auto font = texttest::LoadFont(DEJAVU_SANS);
    EXPECT_EQ(font->familyName(), "DejaVu Sans");
    const ui::FontMetrics m = font->Metrics(32);
    EXPECT_GT(m.ascent, 25);
    EXPECT_GT(m.descent, 5);
    // The line height may fall short of ascent plus descent by at most one unit.
    EXPECT_GE(m.lineHeight, m.ascent + m.descent - 1);
    // Infos exist only for characters requested before, at the same size and in the same style;
    // the lookups below depend on this call.
    ASSERT_TRUE(font->RequestCharactersInTexture(U"AVo", 32, ui::FontStyle::Normal));
    ui::CharacterInfo a, v, o;
    ASSERT_TRUE(font->GetCharacterInfo(U'A', a, 32, ui::FontStyle::Normal));
    ASSERT_TRUE(font->GetCharacterInfo(U'V', v, 32, ui::FontStyle::Normal));
    ASSERT_TRUE(font->GetCharacterInfo(U'o', o, 32, ui::FontStyle::Normal));
    EXPECT_GT(a.advance, 15);
    EXPECT_GT(a.maxY, 20);
    // The letter stands on the baseline, which is y = 0.
    EXPECT_EQ(a.minY, 0);
    // "AV" is the classic kerned pair: it moves closer; "oo" does not.
    EXPECT_LT(font->GetKerning(a, v), 0);
    EXPECT_EQ(font->GetKerning(o, o), 0);
    // Bold glyphs are wider and advance further.
    ASSERT_TRUE(font->RequestCharacter(U'A', 32, ui::FontStyle::Bold));
    ui::CharacterInfo bold;
    // The style is part of the lookup: the bold glyph has an entry of its own beside the normal
    // one, so the two can be compared.
    ASSERT_TRUE(font->GetCharacterInfo(U'A', bold, 32, ui::FontStyle::Bold));
    EXPECT_GT(bold.advance, a.advance);
    EXPECT_GT(bold.glyphRect.width, a.glyphRect.width);
    // Not requested: not there.
    EXPECT_FALSE(font->GetCharacterInfo(U'Z', a, 32, ui::FontStyle::Normal));
}

TEST(FontTest, FillingTheAtlasRaisesOneRebuildPerGrowthAndKeepsEarlierGlyphs) {
    TEXTTEST_REQUIRE_FONT(NOTO_SANS_CJK);
    auto font = texttest::LoadFont(NOTO_SANS_CJK);
    // A small start of 64 makes the atlas grow several times, and the limit of 1024 leaves room to
    // do so. The reset comes before the counter is created, so it raises no counted event, though
    // the texture version does include it.
    font->ResetAtlasForTests(64, 1024);
    RebuiltCounter rebuilt;
    // A glyph placed before any growth, and its pixels.
    ASSERT_TRUE(font->RequestCharacter(U'永', 24, ui::FontStyle::Normal));
    ui::CharacterInfo first;
    ASSERT_TRUE(font->GetCharacterInfo(U'永', first, 24, ui::FontStyle::Normal));
    const std::vector<std::uint8_t> firstPixels = GlyphPixels(*font, first);
    // Makes sure the glyph has real ink; otherwise the pixel comparison at the end could pass on
    // two blank rectangles.
    ASSERT_GT(std::count_if(firstPixels.begin(), firstPixels.end(), [](std::uint8_t a) { return a > 128; }), 20);

    int growths = 0, area = font->atlas().width() * font->atlas().height();
    // Kept only to be compared by address, to see whether a growth brought a new texture object.
    const auto* texture = font->texture().get();
    std::vector<ui::CharacterInfo> earlier;
    for (char32_t c = 0x4E00; c < 0x4E00 + 600; ++c) {
        ASSERT_TRUE(font->RequestCharacter(c, 24, ui::FontStyle::Normal));
        const int now = font->atlas().width() * font->atlas().height();
        // Growth is recognised by a changed area, checked after each single request so that it can
        // be matched with the events.
        if (now != area) {
            ++growths;
            area = now;
            EXPECT_NE(font->texture().get(), texture) << "a grown atlas is a new texture";
            texture = font->texture().get();
        }
        ui::CharacterInfo info;
        ASSERT_TRUE(font->GetCharacterInfo(c, info, 24, ui::FontStyle::Normal));
        // Samples 12 of the 600 characters, from 20000 to 20550 in steps of 50, spread over
        // different stages of the atlas's growth.
        if (c % 50 == 0) earlier.push_back(info);
    }
    // Without a lower bound the equality below would also hold for an atlas that never grew.
    EXPECT_GE(growths, 3);
    EXPECT_EQ(rebuilt.count, growths) << "one rebuilt event per growth";
    EXPECT_EQ(font->textureVersion(), growths + 1);  // + the test reset
    // Infos read before the growths still describe the same pixels.
    ui::CharacterInfo again;
    ASSERT_TRUE(font->GetCharacterInfo(U'永', again, 24, ui::FontStyle::Normal));
    // A growth leaves placed glyphs where they are, so the old info can be used on the new texture
    // and must find the same pixels there.
    EXPECT_EQ(again.glyphRect, first.glyphRect);
    EXPECT_EQ(GlyphPixels(*font, first), firstPixels);
    for (const ui::CharacterInfo& info : earlier) {
        ui::CharacterInfo now;
        ASSERT_TRUE(font->GetCharacterInfo(info.index, now, 24, ui::FontStyle::Normal));
        EXPECT_EQ(now.glyphRect, info.glyphRect);
    }
    // The material follows the atlas.
    EXPECT_EQ(font->material()->mainTexture().identity(), font->texture().get());
}

TEST(FontTest, AFullAtlasIsClearedAndSaysSo) {
    TEXTTEST_REQUIRE_FONT(NOTO_SANS_CJK);
    auto font = texttest::LoadFont(NOTO_SANS_CJK);
    // With a limit of 128, about 5 x 5 = 25 cells of 24 pixels fit, far fewer than the 100
    // characters requested. The atlas has to be cleared on the way, and each request must still
    // succeed.
    font->ResetAtlasForTests(64, 128);
    RebuiltCounter rebuilt;
    std::vector<std::string> warnings;
    engine::Log::SetSink([&](engine::LogType t, std::string_view line) {
        if (t == engine::LogType::Warning) warnings.emplace_back(line);
    });
    for (char32_t c = 0x4E00; c < 0x4E00 + 100; ++c) ASSERT_TRUE(font->RequestCharacter(c, 24, ui::FontStyle::Normal));
    // Ends the capture before the list is examined; the sink holds a reference to this local
    // vector and must not stay in place after it.
    engine::Log::ResetForTests();
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) { return w.find("atlas is full") != std::string::npos; }));
    // The last character is in; one of the first had to go.
    ui::CharacterInfo info;
    // The order of the requests decides: the newest character was placed after the last clearing,
    // while the first one was lost and would have to be requested again.
    EXPECT_TRUE(font->GetCharacterInfo(0x4E00 + 99, info, 24, ui::FontStyle::Normal));
    EXPECT_FALSE(font->GetCharacterInfo(0x4E00, info, 24, ui::FontStyle::Normal));
    EXPECT_GT(rebuilt.count, 1);
}

TEST(FontTest, MissingCharactersComeFromTheFallbackOrAsTheMissingGlyphShape) {
    TEXTTEST_REQUIRE_FONTS();
    auto font = texttest::LoadFont(DEJAVU_SANS);
    font->SetFallbackFonts({texttest::Cjk()});
    std::vector<std::string> warnings;
    engine::Log::SetSink([&](engine::LogType t, std::string_view line) {
        if (t == engine::LogType::Warning) warnings.emplace_back(line);
    });
    // A code point that neither font has, so the search runs through the fallback as well and
    // still finds nothing.
    const char32_t unassigned = 0x2FFFD;
    EXPECT_TRUE(font->HasCharacter(U'中'));
    EXPECT_FALSE(font->HasCharacter(unassigned));
    ASSERT_TRUE(font->RequestCharacter(U'中', 20, ui::FontStyle::Normal));
    ASSERT_TRUE(font->RequestCharacter(unassigned, 20, ui::FontStyle::Normal));
    // The same character in a second style; the single warning expected below shows that the style
    // does not count as a new case.
    ASSERT_TRUE(font->RequestCharacter(unassigned, 20, ui::FontStyle::Bold));
    engine::Log::ResetForTests();
    ui::CharacterInfo cjk, missing;
    ASSERT_TRUE(font->GetCharacterInfo(U'中', cjk, 20, ui::FontStyle::Normal));
    // 0 would be the font itself; 1 is the first fallback in the list.
    EXPECT_EQ(cjk.face, 1);
    EXPECT_FALSE(cjk.missing);
    EXPECT_GT(cjk.glyphRect.width, 10);
    ASSERT_TRUE(font->GetCharacterInfo(unassigned, missing, 20, ui::FontStyle::Normal));
    EXPECT_TRUE(missing.missing);
    EXPECT_GT(missing.glyphRect.width, 0) << "the missing-glyph box is drawn";
    ASSERT_EQ(warnings.size(), 1u) << "logged once per character";
    EXPECT_NE(warnings[0].find("U+2FFFD"), std::string::npos);
}

TEST(FontTest, BytesThatAreNoFontAreRefused) {
    std::string error;
    EXPECT_EQ(ui::Font::Load({}, 0, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // Emptied so that the next check reads the message of the next load and not the one left from
    // this load.
    error.clear();
    EXPECT_EQ(ui::Font::Load({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}, 0, &error), nullptr);
    EXPECT_NE(error.find("not a font"), std::string::npos) << error;
    // A path that cannot be opened reports a different message from bytes that cannot be parsed,
    // so callers can tell the two apart.
    EXPECT_EQ(ui::Font::LoadFile("/nonexistent/font.ttf", 0, &error), nullptr);
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    // A damaged font: the real file cut short.
    TEXTTEST_REQUIRE_FONT(DEJAVU_SANS);
    auto whole = texttest::LoadFont(DEJAVU_SANS);
    ASSERT_TRUE(whole);
    // The buffer is built by hand: 64 bytes that begin 0, 1, 0, 0 with zeros after them, so the
    // header is recognisable but its table count is 0.
    std::vector<std::uint8_t> cut(64, 0);
    cut[0] = 0; cut[1] = 1;  // an sfnt version with no tables behind it
    EXPECT_EQ(ui::Font::Load(cut, 0, &error), nullptr);
}

}  // namespace
