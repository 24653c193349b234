// Layout tables against the committed fonts (DejaVu Sans with Noto Sans CJK as its fallback, from
// Debian's packages): line starts (UTF-16 units into the raw text), line heights and tops,
// preferred sizes and best-fit sizes for Latin, CJK, mixed text with tags and line feeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/text_generator.h"
#include "platform/ui/text_generator_breaks.h"
#include "platform/ui/text_generator_utf16.h"
#include "text_fixture.h"

namespace {

using ui::HorizontalWrapMode;

// One row of the table: the input, then the expected result. Sizes and tops are in the text's
// units, with y pointing up from the pivot.
struct LayoutCase {
    const char* name;
    const char* text;
    float width, height;
    bool bestFit;
    // Tags count too: in mixed_with_tags "words," starts at 43, because the tags around "Bold" and
    // "red" take up 30 of the units before it. In the 150-wide CJK case seven characters of 20
    // would fit, but the eighth is a comma, so the first line keeps only six.
    std::vector<int> lineStarts;
    std::vector<int> lineHeights;
    // The first top is half the box height, and each next one is lower by the height of the line
    // above: 50, 50 - 23 = 27, 27 - 35 = -8.
    std::vector<float> lineTops;
    // The width is that of the unwrapped text, such as 34 CJK characters of 20 for 680. The height
    // is that of the wrapped lines. Both use font size 20 even with best fit: best_fit_reaches_max
    // is laid out at 40 but prefers a height of 23.
    float preferredWidth, preferredHeight;
    int sizeUsed;
};

// Size 20, pivot at the centre, wrapping, no truncation; best fit between 10 and 40.
const LayoutCase CASES[] = {
    {"latin", "The quick brown fox jumps over the lazy dog", 200, 100, false, {0, 16, 35}, {23, 23, 23}, {50, 27, 4}, 450, 69, 20},
    {"cjk_moves_the_character_before_a_comma_down", "日本語の文章は、単語の間に空白がありません。句読点は行頭に来ません。", 150, 100, false,
     {0, 6, 13, 20, 27}, {23, 23, 23, 23, 23}, {50, 27, 4, -19, -42}, 680, 115, 20},
    {"cjk_narrow", "日本語の文章は、単語の間に空白がありません。句読点は行頭に来ません。", 100, 100, false,
     {0, 5, 10, 15, 20, 25, 30}, {23, 23, 23, 23, 23, 23, 23}, {50, 27, 4, -19, -42, -65, -88}, 680, 161, 20},
    {"mixed_with_tags", "<b>Bold</b> and <color=#ff0000>red</color> words, 中文<size=30>大</size>字 end", 160, 100, false,
     {0, 43, 69}, {23, 35, 23}, {50, 27, -8}, 342.312f, 81, 20},
    {"line_feeds", "first\nsecond\n\nfourth", 300, 100, false, {0, 6, 13, 14}, {23, 23, 23, 23}, {50, 27, 4, -19}, 71, 92, 20},
    {"best_fit_reaches_max", "Fit me in", 300, 200, true, {0}, {47}, {100}, 87, 23, 40},
    {"best_fit_reaches_min", "Fit me in a box that is far too small for it", 40, 20, true, {0, 7, 16, 24, 32, 38},
     {12, 12, 12, 12, 12, 12}, {10, -2, -14, -26, -38, -50}, 400, 276, 10},
    {"best_fit_between", "Fit me in a box", 120, 60, true, {0, 10}, {30, 30}, {30, 0}, 148, 46, 26},
};

ui::TextGenerationSettings Settings(const LayoutCase& c) {
    ui::TextGenerationSettings s;
    s.font = texttest::LatinWithCjkFallback();
    s.fontSize = 20;
    s.generationExtents = {c.width, c.height};
    // Some rows need more height than they have, such as 161 in a box of 100, and all their lines
    // must still be produced to be compared.
    s.verticalOverflow = ui::VerticalWrapMode::Overflow;
    s.resizeTextForBestFit = c.bestFit;
    s.resizeTextMinSize = 10;
    s.resizeTextMaxSize = 40;
    return s;
}

TEST(TextGeneratorLayoutTest, Table) {
    TEXTTEST_REQUIRE_FONTS();
    for (const LayoutCase& c : CASES) {
        SCOPED_TRACE(c.name);
        ui::TextGenerator g;
        const ui::TextGenerationSettings s = Settings(c);
        ASSERT_TRUE(g.Populate(c.text, s));
        std::vector<int> starts, heights;
        std::vector<float> tops;
        for (const ui::UILineInfo& l : g.lines()) {
            starts.push_back(l.startCharIdx);
            heights.push_back(l.height);
            tops.push_back(l.topY);
        }
        EXPECT_EQ(starts, c.lineStarts);
        EXPECT_EQ(heights, c.lineHeights);
        // Exact comparison works because the tops are whole numbers; the preferred sizes can have
        // fractions and get a tolerance.
        EXPECT_EQ(tops, c.lineTops);
        EXPECT_EQ(g.fontSizeUsedForBestFit(), c.sizeUsed);
        EXPECT_NEAR(g.GetPreferredWidth(c.text, s), c.preferredWidth, 0.01);
        EXPECT_NEAR(g.GetPreferredHeight(c.text, s), c.preferredHeight, 0.01);
        // The character list has one entry more than the text has units, for the caret position
        // after the last one.
        EXPECT_EQ(g.characterCount(), static_cast<int>(g.text().size()) + 1);
    }
}

// Sweeping the width moves the wrap across the punctuation, so many different break positions are
// tried. The text has no tags, spaces or surrogate pairs, so the unit before a line's start is the
// character that ends the line above.
TEST(TextGeneratorLayoutTest, NoWrappedLineStartsWithClosingPunctuationOrEndsWithOpening) {
    TEXTTEST_REQUIRE_FONTS();
    const std::string text = "「東京」は、日本の首都です。（人口：約千四百万人）京都は古い都で、寺が多い！本当？はい。";
    for (float w = 60; w <= 260; w += 10) {
        SCOPED_TRACE(w);
        ui::TextGenerationSettings s;
        s.font = texttest::LatinWithCjkFallback();
        s.fontSize = 20;
        s.generationExtents = {w, 400};
        ui::TextGenerator g;
        ASSERT_TRUE(g.Populate(text, s));
        const std::u16string& t = g.text();
        // The 44 characters need 880 units in one line, so even a width of 260 must wrap. Without
        // a wrap the loop below would check nothing.
        ASSERT_GT(g.lineCount(), 1);
        // Starting at the second line also keeps start - 1 inside the text.
        for (std::size_t k = 1; k < g.lines().size(); ++k) {
            const auto start = static_cast<std::size_t>(g.lines()[k].startCharIdx);
            EXPECT_FALSE(ui::IsNoLineStart(t[start])) << "line " << k << " starts with " << ui::Utf16ToUtf8(t.substr(start, 1));
            EXPECT_FALSE(ui::IsNoLineEnd(t[start - 1])) << "line " << k - 1 << " ends with " << ui::Utf16ToUtf8(t.substr(start - 1, 1));
        }
    }
}

TEST(TextGeneratorLayoutTest, NoBreakCharactersHoldWordsTogether) {
    TEXTTEST_REQUIRE_FONTS();
    ui::TextGenerationSettings s;
    s.font = texttest::LatinWithCjkFallback();
    s.fontSize = 20;
    s.generationExtents = {120, 400};
    ui::TextGenerator g;
    // "100 km" with a no-break space stays whole: the wrap comes before it.
    ASSERT_TRUE(g.Populate("Distance 100\u00A0km today", s));
    std::vector<int> starts;
    for (const auto& l : g.lines()) starts.push_back(l.startCharIdx);
    ASSERT_GE(starts.size(), 2u);
    // "Distance " takes units 0 to 8, so "100" starts at 9, the no-break space is 12 and "km"
    // starts at 13.
    EXPECT_EQ(starts[1], 9) << "the wrap is before \"100 km\"";
    for (int st : starts) EXPECT_NE(st, 13) << "never between 100 and km";
}

}  // namespace
