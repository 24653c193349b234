// The generator's behaviour apart from line breaking: alignment, truncation, the vertex stream and
// its colours, the cache of a steady text, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/ui/text_generator.h"
#include "text_fixture.h"

namespace {

// The tests share one starting point, size 20 Latin text with a CJK fallback in a 300 x 100 box,
// and change the settings they examine before calling Populate. What the code under test reports
// is collected in logged_, so a test can check for a message as well as for its absence.
class TextGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        TEXTTEST_REQUIRE_FONTS();
        settings_.font = texttest::LatinWithCjkFallback();
        settings_.fontSize = 20;
        settings_.generationExtents = {300, 100};
        // The sink keeps lines of every type but plain Log, so Logged() answers for warnings and
        // worse. The line arrives as a view and is copied into a string, because the tests read it
        // long after the call.
        engine::Log::SetSink([this](engine::LogType t, std::string_view line) {
            if (t != engine::LogType::Log) logged_.emplace_back(line);
        });
    }
    // The sink captures this fixture, so the log must let go of it before the fixture is
    // destroyed.
    void TearDown() override { engine::Log::ResetForTests(); }

    // Horizontal extent of the glyph quads of line `k` (the generator's space).
    std::pair<float, float> LineExtent(const ui::TextGenerator& g, int k) const {
        // The bounds start inverted, so a line without quads yields {1e9, -1e9} and not a
        // plausible extent.
        float lo = 1e9f, hi = -1e9f;
        // The y axis points up, so a line's bottom is its top minus its height.
        const float top = g.lines()[static_cast<std::size_t>(k)].topY, bottom = top - static_cast<float>(g.lines()[static_cast<std::size_t>(k)].height);
        // Vertices carry no line number, so they are assigned by their y, with half a unit of
        // slack for rounding. A line with top 50 and height 23 takes y from 50.5 down to 26.5.
        for (const ui::TextVertex& v : g.verts())
            if (v.position.y <= top + 0.5f && v.position.y >= bottom - 0.5f) lo = std::min(lo, v.position.x), hi = std::max(hi, v.position.x);
        return {lo, hi};
    }
    // Matches a part of a line, so the tests do not depend on the full wording of a message.
    bool Logged(const std::string& part) const {
        return std::any_of(logged_.begin(), logged_.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    ui::TextGenerationSettings settings_;
    std::vector<std::string> logged_;
};

// The expected edges come from the 300 x 100 box centred on the origin: -150 and 150 across, 50 at
// the top and -50 at the bottom. Each line is aligned on its own horizontally, while the two lines
// move as one block vertically.
TEST_F(TextGeneratorTest, AlignmentPlacesEachLineAndTheBlockInTheRectangle) {
    struct Case {
        ui::TextAnchor anchor;
        int column, row;  // 0 left/top, 1 centre, 2 right/bottom
    };
    const Case cases[] = {{ui::TextAnchor::UpperLeft, 0, 0},   {ui::TextAnchor::UpperCenter, 1, 0}, {ui::TextAnchor::UpperRight, 2, 0},
                          {ui::TextAnchor::MiddleLeft, 0, 1},  {ui::TextAnchor::MiddleCenter, 1, 1}, {ui::TextAnchor::MiddleRight, 2, 1},
                          {ui::TextAnchor::LowerLeft, 0, 2},   {ui::TextAnchor::LowerCenter, 1, 2},  {ui::TextAnchor::LowerRight, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ui::ToString(c.anchor));
        settings_.textAnchor = c.anchor;
        // A new generator for each anchor keeps a layout cached for the previous one out of the
        // result.
        ui::TextGenerator g;
        ASSERT_TRUE(g.Populate("Short\nA longer line", settings_));
        ASSERT_EQ(g.lineCount(), 2);
        for (int k = 0; k < 2; ++k) {
            const auto [lo, hi] = LineExtent(g, k);
            // The three units of slack are there because a glyph's ink seldom begins or ends
            // exactly at the pen position.
            if (c.column == 0) { EXPECT_NEAR(lo, -150, 3); }
            if (c.column == 1) { EXPECT_NEAR((lo + hi) / 2, 0, 3); }
            if (c.column == 2) { EXPECT_NEAR(hi, 150, 3); }
        }
        // The vertical checks use the line boxes and not the ink, which is why the top and bottom
        // rows can be compared exactly.
        const float top = g.lines()[0].topY, bottom = g.lines()[1].topY - static_cast<float>(g.lines()[1].height);
        if (c.row == 0) { EXPECT_EQ(top, 50); }
        if (c.row == 1) { EXPECT_NEAR((top + bottom) / 2, 0, 1); }
        if (c.row == 2) { EXPECT_EQ(bottom, -50); }
    }
}

TEST_F(TextGeneratorTest, TruncationDropsLinesThatDoNotFitWholly) {
    settings_.generationExtents = {300, 50};  // room for two lines of 23
    ui::TextGenerator g;
    ASSERT_TRUE(g.Populate("one\ntwo\nthree\nfour", settings_));
    EXPECT_EQ(g.lineCount(), 2);
    // The count covers source characters including line feeds, 3 + 1 + 3 + 1 = 8. The line feeds
    // draw no quads, which leaves six glyphs of four vertices.
    EXPECT_EQ(g.characterCountVisible(), 8);  // "one\ntwo\n"
    EXPECT_EQ(g.vertexCount(), 6 * 4);
    settings_.verticalOverflow = ui::VerticalWrapMode::Overflow;
    // The text is the same and only a setting differs, so this also shows that the cached layout
    // depends on the settings. All 3 + 3 + 5 + 4 = 15 letters are drawn now.
    ASSERT_TRUE(g.Populate("one\ntwo\nthree\nfour", settings_));
    EXPECT_EQ(g.lineCount(), 4);
    EXPECT_EQ(g.vertexCount(), 15 * 4);
}

TEST_F(TextGeneratorTest, TagsColourStyleAndSizeTheirGlyphsAndDrawNothingThemselves) {
    // Half alpha becomes 128 in the vertex colours: 0.5 x 255 = 127.5, rounded up.
    settings_.color = {1, 1, 1, 0.5f};
    ui::TextGenerator g;
    ASSERT_TRUE(g.Populate("a<color=#00ff00>b</color><b>c</b><i>d</i><size=40>e</size>", settings_));
    ASSERT_EQ(g.vertexCount(), 5 * 4);
    // The indices point into the source string with its tags. The opening colour tag is 15
    // characters long and fills 1 to 15, so "b" is at 16; the closing tag and the bold tag take
    // another 11, which puts "c" at 28.
    ASSERT_EQ(g.glyphCharIndices(), (std::vector<int>{0, 16, 28, 36, 50}));
    const auto& v = g.verts();
    EXPECT_EQ(v[0].color, (engine::Color32{255, 255, 255, 128}));
    // Quads follow each other four vertices at a time, so 4 starts "b", 12 starts "d" and 16
    // starts "e".
    EXPECT_EQ(v[4].color, (engine::Color32{0, 255, 0, 128})) << "the tag's colour, the text's alpha";
    // Italic shears: the top edge sits right of the bottom edge.
    EXPECT_GT(v[12].position.x, v[15].position.x);
    // The upright "a" is the counterpart to the italic "d": its upper and lower corners on the
    // same side share one x.
    EXPECT_EQ(v[0].position.x, v[3].position.x);
    // The sized glyph is taller, and its line is as tall as the size.
    EXPECT_GT(v[16].position.y - v[19].position.y, 1.6f * (v[0].position.y - v[3].position.y));
    EXPECT_GT(g.lines()[0].height, 40);
    // Tags take no room: the characters inside them carry the pen on.
    EXPECT_EQ(g.characters()[1].charWidth, 0);
    // Index 1 is the "<" of the colour tag and 16 is the "b" behind it; an equal pen position
    // means the whole tag added no advance.
    EXPECT_EQ(g.characters()[1].cursorPos.x, g.characters()[16].cursorPos.x);
}

// The glyph counts include the characters of each rejected tag, so "<b>open" gives 3 + 4 = 7. In
// the crossed case one pair of seven characters is taken as tags, and of the 15 characters 8 stay
// visible. Spaces draw nothing, so "a < b > c" gives five.
TEST_F(TextGeneratorTest, UnmatchedTagsStayInTheTextAsWritten) {
    const struct {
        const char* text;
        int glyphs;
    } cases[] = {{"<b>open", 7}, {"close</i>", 9}, {"<b>x</i>", 8}, {"<color=nonsense>x</color>", 25}, {"<size=0>x</size>", 16},
                 {"<b><i>x</b></i>", 8}, {"a < b > c", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ui::TextGenerator g;
        ASSERT_TRUE(g.Populate(c.text, settings_));
        EXPECT_EQ(g.vertexCount(), c.glyphs * 4);
    }
    // Without rich text the tags are plain characters.
    settings_.richText = false;
    ui::TextGenerator g;
    ASSERT_TRUE(g.Populate("<b>x</b>", settings_));
    EXPECT_EQ(g.vertexCount(), 8 * 4);
}

TEST_F(TextGeneratorTest, IllFormedUtf8IsDrawnAsReplacementCharactersAndLoggedOnce) {
    ui::TextGenerator g;
    // Each bad byte stands for a different case: C3 is a lead byte without its continuation, ED A0
    // 80 would encode a surrogate, and F5 cannot begin any UTF-8 sequence. The "(" after C3 must
    // survive, because it is not part of the broken sequence.
    const std::string bad = "ok\xC3(\xED\xA0\x80\xF5z";
    ASSERT_TRUE(g.Populate(bad, settings_));
    // o k U+FFFD ( U+FFFD x3 U+FFFD z
    EXPECT_EQ(g.text(), u"ok\uFFFD(\uFFFD\uFFFD\uFFFD\uFFFDz");
    EXPECT_EQ(g.vertexCount(), 9 * 4);
    EXPECT_TRUE(Logged("ill-formed UTF-8"));
    logged_.clear();
    // The added "!" makes this a new text that has to be decoded again, so the silence is not just
    // the cache answering.
    ASSERT_TRUE(g.Populate(bad + "!", settings_));
    EXPECT_FALSE(Logged("ill-formed UTF-8"));
}

TEST_F(TextGeneratorTest, SurrogatePairsCountTwoUnitsAndMissingGlyphsDrawTheMissingShape) {
    ui::TextGenerator g;
    ASSERT_TRUE(g.Populate("a\xF0\x9F\x98\x80\nb", settings_));  // a, U+1F600, line feed, b
    ASSERT_EQ(g.text().size(), 5u);
    ASSERT_EQ(g.lineCount(), 2);
    // Indices count UTF-16 units: "a" is 0, the pair is 1 and 2, the line feed is 3, and so the
    // second line starts at 4.
    EXPECT_EQ(g.lines()[1].startCharIdx, 4);
    // Five units give six entries, one more than the text has.
    EXPECT_EQ(g.characterCount(), 6);
    EXPECT_GT(g.characters()[1].charWidth, 0);
    EXPECT_EQ(g.characters()[2].charWidth, 0) << "the second unit of the pair";
    // The first unit of the pair carries the whole width, so its partner has to report the same
    // pen position and not the one behind the glyph.
    EXPECT_EQ(g.characters()[2].cursorPos.x, g.characters()[1].cursorPos.x);
    EXPECT_EQ(g.vertexCount(), 3 * 4) << "the emoji the fonts lack is drawn as the missing-glyph shape";
}

TEST_F(TextGeneratorTest, ZeroSizedRectanglesAndNoFontDoNotFail) {
    ui::TextGenerator g;
    // With truncation no line fits a box of height zero. That is an empty result and not a
    // failure, so Populate still returns true.
    settings_.generationExtents = {0, 0};
    ASSERT_TRUE(g.Populate("nothing fits", settings_));
    EXPECT_EQ(g.vertexCount(), 0);
    EXPECT_EQ(g.lineCount(), 0);
    settings_.verticalOverflow = ui::VerticalWrapMode::Overflow;
    // A line takes at least one glyph even when the width is zero; otherwise wrapping could never
    // advance through the text.
    ASSERT_TRUE(g.Populate("abc", settings_));
    EXPECT_EQ(g.lineCount(), 3) << "one glyph a line";
    settings_.resizeTextForBestFit = true;
    ASSERT_TRUE(g.Populate("abc", settings_));
    // No size fits an empty box, so the search for the best fit ends at its lower limit.
    EXPECT_EQ(g.fontSizeUsedForBestFit(), settings_.resizeTextMinSize);
    settings_.font = nullptr;
    // The call before this one left vertices behind. A failed Populate has to drop them, or the
    // old text would stay on display.
    EXPECT_FALSE(g.Populate("abc", settings_));
    EXPECT_EQ(g.vertexCount(), 0);
    EXPECT_TRUE(Logged("[Text] no font"));
    EXPECT_EQ(g.GetPreferredWidth("abc", settings_), 0);
}

TEST_F(TextGeneratorTest, ASteadyTextIsLaidOutOnceAndAgainWhenTheAtlasIsRebuilt) {
    auto font = texttest::LoadFont(texttest::DEJAVU_SANS);
    // A small atlas needs only a few more glyphs before it has to grow.
    font->ResetAtlasForTests(64, 2048);
    settings_.font = font;
    ui::TextGenerator g;
    ASSERT_TRUE(g.Populate("steady", settings_));
    ASSERT_TRUE(g.Populate("steady", settings_));
    // The second call succeeds without a new layout, so the count stays at one.
    EXPECT_EQ(g.populateCount(), 1);
    // This is a copy, because the next layout replaces the generator's vertices.
    const ui::TextVertex before = g.verts()[2];
    // Other text fills the atlas until it grows: texture coordinates must be taken again.
    const int version = font->textureVersion();
    // The loop ends only when the texture version changes. It asks for a new large character each
    // time, since one already in the atlas would take no further room.
    for (char32_t c = U'!'; font->textureVersion() == version; ++c) font->RequestCharacter(c, 60, ui::FontStyle::Normal);
    ASSERT_TRUE(g.Populate("steady", settings_));
    EXPECT_EQ(g.populateCount(), 2);
    // Only the texture coordinates may differ: the layout does not depend on where a glyph sits in
    // the atlas.
    EXPECT_EQ(g.verts()[2].position.x, before.position.x);
    EXPECT_NE(g.verts()[2].uv0.x, before.uv0.x) << "the same pixels, in a wider texture";
}

}  // namespace
