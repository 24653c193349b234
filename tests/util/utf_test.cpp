// The shared UTF-8/UTF-16 code: which byte sequences are well-formed, how far one error reaches
// under each policy, surrogate pairs and lone surrogates, and round trips of every scalar value.
#include "util/utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using utf::Utf8Errors;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Writes each byte as two hex digits and a space, so C3 A9 becomes "c3 a9 " and a failure message
// stays readable for malformed text. The loop variable is unsigned because a negative char would
// index outside the digit table.
std::string Hex(std::string_view s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
        out.push_back(' ');
    }
    return out;
}

// One input and what sanitizing it gives under each policy.
struct SanitizeCase {
    const char* what;
    std::string bytes;
    // PerByte gives one U+FFFD for each bad byte. MaximalSubpart gives one for the longest start
    // of a valid sequence: F0 9F 98 cut by the end becomes three replacements here and one in the
    // next field.
    std::string perByte;
    std::string maximalSubpart;
};

TEST(UtfTest, SanitizingReplacesErrorsByPolicy) {
    // The length is passed because the text starts with a NUL byte, at which a plain C string
    // would end. The 20 bytes are the lowest and highest form of each length: 2 × (1 + 2 + 3 + 4).
    const std::string edges("\x00\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", 20);
    // Some literals are split in two, as in "a\x80" "b", because a hex escape takes in every hex
    // digit that follows and would swallow the b. The policies differ only where a sequence starts
    // correctly and is then cut. Where the second byte already breaks the lead's range, as in E0
    // 80 AF, both give one replacement for each byte.
    const SanitizeCase cases[] = {
        {"empty", "", "", ""},
        {"ASCII", "plain text", "plain text", "plain text"},
        {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
         "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"U+FFFD itself", R, R, R},
        {"lowest and highest of each length", edges, edges, edges},
        {"lone continuation byte", "a\x80" "b", "a" + R + "b", "a" + R + "b"},
        {"bytes that never lead", "\xC0\xC1\xF5\xFF", R + R + R + R, R + R + R + R},
        {"overlong '/' in two bytes", "\xC0\xAF", R + R, R + R},
        {"overlong in three bytes", "\xE0\x80\xAF", R + R + R, R + R + R},
        {"overlong in four bytes", "\xF0\x80\x80\xAF", R + R + R + R, R + R + R + R},
        {"encoded high surrogate", "\xED\xA0\x80", R + R + R, R + R + R},
        {"encoded low surrogate", "\xED\xBF\xBF", R + R + R, R + R + R},
        {"just below the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R, R + R + R + R},
        {"two-byte lead at the end", "x\xC3", "x" + R, "x" + R},
        {"three-byte sequence cut by the end", "\xE4\xB8", R + R, R},
        {"four-byte sequence cut by the end", "\xF0\x9F\x98", R + R + R, R},
        {"three-byte sequence cut by ASCII", "\xE4\xB8x", R + R + "x", R + "x"},
        {"four-byte sequence cut by a new lead", "\xF0\x9F\xC3\xA9", R + R + "\xC3\xA9", R + "\xC3\xA9"},
        {"second byte out of the lead's range", "\xE0\x9F\x80", R + R + R, R + R + R},
        {"third byte not a continuation", "\xE4\xB8\xC3\xA9", R + R + "\xC3\xA9", R + "\xC3\xA9"},
        {"a lead byte where the last continuation belongs", "\xF4\x8F\xBF\xF4\x8F\xBF\xBF",
         R + R + R + "\xF4\x8F\xBF\xBF", R + "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        // The output starts with some text, to show that the function appends and leaves what is
        // already there.
        std::string perByte = "keep:";
        utf::AppendSanitizedUtf8(perByte, c.bytes, Utf8Errors::PerByte);
        EXPECT_EQ(Hex(perByte), Hex("keep:" + c.perByte)) << c.what;
        std::string subpart = "keep:";
        utf::AppendSanitizedUtf8(subpart, c.bytes, Utf8Errors::MaximalSubpart);
        EXPECT_EQ(Hex(subpart), Hex("keep:" + c.maximalSubpart)) << c.what;
    }
}

// A single decoding step at the start of the input.
struct StepCase {
    std::string bytes;
    Utf8Errors errors;
    char32_t codePoint;
    // The number of bytes the step consumes, also for an error: that is how far a caller moves on.
    std::size_t length;
    // Needed because the code point alone is ambiguous: a real U+FFFD in the input and an error
    // both report 0xFFFD.
    bool valid;
};

TEST(UtfTest, DecodeStepReportsCodePointLengthAndValidity) {
    // The same bytes F0 9F 98 followed by x appear under both policies: the step consumes 1 byte
    // under PerByte and 3 under MaximalSubpart, and the x is left for the next step in both.
    const StepCase cases[] = {
        {"A", Utf8Errors::PerByte, U'A', 1, true},
        {"\xC3\xA9", Utf8Errors::MaximalSubpart, 0xE9, 2, true},
        {"\xE2\x82\xAC", Utf8Errors::PerByte, 0x20AC, 3, true},
        {"\xF0\x9F\x98\x80", Utf8Errors::MaximalSubpart, 0x1F600, 4, true},
        {"\xF4\x8F\xBF\xBF", Utf8Errors::PerByte, 0x10FFFF, 4, true},
        {"\xEF\xBF\xBD", Utf8Errors::PerByte, 0xFFFD, 3, true},  // a real U+FFFD is valid
        {"\xFF", Utf8Errors::MaximalSubpart, 0xFFFD, 1, false},
        {"\xF0\x9F\x98" "x", Utf8Errors::PerByte, 0xFFFD, 1, false},
        {"\xF0\x9F\x98" "x", Utf8Errors::MaximalSubpart, 0xFFFD, 3, false},
        {"\xF0\x9F", Utf8Errors::MaximalSubpart, 0xFFFD, 2, false},
        {"\xED\xA0\x80", Utf8Errors::MaximalSubpart, 0xFFFD, 1, false},  // A0 is outside ED's range
        {"\xF4\x90\x80\x80", Utf8Errors::MaximalSubpart, 0xFFFD, 1, false},
    };
    for (const auto& c : cases) {
        const utf::Decoded d = utf::DecodeUtf8(c.bytes, 0, c.errors);
        EXPECT_EQ(d.codePoint, c.codePoint) << Hex(c.bytes) << utf::ToString(c.errors);
        EXPECT_EQ(d.length, c.length) << Hex(c.bytes) << utf::ToString(c.errors);
        EXPECT_EQ(d.valid, c.valid) << Hex(c.bytes) << utf::ToString(c.errors);
    }
    // Past the end there is nothing to decode (and nothing is read).
    const utf::Decoded end = utf::DecodeUtf8("ab", 2, Utf8Errors::PerByte);
    EXPECT_FALSE(end.valid);
    // A length of 0 means that a loop advancing by it would stand still here, so such a loop has
    // to test for the end itself.
    EXPECT_EQ(end.length, 0u);
    // A step in the middle of a text reads from there on.
    const utf::Decoded mid = utf::DecodeUtf8("a\xC3\xA9", 1, Utf8Errors::PerByte);
    EXPECT_EQ(mid.codePoint, 0xE9u);
    EXPECT_EQ(mid.length, 2u);
}

// Only the well-formed sequences decode: every 2-byte input, and every 3- and 4-byte input with
// the bytes that decide validity (leads and continuation-range edges), against the rule written
// out by code point value.
TEST(UtfTest, ExactlyTheShortestFormsOfScalarValuesAreValid) {
    // The values sit on both sides of each limit for a second byte: 7F/80, 8F/90, 9F/A0 and BF/C0.
    // The loop below adds every byte from C0 up, valid leads or not.
    std::vector<unsigned char> interesting = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0};
    for (int b = 0xC0; b <= 0xFF; ++b) interesting.push_back(static_cast<unsigned char>(b));
    // The expected answer is computed arithmetically from the decoded number, not from byte
    // ranges. The input must not be empty, since the first byte is read at once. A fatal assertion
    // leaves only this lambda, so the loops go on with the next input.
    auto check = [](const std::string& s) {
        // Reference: the sequence structure, then the shortest form of a scalar value.
        const auto u = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
        // The lead byte's top bits give the sequence length; 0 marks a byte that cannot lead,
        // which is a continuation byte or F8 and above.
        std::size_t n = u(0) < 0x80 ? 1 : (u(0) & 0xE0) == 0xC0 ? 2 : (u(0) & 0xF0) == 0xE0 ? 3 : (u(0) & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = n != 0 && n <= s.size();
        // Keeps the payload bits of the lead. For n == 0 the value means nothing, but valid is
        // already false then.
        char32_t cp = n == 1 ? u(0) : n == 2 ? (u(0) & 0x1F) : n == 3 ? (u(0) & 0x0F) : (u(0) & 0x07);
        // Testing valid first keeps the index inside the text: it is true only if all n bytes are
        // present.
        for (std::size_t k = 1; valid && k < n; ++k) {
            valid = (u(k) & 0xC0) == 0x80;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (u(k) & 0x3F);
        }
        // Indexed by sequence length: the smallest value that really needs that many bytes. C0 AF
        // decodes to 0x2F, below 0x80, so it is overlong and invalid.
        const char32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
        // The surrogate range is excluded too: ED A0 80 is well structured but decodes to 0xD800.
        valid = valid && cp >= min[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        for (Utf8Errors errors : {Utf8Errors::PerByte, Utf8Errors::MaximalSubpart}) {
            const utf::Decoded d = utf::DecodeUtf8(s, 0, errors);
            ASSERT_EQ(d.valid, valid) << Hex(s);
            if (valid) {
                ASSERT_EQ(d.codePoint, cp) << Hex(s);
                // Compared with n, not with the size of the input, since bytes after the first
                // sequence must be left alone.
                ASSERT_EQ(d.length, n) << Hex(s);
            } else {
                ASSERT_EQ(d.codePoint, utf::REPLACEMENT) << Hex(s);
                // An error has to consume at least one byte, otherwise a decoding loop would never
                // get past it.
                ASSERT_GE(d.length, 1u) << Hex(s);
                // Under PerByte the two limits together demand exactly 1. Under MaximalSubpart
                // this only rules out running past the input; the exact lengths are checked in the
                // tables above.
                ASSERT_LE(d.length, errors == Utf8Errors::PerByte ? 1u : s.size()) << Hex(s);
            }
        }
    };
    for (int a = 0; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
        // One- and two-byte inputs are few enough (256 and 65,536) to try them all.
        for (int b = 0; b < 256; ++b) check(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
    // Trying every input would take 2^24 and 2^32 cases, so the longer ones use the 74 selected
    // bytes. That makes 405,224 three-byte inputs, each also extended by four different last
    // bytes.
    for (unsigned char a : interesting)
        for (unsigned char b : interesting)
            for (unsigned char c : interesting) {
                check(std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
                // For the last byte only being a continuation matters, so the two ends of that
                // range and a value on each side of it are enough.
                for (unsigned char d : {0x00, 0x80, 0xBF, 0xC0})
                    check(std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
            }
}

// A sequence cut by the end of a view is cut, even when the bytes after the view would complete it.
TEST(UtfTest, DecodingReadsNothingPastTheView) {
    const std::string full = "\xE4\xB8\xAD\xF0\x9F\x98\x80";  // 中😀
    // Each view is followed in the same string by the bytes it lacks: E4 B8 by AD, and F0 9F 98 by
    // 80. A decoder that read on would find a complete character and report it as valid.
    const std::string_view cut[] = {std::string_view(full).substr(0, 2), std::string_view(full).substr(3, 3),
                                    std::string_view(full).substr(0, 1)};
    for (std::string_view v : cut) {
        for (Utf8Errors errors : {Utf8Errors::PerByte, Utf8Errors::MaximalSubpart}) {
            const utf::Decoded d = utf::DecodeUtf8(v, 0, errors);
            EXPECT_FALSE(d.valid) << Hex(v) << utf::ToString(errors);
            EXPECT_LE(d.length, v.size()) << Hex(v) << utf::ToString(errors);
        }
    }
    const std::u16string pair = {0xD83D, 0xDE00};
    // The low surrogate exists in the string but lies outside the view, so the high one counts as
    // alone.
    EXPECT_FALSE(utf::DecodeUtf16(std::u16string_view(pair).substr(0, 1), 0).valid);
    // An exactly sized heap buffer, so that the sanitizer sees any read past it.
    const auto heap = std::make_unique<char[]>(2);
    heap[0] = '\xF0';
    heap[1] = '\x9F';
    std::string out;
    utf::AppendSanitizedUtf8(out, std::string_view(heap.get(), 2), Utf8Errors::MaximalSubpart);
    // F0 9F is the correct start of a four-byte sequence, so under this policy both bytes together
    // become one replacement.
    EXPECT_EQ(out, R);
}

TEST(UtfTest, EncodesEveryScalarValueAndDecodesItBack) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not scalar values and have no valid encoding, so the loop jumps from
        // 0xD7FF straight to 0xE000.
        if (cp == 0xD800) cp = 0xE000;
        std::string s;
        utf::AppendUtf8(s, cp);
        // The first values that need one more byte are 0x80, 0x800 and 0x10000.
        const std::size_t expected = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        ASSERT_EQ(s.size(), expected) << std::hex << static_cast<std::uint32_t>(cp);
        const utf::Decoded d = utf::DecodeUtf8(s, 0, Utf8Errors::MaximalSubpart);
        // The length is checked as well, so a decoder that gave the right code point but stopped
        // early would fail.
        ASSERT_TRUE(d.valid && d.codePoint == cp && d.length == s.size()) << std::hex << static_cast<std::uint32_t>(cp);

        const utf::Utf16Units u = utf::EncodeUtf16(cp);
        // Code points from 0x10000 up do not fit in one unit and take a surrogate pair.
        ASSERT_EQ(u.count, cp < 0x10000 ? 1u : 2u) << std::hex << static_cast<std::uint32_t>(cp);
        // The count limits the view to the units that were produced, so a one-unit result is
        // decoded without its unused second slot.
        const utf::Decoded back = utf::DecodeUtf16(std::u16string_view(u.unit, u.count), 0);
        ASSERT_TRUE(back.valid && back.codePoint == cp && back.length == u.count) << std::hex << static_cast<std::uint32_t>(cp);
    }
    const utf::Utf16Units pair = utf::EncodeUtf16(0x1F600);
    // Worked out: 0x1F600 - 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and
    // its lower ten, 0x200, to 0xDC00.
    EXPECT_EQ(pair.unit[0], 0xD83D);
    EXPECT_EQ(pair.unit[1], 0xDE00);
}

struct Utf16Case {
    const char* what;
    std::u16string units;
    std::string utf8;
};

TEST(UtfTest, Utf16ToUtf8ReplacesLoneSurrogates) {
    // A high surrogate is joined only to a low one directly after it. Otherwise it alone is
    // replaced and the next unit is decoded afresh, which is why a character, or a second high
    // surrogate that starts a real pair, survives.
    const Utf16Case cases[] = {
        {"empty", u"", ""},
        {"BMP text", u"a\u00E9\u4E2D", "a\xC3\xA9\xE4\xB8\xAD"},
        {"a pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"highest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {"a byte-order mark is a character like any other", {0xFEFF, u'a'}, "\xEF\xBB\xBF" "a"},
        {"high surrogate at the end", {u'a', 0xD83D}, "a" + R},
        {"low surrogate alone", {0xDE00, u'a'}, R + "a"},
        {"low before high", {0xDE00, 0xD83D}, R + R},
        {"high then a character: the character stays", {0xD83D, u'x'}, R + "x"},
        {"high then a character above the surrogates", {0xD83D, 0xE000}, R + "\xEE\x80\x80"},
        {"high then U+FFFF", {0xDBFF, 0xFFFF}, R + "\xEF\xBF\xBF"},
        {"two highs then a low: the second pairs", {0xD83D, 0xD83D, 0xDE00}, R + "\xF0\x9F\x98\x80"},
    };
    // There is no policy argument in this direction: each lone surrogate gives one U+FFFD.
    for (const auto& c : cases) EXPECT_EQ(Hex(utf::Utf16ToUtf8(c.units)), Hex(c.utf8)) << c.what;

    // This overload takes a unit and the one after it; nullopt says that the input ends there.
    EXPECT_FALSE(utf::DecodeUtf16(0xD83D, std::nullopt).valid);
    EXPECT_EQ(utf::DecodeUtf16(0xD83D, u'x').length, 1u) << "the unit after a lone surrogate is not consumed";
    EXPECT_EQ(utf::DecodeUtf16(u"ab", 2).length, 0u);
}

// The error policy decides the length of the result too: E4 B8 followed by x gives two U+FFFD and
// the x under PerByte, but one U+FFFD and the x under MaximalSubpart. A position counted in one
// form is therefore not valid in the other.
TEST(UtfTest, Utf8ToUtf16CountsOneUnitPerErrorOfThePolicy) {
    struct Case {
        std::string utf8;
        std::u16string perByte;
        std::u16string maximalSubpart;
    };
    // Well-formed text gives the same units under both policies; a four-byte character becomes two
    // units, so the unit count is not the character count.
    const Case cases[] = {
        {"a\xE4\xB8\xAD\xF0\x9F\x98\x80", {u'a', 0x4E2D, 0xD83D, 0xDE00}, {u'a', 0x4E2D, 0xD83D, 0xDE00}},
        {"\xE4\xB8x", u"\uFFFD\uFFFDx", u"\uFFFDx"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
        {"\xEF\xBB\xBF" "a", u"\uFEFFa", u"\uFEFFa"},  // a UTF-8 byte-order mark is kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf::Utf8ToUtf16(c.utf8, Utf8Errors::PerByte), c.perByte) << Hex(c.utf8);
        EXPECT_EQ(utf::Utf8ToUtf16(c.utf8, Utf8Errors::MaximalSubpart), c.maximalSubpart) << Hex(c.utf8);
    }
}

}  // namespace
