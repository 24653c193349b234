/*
 * Checks Base32 conversion between 32-bit integers and text, and between byte ranges and arrays of
 * 5-bit symbol values. Expected results come from golden vectors stored as symbol values, which
 * Letters turns into text through the configured alphabet, so most checks hold whatever that
 * alphabet is. Checks on literal vector text run only when the vectors' alphabet equals the
 * configured one. The array tests also surround results with filler bytes to show which parts of a
 * buffer a call may touch.
 */
#include "net/base32.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "net/golden_vectors.h"
#include "support/engine_fixture.h"

namespace NetLib {
namespace {

using nettest::FromHex;
using nettest::GoldenVectors;
using nettest::Str;

// Each symbol is used as an index into the alphabet, so it must lie in 0 to 31.
std::string Letters(const rapidjson::Value& symbols) {
    std::string out;
    for (const auto& s : symbols.GetArray()) out.push_back(Base32::Alphabet()[s.GetUint()]);
    return out;
}

TEST(Base32Test, IntegersMatchTheIndependentVectors) {
    // The vectors give symbol values, so they hold for any configured alphabet.
    for (const auto& v : GoldenVectors()["base32"]["ints"].GetArray()) {
        const std::int32_t value = v["value"].GetInt();
        SCOPED_TRACE(value);
        const std::string text = Letters(v["symbols"]);
        // At 5 bits per symbol, six symbols carry 30 of the 32 bits, so a seventh is needed for
        // the last two. ASSERT stops here because the comparisons below mean nothing for text of
        // another length.
        ASSERT_EQ(text.size(), 7u);
        EXPECT_EQ(Base32::Encode(value, false), text);
        EXPECT_EQ(Base32::Encode(value, true), text + "=");
        EXPECT_EQ(Base32::Decode(text), value);
        EXPECT_EQ(Base32::Decode(text + "="), value);
        // The stored text is spelled with the vectors' own alphabet, so it can be compared
        // literally only when both alphabets agree.
        if (Str(GoldenVectors()["keys"]["base32Alphabet"]) == Base32::Alphabet()) {
            EXPECT_EQ(text, Str(v["text"]));
            EXPECT_EQ(Base32::Encode(value, true), Str(v["padded"]));
        }
    }
}

TEST(Base32Test, TableOfFixedCases) {
    const std::string first(7, Base32::Alphabet()[0]);
    const std::string last(1, Base32::Alphabet()[31]);
    EXPECT_EQ(Base32::Encode(0, false), first);
    EXPECT_EQ(Base32::Encode(0, true), first + "=");
    EXPECT_EQ(Base32::Decode(first), 0);
    EXPECT_EQ(Base32::Decode(first + "="), 0);
    // Encoding adds a single pad character, but decoding accepts more than one.
    EXPECT_EQ(Base32::Decode(first + "=="), 0);
    // -1: 32 one bits, cut into 5-bit values, the last holding 2 bits followed by zeros.
    const std::string minusOne = std::string(6, Base32::Alphabet()[31]) + Base32::Alphabet()[0b11000];
    EXPECT_EQ(Base32::Encode(-1, false), minusOne);
    EXPECT_EQ(Base32::Decode(minusOne), -1);
    EXPECT_EQ(Base32::Decode(Base32::Encode(INT_MIN, true)), INT_MIN);
    EXPECT_EQ(Base32::Decode(Base32::Encode(INT_MAX, false)), INT_MAX);
    EXPECT_EQ(Base32::Decode(Base32::Encode(1, false)), 1);
    // The step is odd, so v alternates between even and odd and the loop exercises padded and
    // unpadded text in turn, for negative and positive values.
    for (std::int32_t v = -100000; v < 100000; v += 997) EXPECT_EQ(Base32::Decode(Base32::Encode(v, v % 2 == 0)), v);
}

TEST(Base32Test, ArrayFormsMatchTheIndependentVectors) {
    for (const auto& v : GoldenVectors()["base32"]["arrays"].GetArray()) {
        const auto bytes = FromHex(Str(v["bytesHex"]));
        std::vector<std::uint8_t> expected;
        for (const auto& s : v["symbols"].GetArray()) expected.push_back(static_cast<std::uint8_t>(s.GetUint()));
        SCOPED_TRACE(Str(v["bytesHex"]));
        // Written at an offset inside a larger buffer, from an offset of a larger input.
        std::vector<std::uint8_t> input(3, 0xAA);
        input.insert(input.end(), bytes.begin(), bytes.end());
        // The five spare bytes leave two before the result and three after it, all holding 0xEE so
        // that a stray write shows up.
        std::vector<std::uint8_t> out(expected.size() + 5, 0xEE);
        // The arguments are input, start, length, output and output start; the return value counts
        // the symbols written, not the end position in the output.
        ASSERT_EQ(Base32::Encode(input, 3, static_cast<int>(bytes.size()), out, 2), static_cast<int>(expected.size()));
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 2, out.begin() + 2 + expected.size()), expected);
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(out[expected.size() + 2], 0xEE) << "nothing written past the result";

