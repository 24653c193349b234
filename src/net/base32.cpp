#include "net/base32.h"

#include <array>

#include "util/build_settings.h"
#include "platform/engine/log.h"

namespace NetLib {

namespace {

// The alphabet is checked when the build settings are compiled (util/build_settings.cpp).
const std::string_view kAlphabet = buildsettings::Base32Alphabet();

std::array<std::int8_t, 256> MakeIndex() {
    std::array<std::int8_t, 256> index{};
    for (auto& v : index) v = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) index[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return index;
}
const std::array<std::int8_t, 256> kIndex = MakeIndex();

// Subtracting start from size, once start is known to lie within it, avoids the overflow that
// start + length could cause. An empty range may begin right at the end.
bool RangeInside(std::size_t size, int start, int length) {
    return start >= 0 && length >= 0 && static_cast<std::size_t>(start) <= size &&
           static_cast<std::size_t>(length) <= size - static_cast<std::size_t>(start);
}

// Stricter than RangeInside: a start equal to size is refused, so even an empty conversion needs
// an element at outputStart.
bool OutputFits(std::size_t size, int start, int count) {
    return start >= 0 && static_cast<std::size_t>(start) < size &&
           static_cast<std::size_t>(count) <= size - static_cast<std::size_t>(start);
}

}  // namespace

std::string_view Base32::Alphabet() { return kAlphabet; }

int Base32::Encode(std::span<const std::uint8_t> input, int inputStart, int inputLength,
                   std::span<std::uint8_t> output, int outputStart) {
    if (!RangeInside(input.size(), inputStart, inputLength)) return -1;
    const int count = EncodedLength(inputLength);
    if (!OutputFits(output.size(), outputStart, count)) return -1;
    const std::uint8_t* in = input.data() + inputStart;
    std::uint8_t* out = output.data() + outputStart;
    for (int group = 0; group < inputLength; group += 5) {
        const int k = inputLength - group < 5 ? inputLength - group : 5;
        std::uint64_t bits = 0;
        // Missing bytes enter as zeros, so the first symbol sits at bit 35 whatever k is. For
        // bytes 1, 0, 0, 0 the symbols are 0, 4, 0, 0, 0, 0, 0.
        for (int i = 0; i < 5; ++i) bits = (bits << 8) | (i < k ? in[group + i] : 0);
        const int symbols = EncodedLength(k);
        for (int s = 0; s < symbols; ++s) *out++ = static_cast<std::uint8_t>((bits >> (35 - 5 * s)) & 0x1F);
    }
    return count;
}

int Base32::Decode(std::span<const std::uint8_t> input, int inputStart, int inputLength,
                   std::span<std::uint8_t> output, int outputStart) {
    if (!RangeInside(input.size(), inputStart, inputLength)) return -1;
    const int count = DecodedLength(inputLength);
    if (!OutputFits(output.size(), outputStart, count)) return -1;
    const std::uint8_t* in = input.data() + inputStart;
    // All symbols are checked before the first write, so a bad one leaves the output untouched.
    for (int i = 0; i < inputLength; ++i) {
        if (in[i] > 31) return -1;
    }
    std::uint8_t* out = output.data() + outputStart;
    for (int block = 0; block < inputLength; block += 8) {
        const int m = inputLength - block < 8 ? inputLength - block : 8;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 5) | (i < m ? in[block + i] : 0);
        // Rounding down drops the bits that fill no whole byte: 7 symbols carry 35 bits, giving 4
        // bytes and 3 ignored bits.
        const int bytes = DecodedLength(m);
        for (int b = 0; b < bytes; ++b) *out++ = static_cast<std::uint8_t>((bits >> (32 - 8 * b)) & 0xFF);
    }
    return count;
}

std::string Base32::Encode(std::int32_t value, bool padding) {
    // Unsigned, so that the shifts bring in zeros for negative values too.
    const auto u = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                   static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    std::uint8_t symbols[7];
    if (Encode(bytes, 0, 4, symbols, 0) != 7) return {};
    std::string text;
    text.reserve(8);
    for (std::uint8_t s : symbols) text.push_back(kAlphabet[s]);
    if (padding) {
        while (text.size() % 8 != 0) text.push_back(PADDING);
    }
    return text;
}

std::int32_t Base32::Decode(std::string_view text) {
    while (!text.empty() && text.back() == PADDING) text.remove_suffix(1);
    // The length is capped before it is narrowed to int; the cap is far above 7, so the outcome of
    // the test stays the same. 6 symbols give 3 bytes and are refused, 7 give 4.
    if (DecodedLength(static_cast<int>(text.size() > 1u << 20 ? 1u << 20 : text.size())) < 4) {
        engine::Log::Warning("[Base32] Decode: a code needs at least 7 symbols, got " + std::to_string(text.size()));
        return 0;
    }
    // Only the first 4 bytes matter; they come from the first 7 symbols.
    std::uint8_t symbols[7];
    for (int i = 0; i < 7; ++i) {
        // The cast keeps characters above 127 from becoming negative indices where char is signed.
        const std::int8_t index = kIndex[static_cast<unsigned char>(text[i])];
        symbols[i] = index < 0 ? 0 : static_cast<std::uint8_t>(index);
    }
    std::uint8_t bytes[4];
    if (Decode(symbols, 0, 7, bytes, 0) != 4) return 0;
    const std::uint32_t u = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                            (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(u);
}

}  // namespace NetLib
