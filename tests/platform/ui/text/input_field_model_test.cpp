// The input field's editing model: caret and selection over surrogate pairs, the character limit,
// content-type validation, the on-validate hook on UTF-16 units, PCRE2 patterns, submit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/ui/input_field_model.h"

namespace {

const std::string GRIN = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

TEST(InputFieldModelTest, SurrogatePairsStayWhole) {
    ui::InputFieldModel m;
    m.Insert("a" + GRIN + "b");
    EXPECT_EQ(m.units().size(), 4u);
    EXPECT_EQ(m.caretPosition(), 4);
    m.MoveLeft(false);  // before b
    m.MoveLeft(false);  // over the pair in one step
    EXPECT_EQ(m.caretPosition(), 1);
    m.SetCaret(2);  // the middle of the pair snaps before it
    EXPECT_EQ(m.caretPosition(), 1);
    m.MoveRight(true);
    EXPECT_EQ(m.selectedText(), GRIN);
    m.MoveRight(false);
    m.Backspace();  // both halves
    EXPECT_EQ(m.text(), "ab");
    m.SetCaret(1);
    m.Insert(GRIN);
    m.SetCaret(1);
    m.DeleteForward();
    EXPECT_EQ(m.text(), "ab");
}

TEST(InputFieldModelTest, TheLimitCountsUnitsAndNeverTakesHalfAPair) {
    ui::InputFieldModel m;
    m.SetCharacterLimit(4);
    EXPECT_EQ(m.Insert("abc" + GRIN), 3) << "one unit left: the pair does not go in";
    EXPECT_EQ(m.text(), "abc");
    m.Backspace();
    EXPECT_EQ(m.Insert(GRIN + "z"), 2);
    EXPECT_EQ(m.text(), "ab" + GRIN);
    m.SetText("xyz" + GRIN);
    EXPECT_EQ(m.text(), "xyz");
    m.SetCharacterLimit(2);
    EXPECT_EQ(m.text(), "xy");
}

TEST(InputFieldModelTest, ContentTypesValidateWhatIsTyped) {
    struct Case {
        ui::InputContentType type;
        const char* typed;
        const char* kept;
    } cases[] = {
        {ui::InputContentType::IntegerNumber, "-12-3a4", "-1234"},
        {ui::InputContentType::DecimalNumber, "3.1.4,1", "3.141"},
        {ui::InputContentType::Alphanumeric, "ab-C_9 é", "abC9"},
        {ui::InputContentType::Name, " john  o'neil", "John O'neil"},
        {ui::InputContentType::EmailAddress, "a..b@c@d.e f", "a.b@cd.ef"},
        {ui::InputContentType::Pin, "12ab34", "1234"},
        {ui::InputContentType::Standard, "any\xF0\x9F\x98\x80 text", "any\xF0\x9F\x98\x80 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ui::ToString(c.type));
        ui::InputFieldModel m;
        m.SetContentType(c.type);
        m.Insert(c.typed);
        EXPECT_EQ(m.text(), c.kept);
    }
    ui::InputFieldModel pin;
    pin.SetContentType(ui::InputContentType::Password);
    pin.Insert("s" + GRIN + "c");
    EXPECT_EQ(pin.displayText(), "***") << "one asterisk per character";
    pin.SelectAll();
    EXPECT_EQ(pin.selectedText(), "");
    EXPECT_EQ(pin.Cut(), "");
}

TEST(InputFieldModelTest, TheValidateHookSeesUnitsAndCanJudgeAPair) {
    ui::InputFieldModel m;
    std::vector<int> indices;
    m.onValidateInput = [&](std::u16string_view text, int at, char16_t c) -> char16_t {
        indices.push_back(at);
        // Refuse the emoji: its low half comes right after its high half.
        if (c >= 0xDC00 && c <= 0xDFFF && at > 0 && text[static_cast<std::size_t>(at - 1)] == 0xD83D) return 0;
        return c == u'x' ? u'X' : c;
    };
    m.Insert("x" + GRIN + "y");
    EXPECT_EQ(m.text(), "Xy") << "the pair went out whole, the hook's replacement went in";
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 1}));
    // A hook that turns half a pair into something else refuses the pair.
    m.onValidateInput = [](std::u16string_view, int, char16_t c) -> char16_t { return c >= 0xD800 && c <= 0xDBFF ? u'?' : c; };
    m.Insert(GRIN);
    EXPECT_EQ(m.text(), "Xy");
}

TEST(InputFieldModelTest, PatternsOverUtf16AcceptPrefixesOfAMatch) {
    ui::InputFieldModel m;
    m.SetContentType(ui::InputContentType::Custom);
    m.SetCharacterValidation(ui::InputCharacterValidation::Regex);
    ASSERT_TRUE(m.SetValidationPattern("[A-Z]{2}[0-9]{0,3}"));
    m.Insert("ab");
    EXPECT_EQ(m.text(), "");
    m.Insert("AB12345");
    EXPECT_EQ(m.text(), "AB123");
    // Characters beyond the basic plane match as one character.
    ui::InputFieldModel e;
    e.SetCharacterValidation(ui::InputCharacterValidation::Regex);
    ASSERT_TRUE(e.SetValidationPattern("^\\p{So}?x$"));
    e.Insert(GRIN + GRIN + "x");
    EXPECT_EQ(e.text(), GRIN + "x");
    // A broken pattern is logged and accepts nothing.
    std::vector<std::string> errors;
    engine::Log::SetSink([&](engine::LogType t, std::string_view line) {
        if (t == engine::LogType::Error) errors.emplace_back(line);
    });
    EXPECT_FALSE(e.SetValidationPattern("(unclosed"));
    engine::Log::ResetForTests();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("[InputField] validation pattern does not compile"), std::string::npos);
    e.SetText("");
    EXPECT_EQ(e.Insert("x"), 0);
}

TEST(InputFieldModelTest, LineTypesDecideWhatALineFeedDoes) {
    ui::InputFieldModel single;
    std::string submitted;
    int changes = 0;
    single.onSubmit = [&](const std::string& t) { submitted = t; };
    single.onValueChanged = [&](const std::string&) { ++changes; };
    single.Insert("one");
    single.Insert("\n");
    EXPECT_EQ(submitted, "one");
    single.Insert("a\nb");  // pasted: the break is dropped
    EXPECT_EQ(single.text(), "oneab");
    EXPECT_EQ(changes, 2);
    ui::InputFieldModel multi;
    multi.SetLineType(ui::InputLineType::MultiLineNewline);
    multi.Insert("a\nb");
    multi.Insert("\n");
    EXPECT_EQ(multi.text(), "a\nb\n");
    // Typing over a selection replaces it; bad UTF-8 becomes U+FFFD.
    multi.SelectAll();
    multi.Insert("\xFFz");
    EXPECT_EQ(multi.text(), "\xEF\xBF\xBDz");
}

}  // namespace