        // One filler byte on each side of the decoded bytes; decoding starts at index 1.
        std::vector<std::uint8_t> back(bytes.size() + 2, 0xEE);
        ASSERT_EQ(Base32::Decode(expected, 0, static_cast<int>(expected.size()), back, 1), static_cast<int>(bytes.size()));
        EXPECT_EQ(std::vector<std::uint8_t>(back.begin() + 1, back.end() - 1), bytes);
        EXPECT_EQ(back.back(), 0xEE);
    }
}

TEST(Base32Test, ArrayFormsRefuseBadRanges) {
    const std::vector<std::uint8_t> in = {1, 2, 3, 4, 5};
    std::vector<std::uint8_t> out(8, 0xEE);
    const std::vector<std::uint8_t> untouched = out;
    struct Case {
        int start, length, outStart, outSize;
    };
    // Five bytes are 40 bits and need 8 symbols. So {0, 5, 1, 8} fails because 1 + 8 exceeds 8,
    // {0, 5, 0, 7} is one slot short, and {4, 2, 0, 8} would read up to index 6 of a 5-byte input.
    const Case bad[] = {
        {-1, 2, 0, 8}, {0, 6, 0, 8}, {4, 2, 0, 8}, {0, -1, 0, 8}, {0, 5, -1, 8},
        {0, 5, 8, 8}, {0, 5, 1, 8}, {0, 5, 0, 7}, {0, 1, 0, 0},
    };
    for (const Case& c : bad) {
        EXPECT_EQ(Base32::Encode(in, c.start, c.length, std::span(out).first(c.outSize), c.outStart), -1)
            << c.start << " " << c.length << " " << c.outStart << " " << c.outSize;
        // A refused call must leave the output as it was, with no partial result. The buffer is
        // not refilled between cases, so one stray write would also fail the cases after it.
        EXPECT_EQ(out, untouched);
    }
    const std::vector<std::uint8_t> symbols = {1, 2, 32, 4, 5, 6, 7, 8};
    EXPECT_EQ(Base32::Decode(symbols, 0, 8, out, 0), -1) << "symbol value 32";
    EXPECT_EQ(out, untouched);
    // Two symbols hold 10 bits, which make one whole byte; the 32 at index 2 is never reached.
    EXPECT_EQ(Base32::Decode(symbols, 0, 2, out, 0), 1) << "the bad symbol is outside the range";
    // Five symbols hold 25 bits, giving 3 whole bytes, one more than the two-byte span can take.
    EXPECT_EQ(Base32::Decode(in, 0, 5, std::span(out).first(2), 0), -1) << "needs 3 bytes";
    // An empty range is valid and returns 0, distinct from the -1 of a refusal.
    EXPECT_EQ(Base32::Encode(in, 0, 0, out, 0), 0);
}

class Base32LogTest : public testsupport::EngineTest {};

TEST_F(Base32LogTest, ShortTextGivesZeroAndLogs) {
    // Padding does not count towards the seven symbols needed: the last text has 13 characters but
    // only six before the padding.
    for (const char* text : {"", "=", "E", "EAMSYJ", "EAMSYJ======="}) {
        // Emptied each time so that a warning from an earlier text cannot satisfy the check. The
        // warning matters because 0 is also the correct result for valid text.
        log_.clear();
        EXPECT_EQ(Base32::Decode(text), 0) << text;
        EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[Base32]")) << text;
    }
}

TEST(Base32Test, TextsMatchTheIndependentVectors) {
    // These texts are literal, so under another alphabet they would stand for other values.
    if (Str(GoldenVectors()["keys"]["base32Alphabet"]) != Base32::Alphabet()) {
        GTEST_SKIP() << "this build configures its own alphabet";
    }
    for (const auto& v : GoldenVectors()["base32"]["texts"].GetArray()) {
        EXPECT_EQ(Base32::Decode(Str(v["text"])), v["value"].GetInt()) << Str(v["text"]);
    }
}

}  // namespace
}  // namespace NetLib
