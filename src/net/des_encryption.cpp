#include "net/des_encryption.h"

#include <cstring>

#include "util/build_settings.h"

namespace NetLib {

namespace {

// Tables of FIPS 46-3, 1-based bit numbers as published.
constexpr std::uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// Inverse of kInitialPermutation: that table moves bit 58 to place 1, and the 58th entry here is
// 1, which moves it back.
constexpr std::uint8_t kFinalPermutation[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Neither this table nor the next names a multiple of 8, so the last bit of each key byte has no
// influence on the subkeys.
constexpr std::uint8_t kPermutedChoice1C[28] = {
    57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
    10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36};
constexpr std::uint8_t kPermutedChoice1D[28] = {
    63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
    14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4};
// The shifts add up to 28, a full turn of each 28-bit half.
constexpr std::uint8_t kLeftShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Numbers 1-28 refer to the C half and 29-56 to the D half; 48 of the 56 bits are picked for a
// round.
constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// Widens 32 bits to eight groups of six; each group also takes the nearest bit of both neighbours,
// wrapping around at the ends.
constexpr std::uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr std::uint8_t kPermutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr std::uint8_t kBitMasks[8] = {128, 64, 32, 16, 8, 4, 2, 1};

// Each box is stored as four rows of 16, so an entry's index is 16 * row + column.
constexpr DesEncryption::SBoxes kStandardSBoxes = {{
    {14, 4,  13, 1,  2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0,  7,
     0,  15, 7,  4,  14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3,  8,
     4,  1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5,  0,
     15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7,  2,  13, 12, 0,  5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0,  1,  10, 6,  9,  11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,  9,  3,  2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3,  4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2,  8,  5,  11, 12, 4,  15,
     13, 8,  11, 5,  6,  15, 0,  3,  4,  7,  2,  12, 1,  10, 14, 9,
     10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14, 5,  2,  8,  4,
     3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0,  14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9,  8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3,  0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7,  12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,
     13, 0,  11, 7,  4,  9,  1,  10, 14, 3,  5,  12, 2,  15, 8,  6,
     1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,  0,  5,  9,  2,
     6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8,  10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
}};

constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool ValidSBoxText(std::string_view text) {
    if (text.size() != 512) return false;
    for (char c : text) {
        if (HexValue(c) < 0) return false;
    }
    return true;
}

// Digit i goes to box i / 64, entry i % 64, so digit 130 is entry 2 of box 2. The text must have
// passed ValidSBoxText, because a bad digit's -1 would turn into 255.
constexpr DesEncryption::SBoxes ParseSBoxes(std::string_view text) {
    DesEncryption::SBoxes boxes{};
    for (std::size_t i = 0; i < 512; ++i) boxes[i / 64][i % 64] = static_cast<std::uint8_t>(HexValue(text[i]));
    return boxes;
}


}  // namespace

const DesEncryption::SBoxes& DesEncryption::StandardSBoxes() { return kStandardSBoxes; }
const DesEncryption::SBoxes& DesEncryption::ConfiguredSBoxes() {
    static const SBoxes configured = ValidSBoxText(buildsettings::DesSBoxes()) ? ParseSBoxes(buildsettings::DesSBoxes()) : kStandardSBoxes;
    return configured;
}

// Only the address is kept, so the table must outlive the object.
DesEncryption::DesEncryption(const SBoxes& sboxes) : m_sboxes(&sboxes) {}

void DesEncryption::Reset() {
    // The table choice survives the reset, while the assignment replaces all other state; set the
    // key and produce the subkeys again afterwards.
    const SBoxes* sboxes = m_sboxes;
    *this = DesEncryption(*sboxes);
}

// Characters past the eighth are ignored and missing ones leave zero bits. 'A' (0x41) becomes 0,
// 1, 0, 0, 0, 0, 0, 1.
void DesEncryption::Char2Bit(std::string_view chars, Bits64& bits) {
    bits.fill(0);
    const std::size_t n = chars.size() < 8 ? chars.size() : 8;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(chars[i]);
        for (std::size_t j = 0; j < 8; ++j) bits[8 * i + j] = (c & kBitMasks[j]) ? 1 : 0;
    }
}

void DesEncryption::Bit2Char(const Bits64& bits, std::array<char, 8>& chars) {
    for (std::size_t i = 0; i < 8; ++i) {
        unsigned value = 0;
        for (std::size_t j = 0; j < 8; ++j) value = (value << 1) | bits[8 * i + j];
        chars[i] = static_cast<char>(static_cast<unsigned char>(value));
    }
}

namespace {

// The block must be at most 8 bytes, which the callers check. A shorter one is filled up with zero
// bytes and its length is not kept, so a deciphered block comes back with the zeros.
void CopyBlock(std::string_view block, std::array<char, 8>& out) {
    out.fill(0);
    std::memcpy(out.data(), block.data(), block.size());
}

}  // namespace

// A key longer than 8 bytes is ignored and the previous one stays. A new key takes effect only
// once ProduceSubKey has run.
void DesEncryption::SetKey(std::string_view key) {
    if (key.size() > 8) return;
    CopyBlock(key, m_key);
    Char2Bit({m_key.data(), 8}, m_bKey);
}

void DesEncryption::SetMsg(std::string_view block) {
    if (block.size() > 8) return;
    CopyBlock(block, m_msg);
    Char2Bit({m_msg.data(), 8}, m_bMsg);
}

void DesEncryption::SetCryptedMsg(std::string_view block) {
    if (block.size() > 8) return;
    CopyBlock(block, m_cryptedMsg);
    Char2Bit({m_cryptedMsg.data(), 8}, m_bCryptedMsg);
}

void DesEncryption::ProduceSubKey() {
    std::uint8_t c[28], d[28];
    for (int i = 0; i < 28; ++i) {
        c[i] = m_bKey[kPermutedChoice1C[i] - 1];
        d[i] = m_bKey[kPermutedChoice1D[i] - 1];
    }
    for (int round = 0; round < 16; ++round) {
        // Rotates both halves left one place at a time. They are not restored between rounds, so
        // each subkey builds on all the shifts before it.
        for (int s = 0; s < kLeftShifts[round]; ++s) {
            const std::uint8_t c0 = c[0], d0 = d[0];
            for (int i = 0; i < 27; ++i) {
                c[i] = c[i + 1];
                d[i] = d[i + 1];
            }
            c[27] = c0;
            d[27] = d0;
        }
        for (int i = 0; i < 48; ++i) {
            // Entry 41, for example, gives bit 40 and so reads d[12].
            const int bit = kPermutedChoice2[i] - 1;
            m_subKeys[round][i] = bit < 28 ? c[bit] : d[bit - 28];
        }
    }
}

// One routine serves both directions, since running the same rounds with the subkeys in reverse
// order undoes them. The input is read completely before output is written.
void DesEncryption::Rounds(const Bits64& input, bool decrypt, Bits64& output) {
    for (int i = 0; i < 32; ++i) {
        m_left[0][i] = input[kInitialPermutation[i] - 1];
        m_right[0][i] = input[kInitialPermutation[i + 32] - 1];
    }
    for (int round = 0; round < 16; ++round) {
        const auto& key = m_subKeys[decrypt ? 15 - round : round];
        std::uint8_t expanded[48];
        for (int i = 0; i < 48; ++i) expanded[i] = m_right[0][kExpansion[i] - 1] ^ key[i];
        std::uint8_t substituted[32];
        for (int box = 0; box < 8; ++box) {
            const std::uint8_t* b = expanded + 6 * box;
            // The outer two bits choose the row and the inner four the column. Bits 1, 0, 1, 1, 0,
            // 1 give row 3, column 6, index 54; the first standard box holds 1 there, written out
            // as 0, 0, 0, 1.
            const int index = 32 * b[0] + 16 * b[5] + 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4];
            const std::uint8_t value = (*m_sboxes)[box][index];
            for (int j = 0; j < 4; ++j) substituted[4 * box + j] = (value >> (3 - j)) & 1;
        }
        for (int i = 0; i < 32; ++i) {
            // The new halves are built in row 1 because both need the old ones in row 0, which is
            // overwritten only after the loop.
            m_left[1][i] = m_right[0][i];
            m_right[1][i] = m_left[0][i] ^ substituted[kPermutation[i] - 1];
        }
        m_left[0] = m_left[1];
        m_right[0] = m_right[1];
    }
    // The final permutation reads R16 followed by L16.
    Bits64 preoutput;
    // Swapping the halves here is what lets deciphering run through the same steps instead of a
    // mirrored routine.
    for (int i = 0; i < 32; ++i) {
        preoutput[i] = m_right[0][i];
        preoutput[i + 32] = m_left[0][i];
    }
    for (int i = 0; i < 64; ++i) output[i] = preoutput[kFinalPermutation[i] - 1];
}

// Needs the subkeys and a message block. The result is stored as bits as well as characters, so
// Decipher can follow directly without SetCryptedMsg.
void DesEncryption::Crypte() {
    Rounds(m_bMsg, false, m_bCryptedMsg);
    Bit2Char(m_bCryptedMsg, m_cryptedMsg);
}

// Writes to separate members, leaving the message and the enciphered block as they were for
// comparison or reuse.
void DesEncryption::Decipher() {
    Rounds(m_bCryptedMsg, true, m_bDecipher);
    Bit2Char(m_bDecipher, m_decipher);
}

}  // namespace NetLib
