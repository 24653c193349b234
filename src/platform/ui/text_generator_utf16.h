// UTF-8 texts as the text layer indexes them: UTF-16 units (line starts, caret positions and the
// input field's limits count units, so that a surrogate pair is two, as scripts see it).
//
// Ill-formed UTF-8 becomes one U+FFFD per byte that cannot start or continue a sequence (overlong
// forms, encoded surrogates and values past U+10FFFF included); `errors` counts them. Lone
// surrogates in UTF-16 become U+FFFD on the way back. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

std::u16string Utf8ToUtf16(std::string_view utf8, std::size_t* errors = nullptr);
std::string Utf16ToUtf8(std::u16string_view utf16);

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point at units[i] and its length in units (1, or 2 for a pair); a lone surrogate is
// U+FFFD of length 1. i must be inside the text.
char32_t CodePointAt(std::u16string_view units, std::size_t i, std::size_t* length);

}  // namespace ui
