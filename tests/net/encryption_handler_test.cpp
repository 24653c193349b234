/*
 * Checks the block cipher, the text cipher, the digests and the UTF-8 helpers against known
 * answers: values written in place, entries of the golden vector file, and OpenSSL's own HMAC.
 * EncryptBlock and DecryptBlock push one block through a DesEncryption object, which a test can
 * reuse because both reset it first. Results of the cipher tests are mostly compared as hex, so
 * that a mismatch prints readable digits instead of raw bytes. The text cipher's output is itself
 * UTF-8 with one character per cipher byte, so its sizes are counted in characters and not in
 * bytes.
 */
#include "net/encryption_handler.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

#include "build_settings_values.h"
#include "net/des_encryption.h"
#include "net/golden_vectors.h"
#include "net/utf8_text.h"

namespace NetLib {
namespace {

using nettest::FromHex;
using nettest::GoldenVectors;
using nettest::HexOf;
using nettest::Str;

// The iterator constructor keeps zero bytes, at which a conversion through a C string would stop.
std::string Block(const std::string& hex) {
    const auto bytes = FromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

// Each entry is one hex digit: digit i goes to box i / 64 at position i % 64, so digit 130 is
// entry 2 of box 2. A string shorter than 512 digits makes stoi throw on an empty substring, so a
// damaged table fails the test instead of leaving zeros in the boxes.
DesEncryption::SBoxes ParseSBoxes(const std::string& hex) {
    DesEncryption::SBoxes boxes{};
    for (std::size_t i = 0; i < 512; ++i) boxes[i / 64][i % 64] = static_cast<std::uint8_t>(std::stoi(hex.substr(i, 1), nullptr, 16));
    return boxes;
}

// The subkeys are derived from the key, so ProduceSubKey has to follow SetKey and come before
// Crypte. Reset goes first because a key or message that is refused for its length must leave
// zeros behind, not the data of the call before.
std::string EncryptBlock(DesEncryption& des, const std::string& key, const std::string& plain) {
    des.Reset();
    des.SetKey(key);
    des.ProduceSubKey();
    des.SetMsg(plain);
    des.Crypte();
    return std::string(des.CryptedMsg());
}

// The key is set and expanded just as for encryption; only the setter of the input and the last
// step differ.
std::string DecryptBlock(DesEncryption& des, const std::string& key, const std::string& cipher) {
    des.Reset();
    des.SetKey(key);
    des.ProduceSubKey();
    des.SetCryptedMsg(cipher);
    des.Decipher();
    return std::string(des.Deciphered());
}

TEST(DesEncryptionTest, StandardSBoxesGiveTheFipsKnownAnswers) {
    DesEncryption des(DesEncryption::StandardSBoxes());
    // The textbook example, written here so it does not depend on the vector file.
    EXPECT_EQ(HexOf(EncryptBlock(des, Block("133457799bbcdff1"), Block("0123456789abcdef"))), "85e813540f0ab405");
    // Both directions are compared with stored values. A round trip alone would also pass for a
    // cipher whose two halves share the same mistake.
    for (const auto& v : GoldenVectors()["des"]["standard"].GetArray()) {
        const std::string key = Block(Str(v["keyHex"]));
        EXPECT_EQ(HexOf(EncryptBlock(des, key, Block(Str(v["plainHex"])))), Str(v["cipherHex"]));
        EXPECT_EQ(HexOf(DecryptBlock(des, key, Block(Str(v["cipherHex"])))), Str(v["plainHex"]));
    }
}

TEST(DesEncryptionTest, OwnSBoxesMatchTheIndependentVectors) {
    // The boxes are read from the vector file and not from the build's settings, so this test
    // holds in a build that configures others.
    const DesEncryption::SBoxes boxes = ParseSBoxes(Str(GoldenVectors()["keys"]["sboxes"]));
    DesEncryption des(boxes);
    for (const auto& v : GoldenVectors()["des"]["configured"].GetArray()) {
        const std::string key = Block(Str(v["keyHex"]));
        EXPECT_EQ(HexOf(EncryptBlock(des, key, Block(Str(v["plainHex"])))), Str(v["cipherHex"]));
        EXPECT_EQ(HexOf(DecryptBlock(des, key, Block(Str(v["cipherHex"])))), Str(v["plainHex"]));
    }
}

TEST(DesEncryptionTest, ShortBlocksAreZeroPaddedAndLongOnesIgnored) {
    DesEncryption des(DesEncryption::StandardSBoxes());
    const std::string key = Block("133457799bbcdff1");
    // The explicit length 8 matters: without it the string would end at the first zero byte and
    // both sides would be the same short input.
    EXPECT_EQ(EncryptBlock(des, key, "abc"), EncryptBlock(des, key, std::string("abc\0\0\0\0\0", 8)));
    // A message longer than 8 characters is ignored: the block stays as Reset left it (zeros).
    EXPECT_EQ(EncryptBlock(des, key, "123456789"), EncryptBlock(des, key, std::string(8, '\0')));
    // A longer key is ignored too: the key stays all zero.
    EXPECT_EQ(EncryptBlock(des, "123456789", "abc"), EncryptBlock(des, std::string(8, '\0'), "abc"));

    DesEncryption::Bits64 bits;
    // Bits run from the highest of each byte downwards: 0x80 in the first byte sets bit 0, and
    // 0x01 in the second sets bit 8 + 7 = 15. The 48 bits after them belong to characters that
    // were not given and must read zero.
    DesEncryption::Char2Bit("\x80\x01", bits);
    EXPECT_EQ(bits[0], 1);
    for (int i = 1; i < 15; ++i) EXPECT_EQ(bits[i], 0) << i;
    EXPECT_EQ(bits[15], 1);
    for (int i = 16; i < 64; ++i) EXPECT_EQ(bits[i], 0) << i;
}

TEST(DesEncryptionTest, ConfiguredSBoxesDifferFromTheStandard) {
    EXPECT_NE(DesEncryption::ConfiguredSBoxes(), DesEncryption::StandardSBoxes());
}

// Code points of UTF-8 text (for the characters 0-255 of cipher texts).
std::vector<unsigned> CodePoints(const std::string& text) {
    std::string low;
    // One byte is appended per UTF-16 unit, and for characters 0-255 that byte is the code point
    // itself.
    utf8::AppendUnitLowBytes(low, text);
    std::vector<unsigned> out;
    // Plain char may be signed, so a byte such as 0x80 has to pass through unsigned char or it
    // would widen to a huge number.
    for (char c : low) out.push_back(static_cast<unsigned char>(c));
    return out;
}

TEST(EncryptionHandlerTest, TextCipherMatchesTheIndependentVectorsWithTheTestSettings) {
    const auto& keys = GoldenVectors()["keys"];
    // The stored cipher texts belong to one key and one set of boxes. A build with others yields
    // different text, which is no failure, so the test is skipped.
    if (Str(keys["desKey"]) != HARBEL_DES_KEY || Str(keys["sboxes"]) != HARBEL_DES_SBOXES) {
        GTEST_SKIP() << "this build configures its own cipher key or S-boxes";
    }
    for (const auto& v : GoldenVectors()["textCipher"].GetArray()) {
        const std::string message = Str(v["message"]);
        const std::string cipher = EncryptionHandler::Encrypt(message);
        EXPECT_EQ(HexOf(cipher), Str(v["cipherUtf8Hex"])) << message;
        EXPECT_EQ(EncryptionHandler::Decrypt(cipher), message);
    }
}

TEST(EncryptionHandlerTest, TextCipherRoundTripsAndSizes) {
    // The expected count is the message's length in UTF-8 bytes, rounded up to a multiple of 8.
    // The mixed text has 6 + 6 + 6 + 4 + 1 = 23 bytes and gives 24; 1000 is a multiple already and
    // gains no extra block.
    const std::pair<std::string, std::size_t> cases[] = {
        {"a", 8}, {"12345678", 8}, {"123456789", 16}, {"\xe4\xbd\xa0\xe5\xa5\xbd", 8},
        {std::string(1000, 'z'), 1000}, {"mixed \xe4\xb8\x96\xe7\x95\x8c text \xf0\x9f\x98\x80!", 24},
    };
    for (const auto& [message, chars] : cases) {
        const std::string cipher = EncryptionHandler::Encrypt(message);
        EXPECT_EQ(CodePoints(cipher).size(), chars) << message;
        for (unsigned cp : CodePoints(cipher)) EXPECT_LT(cp, 256u);
        EXPECT_EQ(EncryptionHandler::Decrypt(cipher), message);
    }
    EXPECT_EQ(EncryptionHandler::Encrypt(""), "");
    EXPECT_EQ(EncryptionHandler::Decrypt(""), "");
    EXPECT_EQ(EncryptionHandler::Decrypt("1234567"), "") << "7 characters";
    // Each of these characters takes two bytes, so a length check on bytes would see 14 and
    // wrongly find a whole block.
    EXPECT_EQ(EncryptionHandler::Decrypt("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"), "")
        << "7 characters in 14 bytes";
    // Zero bytes are the padding, so they never survive a round trip.
    EXPECT_EQ(EncryptionHandler::Decrypt(EncryptionHandler::Encrypt(std::string("a\0b", 3))), "ab");
}

TEST(EncryptionHandlerTest, DecryptOfForeignTextGivesValidUtf8) {
    // None of these came from Encrypt: plain letters, bytes that are not valid UTF-8, lone
    // continuation bytes, and characters far above 255.
    const std::string inputs[] = {"ABCDEFGH", "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", std::string(16, '\x80'),
                                  "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"};
    for (const std::string& in : inputs) {
        const std::string out = EncryptionHandler::Decrypt(in);
        std::string again;
        // Sanitizing leaves valid UTF-8 as it is, so a copy equal to its source shows that the
        // source had no broken sequence.
        utf8::AppendSanitized(again, out);
        EXPECT_EQ(again, out) << "already valid UTF-8";
    }
}

// The expected value comes straight from OpenSSL, so it does not depend on the code under test.
// HMAC stores the digest's real length in len, 20 for SHA-1, and only that part of the buffer is
// turned into hex.
std::string ReferenceHmac(const EVP_MD* md, const std::string& key, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
    return HexOf(out, len);
}

TEST(EncryptionHandlerTest, Digests) {
    EXPECT_EQ(EncryptionHandler::GetMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(EncryptionHandler::GetMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(EncryptionHandler::GetMD5("\xe4\xbd\xa0\xe5\xa5\xbd"), "7eca689f0d3389d9dea66ae112e5cfd7");
    // RFC 4231, test case 2.
    EXPECT_EQ(EncryptionHandler::GetHMAC_SHA256HEX("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // Characters outside ASCII count as "?".
    EXPECT_EQ(EncryptionHandler::GetHMAC_SHA256HEX("k\xc3\xbc", "d\xf0\x9f\x98\x80"),
              EncryptionHandler::GetHMAC_SHA256HEX("k?", "d?"));
    // The key is a build setting, so no fixed answer can be written down here. The 40 digits below
    // are the 20 bytes of SHA-1 in hex.
    EXPECT_EQ(EncryptionHandler::GetHMAC_SHA1("data"), ReferenceHmac(EVP_sha1(), HARBEL_HMAC_SHA1_KEY, "data"));
    EXPECT_EQ(EncryptionHandler::GetHMAC_SHA1("data").size(), 40u);

    // The raw digest decoded as UTF-8: valid text, and the same bytes where they were valid.
    const std::string text = EncryptionHandler::GetHMAC_SHA256("Jefe", "what do ya want for nothing?");
    std::string expected;
    const auto digest = FromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    utf8::AppendSanitized(expected, std::string(digest.begin(), digest.end()));
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.substr(0, 4), "[\xef\xbf\xbd") << "0x5b then the invalid 0xdc";
}

TEST(Utf8TextTest, ReplacementFollowsMaximalSubparts) {
    // Bytes that could still begin a valid character are replaced together, others one by one. No
    // character starts with ed a0, f4 90 or c0, so those inputs give one U+FFFD per byte. The
    // literals are split before "a" because a hex escape would otherwise take that letter as
    // another digit.
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "abc"},
        {"\x80", "\xef\xbf\xbd"},
        {"\xe4\xbd", "\xef\xbf\xbd"},                      // truncated 3-byte sequence: one U+FFFD
        {"\xe4\xbd" "a", "\xef\xbf\xbd" "a"},
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate: three
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xef\xbf\xbd", "\xef\xbf\xbd"},
    };
    for (const auto& [in, out] : cases) {
        std::string got;
        utf8::AppendSanitized(got, in);
        EXPECT_EQ(HexOf(got), HexOf(out)) << HexOf(in);
    }
    std::string ascii;
    utf8::AppendAscii(ascii, "a\xc3\xa9\xf0\x9f\x98\x80\xff" "b");
    EXPECT_EQ(ascii, "a???b");
    ascii.clear();
    utf8::AppendAscii(ascii, "\xe4\xbd" "a");
    EXPECT_EQ(ascii, "?a") << "a cut sequence counts as one character";
    std::string low;
    // The result counts UTF-16 units, not characters: the last character is a surrogate pair and
    // counts twice, so three characters give 4.
    EXPECT_EQ(utf8::AppendUnitLowBytes(low, "\xc3\xbf" "a\xf0\x9f\x98\x80"), 4u);
    EXPECT_EQ(HexOf(low), "ff613d00");  // U+1F600 = D83D DE00
    low.clear();
    EXPECT_EQ(utf8::AppendUnitLowBytes(low, "\xe4\xbd" "a"), 2u);
    EXPECT_EQ(HexOf(low), "fd61") << "a cut sequence is one U+FFFD unit";
}

}  // namespace
}  // namespace NetLib
