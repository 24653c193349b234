// Composite formatting in the invariant culture, checked against the texts the game's tables
// were written for (expected values as the .NET runtime formats them).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "boot/text_format.h"

namespace {

struct Case {
    const char* format;
    // The C++ type of an argument matters as well as its value: -1 as an int gives eight hex
    // digits under X, as a long long sixteen. Likewise 0.1f must print as "0.1", not with the
    // extra digits it shows once widened to double.
    std::vector<FormatArg> args;
    const char* expected;
};

// Returns whatever text was produced, even on failure, so a caller must look at ok before trusting
// the result.
std::string FormatWith(const char* format, const std::vector<FormatArg>& args, bool* ok = nullptr, std::string* error = nullptr) {
    std::string out;
    const bool done = TextFormat::Format(format, std::span<const FormatArg>(args), out, error);
    if (ok) *ok = done;
    return out;
}

TEST(TextFormatTest, FormatsLikeTheTables) {
    // Halves round away from zero, not to even: 2.5 under F0 gives 3, and 0.125 under P0 becomes
    // 12.5 and then 13. In custom patterns a comma between digit places groups thousands, while
    // one after the last place divides by 1000, so 1234567 becomes 1234.567 and prints as 1,235K.
    // Semicolons separate the patterns for positive, negative and zero values; the negative one
    // gets no automatic sign, hence (1.5). The currency literal is split in two because a hex
    // escape would otherwise swallow the digit 3.
    const std::vector<Case> cases = {
        {"{0}", {5}, "5"},
        {"step {0} of {1}", {2, 3}, "step 2 of 3"},
        {"{0:P0}", {0.5}, "50 %"},
        {"{0:P0}", {0.0f}, "0 %"},
        {"{0:P0}", {1.0f}, "100 %"},
        {"{0:P0}", {0.125}, "13 %"},
        {"{0:P1}", {0.1234}, "12.3 %"},
        {"{0:P0}", {-0.5}, "-50 %"},
        {"{0:F1}", {1.25}, "1.3"},
        {"{0:F2}", {0.125}, "0.13"},
        {"{0:F2}", {0.005}, "0.01"},
        {"{0:F0}", {2.5}, "3"},
        {"{0:F1}", {1.5}, "1.5"},
        {"{0:F}", {2}, "2.00"},
        {"{0:F1}{2} / {1:F1}{2}", {1.5, 3.0, "MB"}, "1.5MB / 3.0MB"},
        {"{0:N2}", {1234567.891}, "1,234,567.89"},
        {"{0:N0}", {-1234}, "-1,234"},
        {"{0:N1}", {999.96}, "1,000.0"},
        {"{0:D5}", {42}, "00042"},
        {"{0:D}", {-7}, "-7"},
        {"{0:X}", {255}, "FF"},
        {"{0:x4}", {255}, "00ff"},
        {"{0:X}", {-1}, "FFFFFFFF"},
        {"{0:X}", {-1LL}, "FFFFFFFFFFFFFFFF"},
        {"{0:E2}", {12345.678}, "1.23E+004"},
        {"{0:e}", {0.0}, "0.000000e+000"},
        {"{0:G3}", {12345.678}, "1.23E+04"},
        {"{0:G3}", {1.5}, "1.5"},
        {"{0:G}", {0.1}, "0.1"},
        {"{0:C}", {3.5}, "\xC2\xA4" "3.50"},
        {"{0}", {1e15}, "1E+15"},
        {"{0}", {123456789012345.0}, "123456789012345"},
        {"{0}", {0.0001}, "0.0001"},
        {"{0}", {0.00001}, "1E-05"},
        {"{0}", {1.5}, "1.5"},
        {"{0}", {3.0}, "3"},
        {"{0}", {-2.5}, "-2.5"},
        {"{0}", {0.1f}, "0.1"},
        {"{0}", {0.1}, "0.1"},
        {"{0:R}", {0.3}, "0.3"},
        {"{0:0.0}", {1.25}, "1.3"},
        {"{0:0.00}", {2.0}, "2.00"},
        {"{0:#.##}", {2.0}, "2"},
        {"{0:#.##}", {2.456}, "2.46"},
        {"{0:#,##0}", {1234567}, "1,234,567"},
        {"{0:#,##0.0}", {-1234.56}, "-1,234.6"},
        {"{0:00}", {5}, "05"},
        {"{0:0#}", {5}, "05"},
        {"{0:0%}", {0.25}, "25%"},
        {"{0:#}", {0}, ""},
        {"{0:0}", {0.4}, "0"},
        {"{0:'$'0.00}", {3.5}, "$3.50"},
        {"{0:0\\#}", {7}, "7#"},
        {"{0:0.0;(0.0)}", {-1.5}, "(1.5)"},
        {"{0:0.0;(0.0)}", {1.5}, "1.5"},
        {"{0:0;-0;zero}", {0}, "zero"},
        {"{0:#,##0,K}", {1234567}, "1,235K"},
        {"[{0,5}]", {42}, "[   42]"},
        {"[{0,-5}]", {"ab"}, "[ab   ]"},
        {"[{0,3:F1}]", {1.25}, "[1.3]"},
        {"{{{0}}}", {7}, "{7}"},
        {"{0} {1} [{2}]", {"a", true, FormatArg()}, "a True []"},
        {"{0:F2}", {"text"}, "text"},
        {"{0:F2}", {std::numeric_limits<double>::quiet_NaN()}, "NaN"},
        {"{0}", {std::numeric_limits<double>::infinity()}, "Infinity"},
        {"{0:P0}", {-std::numeric_limits<double>::infinity()}, "-Infinity"},
        {"{0}", {std::numeric_limits<long long>::min()}, "-9223372036854775808"},
        {"no items", {1}, "no items"},
        {"{0} files", {std::size_t{3}}, "3 files"},
        {"{0:N0}", {4000000000u}, "4,000,000,000"},
    };
    for (const Case& c : cases) {
        // Starts at the wrong value, as it does in the refusal test below, so a result that was
        // never reported fails the check.
        bool ok = false;
        std::string error;
        EXPECT_EQ(FormatWith(c.format, c.args, &ok, &error), c.expected) << c.format;
        EXPECT_TRUE(ok) << c.format << ": " << error;
    }
}

TEST(TextFormatTest, RefusesMalformedFormatsAndMissingArguments) {
    // The second text is a fragment looked for in the error message, which tells a missing
    // argument from bad syntax and from a specifier that does not fit the type.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"{1}", "Index"},
        {"{0} and {3}", "Index"},
        {"{0", "correct format"},
        {"}", "correct format"},
        {"{x}", "correct format"},
        {"{0,}", "correct format"},
        {"{0:a{b}", "correct format"},
        {"{}", "correct format"},
        {"{0:D}", "specifier"},  // a fraction has no decimal form
        {"{0:X}", "specifier"},
    };
    for (const auto& [format, why] : cases) {
        bool ok = true;
        std::string error;
        // The single argument 1.5 makes index 0 the last valid one, and as a fraction it is what D
        // and X refuse.
        FormatWith(format, {1.5}, &ok, &error);
        EXPECT_FALSE(ok) << format;
        EXPECT_NE(error.find(why), std::string::npos) << format << ": " << error;
    }
}

