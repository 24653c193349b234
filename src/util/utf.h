// UTF-8 and UTF-16 at the level of code points: the one decoder and encoder behind the framework's
// text conversions (network buffers, cipher and digest texts, text keys, the dictionaries' older
// format).
//
// Well-formed UTF-8 is exactly Unicode's table of well-formed byte sequences: no overlong forms, no
// encoded surrogates (U+D800-U+DFFF), nothing above U+10FFFF. Everything else is an error, and the
// callers differ on what one error covers, which they choose with `Utf8Errors`; those differences
// are visible in stored files and in what peers receive, so each caller keeps its own.
//
// Nothing here allocates beyond the output it appends to, keeps state or fails: bad input gives
// U+FFFD (or `valid == false` for the caller to decide). Pure functions, any thread.
//
// The per-character steps are inline: they run once per character of whole network buffers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utf {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

// How far one UTF-8 error reaches, i.e. where decoding resumes after it.
enum class Utf8Errors {
    // Every byte that does not begin a well-formed sequence is an error of its own: decoding
    // resumes at the next byte. "\xE4\xB8" "x" is two errors, then 'x'.
    PerByte,
    // Every maximal subpart of an ill-formed sequence (the lead byte with the continuation bytes
    // that could still have completed it) is one error; decoding resumes at the first byte that
    // could not. "\xE4\xB8" "x" is one error, then 'x'; "\xC0\xAF" is still two.
    MaximalSubpart,
};
const char* ToString(Utf8Errors errors);

// One decoding step: the code point and how many input units (bytes or UTF-16 units) it took.
// An error gives REPLACEMENT, `valid == false` and a length of at least 1.
struct Decoded {
    char32_t codePoint = REPLACEMENT;
    std::size_t length = 0;
    bool valid = false;
};

namespace detail {
Decoded DecodeUtf8Sequence(std::string_view text, std::size_t pos, Utf8Errors errors);
}

// Decodes the code point that starts at text[pos]. Past the end (pos >= size) there is nothing to
// decode: an invalid step of length 0.
inline Decoded DecodeUtf8(std::string_view text, std::size_t pos, Utf8Errors errors) {
    if (pos >= text.size()) return {REPLACEMENT, 0, false};
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return {lead, 1, true};
    return detail::DecodeUtf8Sequence(text, pos, errors);
}

// Appends the UTF-8 form of a code point (1-4 bytes). Callers pass Unicode scalar values.
inline void AppendUtf8(std::string& out, char32_t cp) {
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

// Appends `bytes` decoded as UTF-8 under `errors`, each error replaced by U+FFFD (EF BF BD).
// Well-formed input is copied unchanged.
void AppendSanitizedUtf8(std::string& out, std::string_view bytes, Utf8Errors errors);

// The UTF-16 form of a code point: a surrogate pair from U+10000 on, otherwise one unit.
struct Utf16Units {
    char16_t unit[2] = {0, 0};
    std::size_t count = 0;
};
inline Utf16Units EncodeUtf16(char32_t cp) {
    if (cp >= 0x10000) {
        const char32_t v = cp - 0x10000;
        return {{static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))}, 2};
    }
    return {{static_cast<char16_t>(cp), 0}, 1};
}

// Decodes the code point that starts with the unit `first`; `next` is the unit after it, if any.
// A high surrogate followed by a low one is a pair (length 2). Any other surrogate is lone: an
// error of length 1, so that `next` is decoded on its own.
inline Decoded DecodeUtf16(char16_t first, std::optional<char16_t> next) {
    if (first < 0xD800 || first > 0xDFFF) return {first, 1, true};
    // value_or: g++ 12 at -O2 takes a guarded *next for a read of an unset optional.
    const char16_t low = next.value_or(u'\0');
    if (first <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF)
        return {0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00), 2, true};
    return {REPLACEMENT, 1, false};
}
// The same at units[pos]; past the end an invalid step of length 0.
Decoded DecodeUtf16(std::u16string_view units, std::size_t pos);

// Whole texts. UTF-8 errors become one U+FFFD unit each under `errors`; lone surrogates become
// U+FFFD (EF BF BD).
std::u16string Utf8ToUtf16(std::string_view utf8, Utf8Errors errors);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace utf
