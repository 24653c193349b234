#include "net/utf8_text.h"

namespace NetLib::utf8 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at text[pos]; advances pos over it (or over the maximal invalid subpart,
// returning U+FFFD).
char32_t Next(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++pos;
        return kReplacement;
    }
    ++pos;
    for (int i = 1; i < length; ++i) {
        if (pos >= text.size()) return kReplacement;
        const unsigned char b = byte(pos);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi) return kReplacement;  // the offending byte starts the next character
        cp = (cp << 6) | (b & 0x3F);
        ++pos;
    }
    return cp;
}

}  // namespace

void AppendCodePoint(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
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


void AppendLatin1(std::string& out, std::string_view latin1) {
    for (char c : latin1) AppendCodePoint(out, static_cast<unsigned char>(c));
}

std::size_t AppendUnitLowBytes(std::string& out, std::string_view text) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = Next(text, pos);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<char>((0xD800 + (v >> 10)) & 0xFF));
            out.push_back(static_cast<char>((0xDC00 + (v & 0x3FF)) & 0xFF));
            units += 2;
        } else {
            out.push_back(static_cast<char>(cp & 0xFF));
            ++units;
        }
    }
    return units;
}

void AppendSanitized(std::string& out, std::string_view bytes) {
    // A valid sequence encodes back to itself; an invalid one becomes U+FFFD.
    for (std::size_t pos = 0; pos < bytes.size();) AppendCodePoint(out, Next(bytes, pos));
}

void AppendAscii(std::string& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = Next(text, pos);
        out.push_back(cp < 0x80 ? static_cast<char>(cp) : '?');
    }
}

}  // namespace NetLib::utf8
