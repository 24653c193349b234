/*
 * Converts between UTF-8 text and byte buffers in the supported encodings. Encoding to UTF-8 only
 * sanitizes the text; the other targets decode one code point at a time and write it as a single
 * byte or as UTF-16 units. Decoding produces UTF-8 again, with both UTF-16 byte orders sharing one
 * loop. UTF-8 input is read under the same error policy in both directions.
 */
#include "net/text_encoding.h"

#include <optional>

#include "util/utf.h"

namespace NetLib {

namespace {

// Network buffers replace each byte of an invalid UTF-8 sequence on its own: the bytes a peer
// receives depend on it.
constexpr utf::Utf8Errors UTF8_ERRORS = utf::Utf8Errors::PerByte;

std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Writes one unit in the chosen byte order: 0x20AC becomes AC 20 in little-endian and 20 AC in
// big-endian.
void AppendUnit(std::vector<std::uint8_t>& out, char16_t unit, bool bigEndian) {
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

// The byte order comes only from the argument; a byte order mark is neither examined nor skipped
// here.
std::string DecodeUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](std::size_t i) -> char16_t {
        return bigEndian ? static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1])
                         : static_cast<char16_t>((bytes[i + 1] << 8) | bytes[i]);
    };
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        // The following unit is offered only when both its bytes exist. With 6 bytes, i = 2 can
        // look at bytes 4-5, while i = 4 gets nullopt, so a high surrogate there has no partner.
        const std::optional<char16_t> next = i + 3 < bytes.size() ? std::optional<char16_t>(unitAt(i + 2)) : std::nullopt;
        const utf::Decoded d = utf::DecodeUtf16(unitAt(i), next);
        utf::AppendUtf8(out, d.codePoint);
        // d.length counts 16-bit units, so a surrogate pair advances by 4 bytes and a single unit
        // by 2.
        i += 2 * d.length;
    }
    if (i < bytes.size()) utf::AppendUtf8(out, utf::REPLACEMENT);  // a lone trailing byte
    return out;
}

}  // namespace

// Little-endian is named plain "utf-16"; only the big-endian name carries its byte order.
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

// Appends after whatever out already holds and never clears it.
void AppendEncodedText(std::vector<std::uint8_t>& out, std::string_view text, TextEncoding encoding) {
    if (encoding == TextEncoding::UTF8) {
        // Valid text is copied as is; invalid bytes become U+FFFD.
        std::string clean;
        utf::AppendSanitizedUtf8(clean, text, UTF8_ERRORS);
        out.insert(out.end(), clean.begin(), clean.end());
        return;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const utf::Decoded d = utf::DecodeUtf8(text, i, UTF8_ERRORS);
        const char32_t cp = d.codePoint;
        i += d.length;
        switch (encoding) {
            case TextEncoding::ASCII:
                // One '?' stands for a whole code point, not for each of its UTF-8 bytes: U+00E9
                // takes two bytes in text and gives one '?' here, but the byte E9 in Latin-1.
                out.push_back(cp < 0x80 ? static_cast<std::uint8_t>(cp) : std::uint8_t('?'));
                break;
            case TextEncoding::Latin1:
                out.push_back(cp < 0x100 ? static_cast<std::uint8_t>(cp) : std::uint8_t('?'));
                break;
            case TextEncoding::UTF16LE:
            case TextEncoding::UTF16BE: {
                // Code points above U+FFFF need two units: U+1F600 gives D83D DE00, four bytes in
                // the output.
                const utf::Utf16Units u = utf::EncodeUtf16(cp);
                for (std::size_t k = 0; k < u.count; ++k) AppendUnit(out, u.unit[k], encoding == TextEncoding::UTF16BE);
                break;
            }
            // Not reached, since UTF-8 returned above; the case keeps the switch covering every
            // enumerator.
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
        case TextEncoding::UTF8:
            out.reserve(bytes.size());
            utf::AppendSanitizedUtf8(out, AsText(bytes), UTF8_ERRORS);
            return out;
        case TextEncoding::ASCII:
            out.reserve(bytes.size());
            for (std::uint8_t b : bytes) out.push_back(b < 0x80 ? static_cast<char>(b) : '?');
            return out;
        case TextEncoding::Latin1:
            out.reserve(bytes.size());
            // Latin-1 byte values equal their code points, so no byte is invalid; E9 becomes the
            // two bytes C3 A9.
            for (std::uint8_t b : bytes) utf::AppendUtf8(out, b);
            return out;
        case TextEncoding::UTF16LE:
            return DecodeUtf16(bytes, false);
        case TextEncoding::UTF16BE:
            return DecodeUtf16(bytes, true);
    }
    return out;
}

}  // namespace NetLib
