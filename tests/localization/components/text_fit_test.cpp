// TextFit: the line repair as a function (explicit and automatic breaks, line starts that do not
// fit the text) and the element on a canvas with the CJK font (an automatic wrap before an
// opening mark, an explicit line feed before a comma, a one-glyph box that ends).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localization/text_fit.h"
#include "localization/text_fit_breaks.h"
#include "platform/engine/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/text_generator_utf16.h"
#include "platform/ui/ui_fixture.h"
#include "platform/ui/text/text_fixture.h"

namespace {

// The starts are indices of UTF-16 units, not of UTF-8 bytes, so the text is converted before the
// repair and back after it. Both are local copies, so a case's own data stays as written.
std::string Repaired(const std::string& text, std::vector<int> starts, bool* changed = nullptr) {
    std::u16string units = ui::Utf8ToUtf16(text);
    const bool c = textfit::RepairFirstLine(units, starts);
    if (changed) *changed = c;
    return ui::Utf16ToUtf8(units);
}

TEST(TextFitBreaks, ThePatternsMarksAndNothingElse) {
    for (char16_t c : std::u16string(u"…！？，。《》）()：“‘、；+-·#￥”【】—<>")) EXPECT_TRUE(textfit::IsPunctuation(c)) << int(c);
    // The opening full-width bracket is not a mark although the closing one is, and neither are
    // the bar, the backslash, the space and the line feed.
    for (char16_t c : std::u16string(u"a你\n （|\\")) EXPECT_FALSE(textfit::IsPunctuation(c)) << int(c);
}

TEST(TextFitBreaks, OnePassRepairsTheFirstOffendingLine) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<int> starts;
        std::string expected;
        bool changed;
    };
    // The first case traced: the second line starts at index 4, the comma, so the break goes in at
    // index 3, before 界. In the run of marks, index 5 and index 4 are both marks, so the search
    // walks back to 界 at 3. In the surrogate case the character before the comma fills units 2 and
    // 3, so the break goes in at 2. Where the character before is the text's first, or already
    // follows a line feed, a break would only make an empty line, and the text stays.
    const std::vector<Case> cases = {
        {"automatic wrap: the character before moves down", "你好世界，再见", {0, 4}, "你好世\n界，再见", true},
        {"a run of marks moves with the character before it", "你好世界。”再见", {0, 5}, "你好世\n界。”再见", true},
        {"explicit line feed: dropped, and the break moves before the character", "你好世界\n，再见", {0, 5}, "你好世\n界，再见", true},
        {"explicit line feed after marks", "你好世界。\n，再见", {0, 6}, "你好世\n界。，再见", true},
        {"only the first offending line per pass", "你好，世界，再见", {0, 2, 5}, "你\n好，世界，再见", true},
        {"a mark at index 1 is left", "你，好", {0, 1}, "你，好", false},
        {"no break when the character before follows a line feed", "你\n好，吗", {0, 2, 3}, "你\n好，吗", false},
        {"a line of marks only after the first character", "你，，，好", {0, 2}, "你，，，好", false},
        {"one line", "你好，", {0}, "你好，", false},
        {"no lines", "你好，", {}, "你好，", false},
        {"starts past the end are of another text", "你好", {0, 7}, "你好", false},
        {"starts going back are of another text", "你好世界，", {0, 4, 2}, "你好世界，", false},
        {"English without marks untouched", "Hello world again", {0, 6, 12}, "Hello world again", false},
        {"a surrogate pair is never split", "ab\xF0\xA0\x80\x80，c", {0, 4}, "ab\n\xF0\xA0\x80\x80，c", true},
    };
    for (const Case& c : cases) {
        bool changed = false;
        EXPECT_EQ(Repaired(c.text, c.starts, &changed), c.expected) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
    }
}

class TextFitTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TEXTTEST_REQUIRE_FONT(texttest::NOTO_SANS_CJK);
        canvas_ = MakeCanvas();
    }
    TextFit* Make(const std::string& text, engine::Vector2 size) {
        auto* t = MakeRect("TextFit", &canvas_->sceneObject(), size)->AddComponent<TextFit>();
        t->SetFont(texttest::Cjk());
        t->SetFontSize(20);
        t->SetText(text);
        return t;
    }
    // Frames until the passes are done (each waits 0.02 s).
    void Settle() { Frames(60, 1.0f / 30.0f); }
    // A line runs from its start index to the next line's start, or to the end of the text, so an
    // explicit line feed stays at the end of the line it closes. The generator must have laid out
    // the current text: indices from a longer one could lie past the end, where substr throws.
    static std::vector<std::u16string> Lines(const TextFit& t) {
        const std::u16string units = ui::Utf8ToUtf16(t.text());
        const auto& lines = t.cachedTextGenerator().lines();
        std::vector<std::u16string> out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::size_t b = static_cast<std::size_t>(lines[i].startCharIdx);
            const std::size_t e = i + 1 < lines.size() ? static_cast<std::size_t>(lines[i + 1].startCharIdx) : units.size();
            out.push_back(units.substr(b, e - b));
        }
        return out;
    }
    static bool NoLineStartsWithAMark(const TextFit& t) {
        const std::vector<std::u16string> lines = Lines(t);
        // Starts at the second line: a mark that opens the whole text has no character before it
        // to bring along.
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (!lines[i].empty() && textfit::IsPunctuation(lines[i][0])) return false;
        return true;
    }
    ui::Canvas* canvas_ = nullptr;
};

