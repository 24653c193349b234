// UTF-8 <-> UTF-16 conversions with the replacement rules of the platform the older dictionary
// files were written on: each maximal invalid UTF-8 subsequence decodes to one U+FFFD, and a lone
// surrogate code unit encodes as U+FFFD (EF BF BD).
#pragma once

#include <string>
#include <string_view>

namespace storage_text {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace storage_text
