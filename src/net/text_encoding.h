// Text encodings of byte buffers: what GetString/SetData/AppendData accept as `encoding`.
//
// C++ text here is UTF-8 in std::string. Encoding turns such text into bytes of the chosen
// encoding; decoding turns bytes back into UTF-8. Bad input never fails: each byte of an invalid
// UTF-8 sequence becomes U+FFFD when decoding and '?' (ASCII, Latin-1) or U+FFFD (Unicode
// encodings) when encoding; a lone UTF-16 surrogate or odd trailing byte decodes to U+FFFD.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace NetLib {

enum class TextEncoding { UTF8, ASCII, Latin1, UTF16LE, UTF16BE };
const char* ToString(TextEncoding encoding);

std::vector<std::uint8_t> EncodeText(std::string_view text, TextEncoding encoding = TextEncoding::UTF8);
void AppendEncodedText(std::vector<std::uint8_t>& out, std::string_view text, TextEncoding encoding);
std::string DecodeText(std::span<const std::uint8_t> bytes, TextEncoding encoding = TextEncoding::UTF8);

}  // namespace NetLib
