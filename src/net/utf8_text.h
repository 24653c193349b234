// The text conversions of the cipher and digest helpers, where texts of the scripts (UTF-8) meet
// texts of single-byte characters. Decoding follows the usual replacement rule: each maximal
// invalid subsequence becomes one U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace NetLib::utf8 {

// Appends character codes 0-255 (one per byte of `latin1`) as UTF-8.
void AppendLatin1(std::string& out, std::string_view latin1);

// Decodes UTF-8 into UTF-16 code units and appends the low 8 bits of each unit to `out` (one byte
// per unit; a character above U+FFFF gives two). Returns the number of units.
std::size_t AppendUnitLowBytes(std::string& out, std::string_view text);

// Appends `bytes` decoded as UTF-8, invalid sequences replaced by U+FFFD.
void AppendSanitized(std::string& out, std::string_view bytes);

// Appends the text with every character outside ASCII replaced by "?" (one per character; each
// invalid sequence counts as one character).
void AppendAscii(std::string& out, std::string_view text);

}  // namespace NetLib::utf8