TEST_F(TextFitTest, AnAutomaticWrapBeforeAnOpeningMarkTakesTheCharacterAlong) {
    // Five glyphs of 20 px fit a 105 px line: the sixth, "《", would start the second line.
    TextFit* t = Make("我们一起读《书》吧", {105, 200});
    // Lays the text out without running frames, so that the wrap is seen before any repair.
    ui::CanvasUpdateRegistry::PerformUpdate();
    ASSERT_GE(Lines(*t).size(), 2u);
    ASSERT_EQ(Lines(*t)[1][0], u'《') << "the layout this case relies on";
    Settle();
    // 读 joins 《 on the second line, whose five glyphs take 100 px and fit again, so no second pass
    // is needed.
    EXPECT_EQ(t->text(), "我们一起\n读《书》吧");
    EXPECT_TRUE(NoLineStartsWithAMark(*t));
    EXPECT_EQ(t->passCount(), 1);
}

TEST_F(TextFitTest, AnExplicitLineFeedBeforeACommaIsMoved) {
    // At 400 px the text does not wrap by itself, so the line feed is the only break.
    TextFit* t = Make("我们一起\n，读书", {400, 200});
    Settle();
    EXPECT_EQ(t->text(), "我们一\n起，读书");
    EXPECT_TRUE(NoLineStartsWithAMark(*t));
}

TEST_F(TextFitTest, EnglishIsUntouchedAndAOneGlyphBoxEnds) {
    TextFit* english = Make("Read the book - then rest", {90, 200});
    // A 12 px box is narrower than one 20 px glyph, so each glyph gets its own line. The first
    // pass breaks before 好; after that the comma's line is still the first offender, but 好 already
    // follows a line feed, so the repairs end there.
    TextFit* narrow = Make("你好，吗《书》。", {12, 400});
    narrow->SetHorizontalOverflow(ui::HorizontalWrapMode::Wrap);
    narrow->SetVerticalOverflow(ui::VerticalWrapMode::Overflow);
    Settle();
    EXPECT_EQ(english->text(), "Read the book - then rest");
    EXPECT_EQ(narrow->text(), "你\n好，吗《书》。") << "one repair, then the next offending line cannot take one";
    const std::string settled = narrow->text();
    // An unchanged count after more frames shows that the element has come to rest, rather than
    // repairing back and forth to the same text.
    const int passes = narrow->passCount();
    Settle();
    EXPECT_EQ(narrow->text(), settled) << "no pass changes it any more";
    EXPECT_EQ(narrow->passCount(), passes);
    narrow->SetText("你好，吗");
    Settle();
    EXPECT_LE(narrow->passCount(), TextFit::kMaxPasses) << "a new text starts a new count";
}

TEST_F(TextFitTest, PassesAreBoundedPerText) {
    std::string text;
    // Each repeat puts a comma right after a line feed, and a pass repairs one line, so this text
    // needs eight passes more than the limit allows.
    for (int i = 0; i < TextFit::kMaxPasses + 8; ++i) text += "我们\n，";
    TextFit* t = Make(text, {400, 4000});
    t->SetVerticalOverflow(ui::VerticalWrapMode::Overflow);
    // With the limit at 32 this is 96 frames, or 3.2 s, ample for 32 passes that wait 0.02 s each.
    Frames(3 * TextFit::kMaxPasses, 1.0f / 30.0f);
    EXPECT_EQ(t->passCount(), TextFit::kMaxPasses);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "TextFit stops after 32 repairs of one text"));
    // The element's own repairs change the text too, but only a text set from outside may restart
    // the count; otherwise the limit would never be reached.
    t->SetText("我们\n，");
    Settle();
    EXPECT_EQ(t->text(), "我\n们，");
    EXPECT_EQ(t->passCount(), 1) << "a text set from outside starts the count again";
}

}  // namespace
