/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, replacing ill-formed input
 * instead of failing. Towards UTF-16, Sequence validates and decodes a multi-byte sequence and
 * Append16 writes it as one unit or a surrogate pair. On the way back, CodePointAt joins pairs and
 * Utf16ToUtf8 spreads the bits over one to four bytes. Both loops advance by at least one element
 * per step, so they end on any input.
 */
#include "platform/ui/text_generator_utf16.h"

namespace ui {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

void Append16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        // For U+1F600 the remainder is 0xF600: its upper bits 0x3D give 0xD83D and its lower ten
        // bits 0x200 give 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Length of a well-formed sequence at s[i] and its value; 0 when ill-formed.
std::size_t Sequence(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n;
    char32_t min;
    // C0 and C1 could only start overlong forms, and bytes above F4 only values past U+10FFFF, so
    // none of them is taken as a lead.
    if (b0 >= 0xC2 && b0 <= 0xDF) n = 2, min = 0x80, cp = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 <= 0xEF) n = 3, min = 0x800, cp = b0 & 0x0F;
    else if (b0 >= 0xF0 && b0 <= 0xF4) n = 4, min = 0x10000, cp = b0 & 0x07;
    else return 0;
    // A sequence cut off by the end of the text is ill-formed; the loop below relies on this
    // bound.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte does not rule out everything: E0 80 80 decodes to 0, below the three-byte
    // minimum of 0x800, and ED A0 80 to the surrogate 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8, std::size_t* errors) {
    std::u16string out;
    // Enough for any input: four bytes give at most two units, and shorter sequences or bad bytes
    // give one.
    out.reserve(utf8.size());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t n = Sequence(utf8, i, cp);
        if (n == 0) {
            out.push_back(static_cast<char16_t>(REPLACEMENT));
            ++bad;
            // Skipping a single byte keeps a good character behind a broken lead: E2 41 gives
            // U+FFFD and then "A".
            ++i;
        } else {
            Append16(out, cp);
            i += n;
        }
    }
    if (errors) *errors = bad;
    return out;
}

char32_t CodePointAt(std::u16string_view units, std::size_t i, std::size_t* length) {
    const char16_t u = units[i];
    *length = 1;
    if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
        *length = 2;
        return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(units[i + 1]) - 0xDC00);
    }
    return IsHighSurrogate(u) || IsLowSurrogate(u) ? REPLACEMENT : u;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size();) {
        std::size_t n = 1;
        const char32_t cp = CodePointAt(utf16, i, &n);
        i += n;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // U+20AC, for example, becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace ui
