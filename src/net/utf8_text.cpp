/*
 * Every conversion appends to the caller's string, so what it already holds stays in front. Where
 * UTF-8 is decoded, the position moves by the length the decoder reports, so a malformed sequence
 * is stepped over instead of ending the walk.
 */
#include "net/utf8_text.h"

#include "util/utf.h"

namespace NetLib::utf8 {

namespace {

// The cipher and digest texts follow the usual replacement rule of the platform they came from.
constexpr utf::Utf8Errors UTF8_ERRORS = utf::Utf8Errors::MaximalSubpart;

}  // namespace

void AppendLatin1(std::string& out, std::string_view latin1) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed: 0xE9 becomes
    // C3 A9.
    for (char c : latin1) utf::AppendUtf8(out, static_cast<unsigned char>(c));
}

std::size_t AppendUnitLowBytes(std::string& out, std::string_view text) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const utf::Decoded d = utf::DecodeUtf8(text, pos, UTF8_ERRORS);
        const utf::Utf16Units u = utf::EncodeUtf16(d.codePoint);
        // U+20AC gives the byte AC; U+1F600, units D83D DE00, gives 3D 00.
        for (std::size_t k = 0; k < u.count; ++k) out.push_back(static_cast<char>(u.unit[k] & 0xFF));
        units += u.count;
        pos += d.length;
    }
    return units;
}

void AppendSanitized(std::string& out, std::string_view bytes) { utf::AppendSanitizedUtf8(out, bytes, UTF8_ERRORS); }

void AppendAscii(std::string& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const utf::Decoded d = utf::DecodeUtf8(text, pos, UTF8_ERRORS);
        out.push_back(d.codePoint < 0x80 ? static_cast<char>(d.codePoint) : '?');
        pos += d.length;
    }
}

}  // namespace NetLib::utf8