TEST(TextFormatTest, LowerCasesAndTrimsByInvariantRules) {
    EXPECT_EQ(TextFormat::ToLowerInvariant("Init_Download"), "init_download");
    // The letters gain 0x20 in their second byte, 80 to A0 for the first. The multiplication sign
    // lies in the same range but is no letter, so it must stay; adding 0x20 would turn it into a
    // division sign.
    EXPECT_EQ(TextFormat::ToLowerInvariant("\xC3\x80\xC3\x89\xC3\x8E\xC3\x97"), "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\x97");  // ÀÉÎ×
    EXPECT_EQ(TextFormat::ToLowerInvariant("\xCE\x91\xCE\x92\xCE\x93"), "\xCE\xB1\xCE\xB2\xCE\xB3");                  // ΑΒΓ
    // The second letter changes its lead byte too, D0 81 to D1 91, so adjusting the last byte
    // alone is not enough.
    EXPECT_EQ(TextFormat::ToLowerInvariant("\xD0\x9F\xD0\x81"), "\xD0\xBF\xD1\x91");                                  // ПЁ
    // Again a pair crosses blocks: C5 B8 becomes C3 BF.
    EXPECT_EQ(TextFormat::ToLowerInvariant("\xC5\x81\xC5\xB8"), "\xC5\x82\xC3\xBF");                                  // ŁŸ
    EXPECT_EQ(TextFormat::ToLowerInvariant("文案KEY"), "文案key");
    // The literal is split because B is a hex digit and would join the escape before it.
    EXPECT_EQ(TextFormat::ToLowerInvariant(std::string("A\xFF" "B\xC3", 4)), std::string("a\xFF" "b\xC3", 4));  // bad bytes kept
    // The letter after the cut sequence is still lower-cased, so it must not be consumed as the
    // missing third byte.
    EXPECT_EQ(TextFormat::ToLowerInvariant("\xE4\xB8" "A"), "\xE4\xB8" "a");  // every byte of a cut sequence kept

    EXPECT_EQ(TextFormat::Trim(" \t key \r\n"), "key");
    // White space is matched as whole characters, C2 A0 and E3 80 80, and the inner space stays.
    EXPECT_EQ(TextFormat::Trim("\xC2\xA0" "a b" "\xE3\x80\x80"), "a b");  // no-break space, ideographic space
    EXPECT_EQ(TextFormat::Trim("   "), "");
    EXPECT_EQ(TextFormat::Trim("x\xC2"), "x\xC2");  // a cut sequence is not white space
    // The plain space is removed, but the two bytes before it remain, as they do not form a full
    // character.
    EXPECT_EQ(TextFormat::Trim("\xE3\x80 "), "\xE3\x80");  // nor is a cut ideographic space before a space
    EXPECT_EQ(TextFormat::Trim(""), "");
}

}  // namespace
