/*
 * Checks a repeating-key XOR cipher in its byte, parallel, text and file forms. Applying the same
 * key twice restores the input, so several tests run the cipher a second time and compare with the
 * original. The key character depends on the position in the whole buffer, so the parallel form
 * has to reproduce the serial bytes however the work is divided. The file tests take CryptBytes as
 * their reference, so read a failure there together with the byte tests.
 */
#include "assets/crypt.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

// The fixed seed makes a failure repeatable: std::mt19937 yields the same numbers on every
// platform, and the cast keeps the low 8 bits of each.
std::vector<std::uint8_t> Sequence(std::size_t n, unsigned seed = 1) {
    std::vector<std::uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The 70 bytes cover three whole turns of the 20-character key and half of a fourth. Position 20
// shows the wrap: 20 is 0x14, the key is back at 'H' (0x48), and 0x14 ^ 0x48 = 0x5c.
TEST(CryptTest, GoldenVectorForAFixedKey) {
    // Computed independently: out[i] = i ^ key[i % 20] for i in 0..69 (python, see the fixture note).
    const std::uint8_t expected[70] = {
        0x48, 0x60, 0x70, 0x61, 0x61, 0x69, 0x2b, 0x53, 0x6d, 0x7a, 0x7e, 0x26, 0x47, 0x68, 0x77, 0x2c, 0x22, 0x21,
        0x20, 0x27, 0x5c, 0x74, 0x64, 0x75, 0x7d, 0x75, 0x37, 0x4f, 0x79, 0x6e, 0x6a, 0x32, 0x6b, 0x44, 0x5b, 0x00,
        0x16, 0x15, 0x14, 0x13, 0x60, 0x48, 0x58, 0x49, 0x49, 0x41, 0x03, 0x7b, 0x55, 0x42, 0x46, 0x1e, 0x7f, 0x50,
        0x4f, 0x14, 0x0a, 0x09, 0x08, 0x0f, 0x74, 0x5c, 0x4c, 0x5d, 0x25, 0x2d, 0x6f, 0x17, 0x21, 0x36};
    std::vector<std::uint8_t> data(70);
    std::iota(data.begin(), data.end(), 0);
    ASSERT_TRUE(Crypt::CryptBytesWithKey(data, "Harbel-Test-Key#2024"));
    EXPECT_EQ(data, std::vector<std::uint8_t>(std::begin(expected), std::end(expected)));
    // The parallel form gives the same bytes with the same key.
    std::vector<std::uint8_t> parallel(70);
    // The input is built afresh because data already holds the enciphered bytes; enciphering those
    // again would give back 0..69.
    std::iota(parallel.begin(), parallel.end(), 0);
    Crypt::CryptBytesParallelNow(parallel, "Harbel-Test-Key#2024");
    EXPECT_EQ(parallel, data);
}

// Around the size where the work moves to the pool, and at sizes that are no multiple of a unit
// or of the key, the parallel form gives the serial bytes.
TEST(CryptTest, ParallelFormMatchesTheSerialOneAroundThePoolThreshold) {
    for (const std::size_t size : {Crypt::PARALLEL_THRESHOLD - 1, Crypt::PARALLEL_THRESHOLD, Crypt::PARALLEL_THRESHOLD + 61,
                                   Crypt::PARALLEL_THRESHOLD + 3 * Crypt::PARALLEL_UNIT + 7}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> serial(size);
        // i * 7 alone repeats every 256 bytes. Adding i / 4099 shifts the pattern by one every
        // 4099 bytes, so blocks from different places are less likely to look alike.
        for (std::size_t i = 0; i < size; ++i) serial[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
        std::vector<std::uint8_t> parallel = serial;
        Crypt::CryptBytes(serial);
        Crypt::CryptBytesParallelNow(parallel);
        EXPECT_TRUE(parallel == serial);
    }
}

TEST(CryptTest, FileKeyIsABuildSettingOfPrintableCharacters) {
    const auto key = Crypt::FileKey();
    EXPECT_EQ(key.size(), 61u);
    EXPECT_EQ(Crypt::CurrencyKey().size(), 32u);
    // The range is 0x21 to 0x7E, so no key character is zero, and XOR with the file key changes
    // every byte it touches.
    for (char c : key) EXPECT_TRUE(c > ' ' && c <= '~');
}

TEST(CryptTest, TwiceGivesTheInputBackAndThePositionWrapsAtTheKeyLength) {
    auto data = Sequence(1000);
    const auto original = data;
    Crypt::CryptBytes(data);
    EXPECT_NE(data, original);
    // Position 61 uses the same key character as position 0.
    EXPECT_EQ(data[0] ^ original[0], data[61] ^ original[61]);
    // XOR of enciphered and plain byte leaves the key character itself, which ties CryptBytes to
    // FileKey.
    EXPECT_EQ(static_cast<char>(data[0] ^ original[0]), Crypt::FileKey()[0]);
    Crypt::CryptBytes(data);
    EXPECT_EQ(data, original);

    std::string text = "{\"a\":1}";
    Crypt::CryptBytes(text);
    Crypt::CryptBytes(text);
    EXPECT_EQ(text, "{\"a\":1}");
}

// With no characters there is no position modulo key length to take. The byte form reports false
// and leaves the data as it was, while the string form returns an empty string, not its input.
TEST(CryptTest, AnEmptyKeyIsRefused) {
    auto data = Bytes("abc");
    EXPECT_FALSE(Crypt::CryptBytesWithKey(data, ""));
    EXPECT_EQ(data, Bytes("abc"));
    EXPECT_EQ(Crypt::CryptStringWithKey(std::string_view("abc"), std::string_view("")), "");
}

class CryptParallelTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CryptParallelTest, EqualsSerial) {
    auto serial = Sequence(GetParam(), 7);
    auto parallel = serial;
    Crypt::CryptBytes(serial);
    // The task is neither started nor awaited here, so the comparison below relies on the work
    // being finished on return.
    engine::Task<void> task = Crypt::CryptBytesParallel(parallel);
    EXPECT_TRUE(task.IsDone());  // done when the call returns
    EXPECT_EQ(parallel, serial);
}

// Covers no data, a single byte, exactly 1 MiB, and 3 MiB plus 7 bytes, which leaves an uneven
// tail.
INSTANTIATE_TEST_SUITE_P(Sizes, CryptParallelTest,
                         ::testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{1048576}, std::size_t{3 * 1048576 + 7}));

