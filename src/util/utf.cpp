/*
 * Walks UTF-8 and UTF-16 text one code point at a time and writes each step out in the other form,
 * or back as well-formed UTF-8. The whole-text loops share one shape: decode at a position, append
 * the code point, advance by the length the step reports. They end because a step inside the text
 * is at least 1 long, and errors need no branch there since their code point is already U+FFFD.
 */
#include "util/utf.h"

namespace utf {

const char* ToString(Utf8Errors errors) {
    switch (errors) {
        case Utf8Errors::PerByte: return "PerByte";
        case Utf8Errors::MaximalSubpart: return "MaximalSubpart";
    }
    return "?";
}

namespace detail {

// Expects pos inside the text and a lead of 0x80 or more: DecodeUtf8 has dealt with the end and
// with ASCII, which would count as an error here.
Decoded DecodeUtf8Sequence(std::string_view text, std::size_t pos, Utf8Errors errors) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    // The ranges of the second byte narrow for E0 (no overlong), ED (no surrogates), F0 (no
    // overlong) and F4 (nothing past U+10FFFF); later bytes are any continuation byte.
    std::size_t length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {REPLACEMENT, 1, false};  // a continuation byte, C0, C1 or F5-FF: never a lead
    }
    std::size_t k = 1;
    for (; k < length; ++k) {
        if (pos + k >= text.size()) break;  // cut short by the end of the input
        const unsigned char b = byte(pos + k);
        // Only the second byte has the narrowed range. ED A0 80 stops at k = 1 because A0 is above
        // 9F, so the surrogate is never built.
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) break;
        // Each continuation byte adds six bits: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (k == length) return {cp, length, true};
    // k counts the lead and the continuation bytes accepted so far, so it is at least 1. For F0 9F
    // 98 at the end of the text it is 3: one error under MaximalSubpart, three under PerByte.
    return {REPLACEMENT, errors == Utf8Errors::MaximalSubpart ? k : 1, false};
}

}  // namespace detail

void AppendSanitizedUtf8(std::string& out, std::string_view bytes, Utf8Errors errors) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Decoded d = DecodeUtf8(bytes, pos, errors);
        AppendUtf8(out, d.codePoint);
        pos += d.length;
    }
}

Decoded DecodeUtf16(std::u16string_view units, std::size_t pos) {
    if (pos >= units.size()) return {REPLACEMENT, 0, false};
    return DecodeUtf16(units[pos], pos + 1 < units.size() ? std::optional<char16_t>(units[pos + 1]) : std::nullopt);
}

std::u16string Utf8ToUtf16(std::string_view utf8, Utf8Errors errors) {
    std::u16string out;
    // Enough for any input: one unit comes from at least one byte, and a surrogate pair from four.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Decoded d = DecodeUtf8(utf8, pos, errors);
        const Utf16Units u = EncodeUtf16(d.codePoint);
        out.append(u.unit, u.count);
        pos += d.length;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // Only a starting size, since one unit can become three bytes.
    out.reserve(utf16.size());
    for (std::size_t pos = 0; pos < utf16.size();) {
        const Decoded d = DecodeUtf16(utf16, pos);
        AppendUtf8(out, d.codePoint);
        pos += d.length;
    }
    return out;
}

}  // namespace utf
