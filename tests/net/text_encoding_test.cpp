/*
 * Pins down what text conversion does with input the target encoding cannot hold or the source
 * encoding does not allow. Text is UTF-8 in a string and encoded data is a byte vector. The tests
 * cover UTF-8 decoding, then ASCII and Latin-1, then UTF-16 in both byte orders.
 */
#include "net/text_encoding.h"

#include <gtest/gtest.h>

namespace NetLib {
namespace {

// A literal passed here ends at its first zero byte, so UTF-16 data containing zeros is written as
// a vector instead.
std::vector<std::uint8_t> B(std::string_view s) { return {s.begin(), s.end()}; }

TEST(TextEncodingTest, Utf8DecodingReplacesEveryBadSequence) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // Literals such as "a\xFF" "b" are split because a hex escape would otherwise swallow the
    // following hex digit.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文
        {"a\xFF" "b", "a" + fffd + "b"},                             // invalid lead byte
        {"\xC3", fffd},                                              // cut short at the end
        {"\xC0\xAF", fffd + fffd},                                   // overlong '/'
        {"\xED\xA0\x80", fffd + fffd + fffd},                        // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},             // past U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                    // 😀
        {"\xE4\xB8" "x", fffd + fffd + "x"},                           // cut short: one per byte
        {"\xF0\x9F\x98", fffd + fffd + fffd},                           // cut short by the end
        {"\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"},                        // a byte-order mark is kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeText(B(c.bytes), TextEncoding::UTF8), c.text);
    }
}

TEST(TextEncodingTest, NarrowEncodingsSubstituteQuestionMarks) {
    // The input is a, é and €. Each valid character that does not fit costs one '?', however many
    // UTF-8 bytes it has; Latin-1 can hold é as E9.
    EXPECT_EQ(EncodeText("a\xC3\xA9\xE2\x82\xAC", TextEncoding::ASCII), B("a??"));
    EXPECT_EQ(EncodeText("a\xC3\xA9\xE2\x82\xAC", TextEncoding::Latin1), B("a\xE9?"));
    EXPECT_EQ(DecodeText(B("a\xE9"), TextEncoding::ASCII), "a?");
    EXPECT_EQ(DecodeText(B("a\xE9"), TextEncoding::Latin1), "a\xC3\xA9");
    EXPECT_EQ(EncodeText("\xE4\xB8" "x", TextEncoding::ASCII), B("??x")) << "one '?' per invalid byte";
    EXPECT_EQ(EncodeText("\xE4\xB8" "x", TextEncoding::Latin1), B("??x"));
}

TEST(TextEncodingTest, Utf16HandlesSurrogatePairsAndOddBytes) {
    const auto le = EncodeText("\xF0\x9F\x98\x80", TextEncoding::UTF16LE);
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00, each stored low byte first.
    EXPECT_EQ(le, (std::vector<std::uint8_t>{0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(DecodeText(le, TextEncoding::UTF16LE), "\xF0\x9F\x98\x80");
    const auto be = EncodeText("\xF0\x9F\x98\x80", TextEncoding::UTF16BE);
    EXPECT_EQ(be, (std::vector<std::uint8_t>{0xD8, 0x3D, 0xDE, 0x00}));
    EXPECT_EQ(DecodeText(be, TextEncoding::UTF16BE), "\xF0\x9F\x98\x80");
    EXPECT_EQ(DecodeText(std::vector<std::uint8_t>{0x3D, 0xD8, 0x41}, TextEncoding::UTF16LE), "\xEF\xBF\xBD\xEF\xBF\xBD")
        << "an unpaired surrogate and a lone trailing byte";
    // The units are D83D, 0041 and DE00, so neither surrogate has its partner next to it.
    EXPECT_EQ(DecodeText(std::vector<std::uint8_t>{0x3D, 0xD8, 0x41, 0x00, 0x00, 0xDE}, TextEncoding::UTF16LE),
              "\xEF\xBF\xBD" "A" "\xEF\xBF\xBD")
        << "a high surrogate before a character keeps the character; a low one alone";
    EXPECT_EQ(DecodeText(std::vector<std::uint8_t>{0xFE, 0xFF, 0x00, 0x41}, TextEncoding::UTF16BE), "\xEF\xBB\xBF" "A")
        << "a byte-order mark is a character, not a switch of byte order";
    EXPECT_EQ(EncodeText("\xE4\xB8", TextEncoding::UTF16BE), (std::vector<std::uint8_t>{0xFF, 0xFD, 0xFF, 0xFD}))
        << "each invalid byte encodes as U+FFFD";
}

}  // namespace
}  // namespace NetLib
