// Base32 short codes: 32-bit integers as 7-symbol texts over the program's own alphabet (the
// upper-case letters but L and O, and the digits 2-9, in the order of the build setting
// HARBEL_BASE32_ALPHABET), used by the scripts for codes a player reads or types.
//
// Bit layout: groups of 5 bytes become 8 symbols; the bytes of a group form one big-endian bit
// string cut into 5-bit values from the most significant end; a final group of k bytes (1-4)
// becomes ceil(8k/5) symbols with the missing bits zero. Decoding is the inverse.
//
// Never throws: bad input gives "", 0 or -1 as stated. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace NetLib {

class Base32 {
public:
    static std::string_view Alphabet();  // s_alphabetMap: 32 symbols
    static constexpr char PADDING = '=';

    // The 4 bytes of value, least significant first, as 7 symbols; with padding one "=" follows
    // (8 characters). Never fails for an int, so "" is never returned.
    static std::string Encode(std::int32_t value, bool padding);
    // Trailing "=" removed; a character outside the alphabet counts as symbol 0; the first 4
    // decoded bytes as a signed little-endian integer. A text that decodes to fewer than 4 bytes
    // (fewer than 7 symbols) gives 0 and logs a warning.
    static std::int32_t Decode(std::string_view text);

    // Array forms over symbol values 0-31 (not letters). Encode: bytes
    // input[inputStart, inputStart + inputLength) to ceil(8 * inputLength / 5) symbol values written
    // from output[outputStart]; returns that count. Decode: symbol values to
    // floor(5 * inputLength / 8) bytes; returns that count. Both return -1, writing nothing, when the
    // input range is outside `input`, outputStart is negative or not inside `output`, the output is
    // too short, or (Decode) a symbol value exceeds 31.
    static int Encode(std::span<const std::uint8_t> input, int inputStart, int inputLength,
                      std::span<std::uint8_t> output, int outputStart);
    static int Decode(std::span<const std::uint8_t> input, int inputStart, int inputLength,
                      std::span<std::uint8_t> output, int outputStart);

    // Sizes of the array forms' results.
    static int EncodedLength(int bytes) { return bytes <= 0 ? 0 : static_cast<int>((8LL * bytes + 4) / 5); }
    static int DecodedLength(int symbols) { return symbols <= 0 ? 0 : static_cast<int>(5LL * symbols / 8); }
};

}  // namespace NetLib
