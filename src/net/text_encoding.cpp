#include "net/text_encoding.h"

#include "net/utf8_text.h"

namespace NetLib {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Reads one code point of UTF-8 at `i`, advancing it; invalid or overlong sequences, surrogates
// and values past U+10FFFF give U+FFFD and consume one byte.
char32_t NextCodePoint(std::span<const std::uint8_t> s, std::size_t& i) {
    const std::uint8_t b0 = s[i];
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) {  // the sequence is cut short
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const std::uint8_t b = s[i + k];
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) { utf8::AppendCodePoint(out, cp); }

void AppendUnit(std::vector<std::uint8_t>& out, std::uint16_t unit, bool bigEndian) {
    const auto hi = static_cast<std::uint8_t>(unit >> 8);
    const auto lo = static_cast<std::uint8_t>(unit & 0xFF);
    if (bigEndian) {
        out.push_back(hi);
        out.push_back(lo);
    } else {
        out.push_back(lo);
        out.push_back(hi);
    }
}

std::string DecodeUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](std::size_t i) -> std::uint16_t {
        return bigEndian ? static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1])
                         : static_cast<std::uint16_t>((bytes[i + 1] << 8) | bytes[i]);
    };
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        const std::uint16_t u = unitAt(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < bytes.size()) {
                const std::uint16_t low = unitAt(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            AppendUtf8(out, kReplacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    if (i < bytes.size()) AppendUtf8(out, kReplacement);  // a lone trailing byte
    return out;
}

}  // namespace

const char* ToString(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::UTF8: return "utf-8";
        case TextEncoding::ASCII: return "us-ascii";
        case TextEncoding::Latin1: return "iso-8859-1";
        case TextEncoding::UTF16LE: return "utf-16";
        case TextEncoding::UTF16BE: return "utf-16BE";
    }
    return "?";
}

void AppendEncodedText(std::vector<std::uint8_t>& out, std::string_view text, TextEncoding encoding) {
    const std::span<const std::uint8_t> s(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (encoding == TextEncoding::UTF8) {
        // Valid text is copied as is; invalid bytes become U+FFFD.
        std::string clean;
        std::size_t i = 0;
        while (i < s.size()) AppendUtf8(clean, NextCodePoint(s, i));
        out.insert(out.end(), clean.begin(), clean.end());
        return;
    }
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t cp = NextCodePoint(s, i);
        switch (encoding) {
            case TextEncoding::ASCII:
                out.push_back(cp < 0x80 ? static_cast<std::uint8_t>(cp) : std::uint8_t('?'));
                break;
            case TextEncoding::Latin1:
                out.push_back(cp < 0x100 ? static_cast<std::uint8_t>(cp) : std::uint8_t('?'));
                break;
            case TextEncoding::UTF16LE:
            case TextEncoding::UTF16BE: {
                const bool be = encoding == TextEncoding::UTF16BE;
                if (cp >= 0x10000) {
                    const char32_t v = cp - 0x10000;
                    AppendUnit(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)), be);
                    AppendUnit(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)), be);
                } else {
                    AppendUnit(out, static_cast<std::uint16_t>(cp), be);
                }
                break;
            }
            case TextEncoding::UTF8:
                break;
        }
    }
}

std::vector<std::uint8_t> EncodeText(std::string_view text, TextEncoding encoding) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    AppendEncodedText(out, text, encoding);
    return out;
}

std::string DecodeText(std::span<const std::uint8_t> bytes, TextEncoding encoding) {
    std::string out;
    switch (encoding) {
        case TextEncoding::UTF8: {
            out.reserve(bytes.size());
            std::size_t i = 0;
            while (i < bytes.size()) AppendUtf8(out, NextCodePoint(bytes, i));
            return out;
        }
        case TextEncoding::ASCII:
            out.reserve(bytes.size());
            for (std::uint8_t b : bytes) out.push_back(b < 0x80 ? static_cast<char>(b) : '?');
            return out;
        case TextEncoding::Latin1:
            out.reserve(bytes.size());
            for (std::uint8_t b : bytes) AppendUtf8(out, b);
            return out;
        case TextEncoding::UTF16LE:
            return DecodeUtf16(bytes, false);
        case TextEncoding::UTF16BE:
            return DecodeUtf16(bytes, true);
    }
    return out;
}

}  // namespace NetLib