// The first character after leading blanks decides: '{' or '[' means plain JSON, anything else
// means encrypted. Input that is empty or all blanks has no such character and counts as
// encrypted, whereas a null argument does not.
TEST(CryptTest, JsonTestAndIsEncrypted) {
    struct Case {
        std::string bytes;
        bool encrypted;
    };
    const Case cases[] = {
        {" \r\n{", false}, {"\t[1]", false}, {"x{", true}, {"", true}, {"   ", true}, {"\x01{", true}, {"{", false},
    };
    for (const auto& c : cases) {
        const auto b = Bytes(c.bytes);
        EXPECT_EQ(Crypt::IsEncrypted(std::span<const std::uint8_t>(b)), c.encrypted) << "bytes: " << c.bytes;
        EXPECT_EQ(Crypt::IsEncrypted(std::string_view(c.bytes)), c.encrypted) << "text: " << c.bytes;
    }
    EXPECT_FALSE(Crypt::IsEncrypted(nullptr));
}

TEST(CryptTest, CurrencyTextsRoundTrip) {
    EXPECT_EQ(Crypt::CryptCurrency(nullptr), "");
    // The last input needs its explicit length of 6, since building a string from the bare literal
    // would stop at the embedded zero.
    for (const std::string& input : std::vector<std::string>{"", "1234.56", "钻石 x 99", "emoji \xF0\x9F\x92\x8E!", std::string("nul\0in", 6)}) {
        const std::string once = Crypt::CryptCurrency(input);
        if (!input.empty()) {
            EXPECT_NE(once, input);
        }
        EXPECT_EQ(Crypt::CryptCurrency(once), input);
    }
    // Character-level: 'A' (0x41) ^ 'B' (0x42) = 0x03.
    EXPECT_EQ(Crypt::CryptStringWithKey(std::string_view("A"), std::string_view("B")), "\x03");
    // 16-bit characters: U+4E2D ^ U+0001 = U+4E2C, and a key char above 0xFF is used whole.
    EXPECT_EQ(Crypt::CryptStringWithKey(std::u16string_view(u"\u4e2d"), std::u16string_view(u"\u0001")), u"\u4e2c");
    // 0x61 ^ 0x100 = 0x161. A key character cut to 8 bits would be 0 and leave the 'a' unchanged.
    EXPECT_EQ(Crypt::CryptStringWithKey(std::u16string_view(u"a"), std::u16string_view(u"\u0100")), u"\u0161");
}

TEST(CryptTest, LoneSurrogatesSurviveTheUtf8Form) {
    // A result holding a lone surrogate must come back exactly.
    const std::string input = "\xF0\x9F\x98\x80";  // U+1F600: D83D DE00
    const std::string key = "\x01";
    const std::string once = Crypt::CryptStringWithKey(input, key);
    EXPECT_EQ(Crypt::CryptStringWithKey(once, key), input);
}

class CryptFileTest : public testsupport::EngineTest {
protected:
    testsupport::TempDir dir_;
};

TEST_F(CryptFileTest, WritesTheEncipheredFileAndBack) {
    const std::string plain = "{\"hero\": \"Aria\"}";
    testsupport::WriteFile(dir_ / "plain.json", plain);
    ASSERT_TRUE(Crypt::CryptFile(dir_ / "plain.json", dir_ / "enc.bytes"));
    std::string expected = plain;
    Crypt::CryptBytes(expected);
    EXPECT_EQ(testsupport::ReadFile(dir_ / "enc.bytes"), expected);
    // In place.
    ASSERT_TRUE(Crypt::CryptFile(dir_ / "enc.bytes", dir_ / "enc.bytes"));
    EXPECT_EQ(testsupport::ReadFile(dir_ / "enc.bytes"), plain);
}

// The source has to be opened before the target is touched, or "keep" would be lost.
TEST_F(CryptFileTest, MissingSourceFailsAndLeavesTheTarget) {
    testsupport::WriteFile(dir_ / "target", "keep");
    EXPECT_FALSE(Crypt::CryptFile(dir_ / "missing", dir_ / "target"));
    EXPECT_EQ(testsupport::ReadFile(dir_ / "target"), "keep");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[File]CryptFile"));
}

}  // namespace
