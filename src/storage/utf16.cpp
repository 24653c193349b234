/*
 * Adapts the shared UTF converters, fixing the policy for malformed UTF-8 in one place.
 */
#include "storage/utf16.h"

#include "util/utf.h"

namespace storage_text {

std::u16string Utf8ToUtf16(std::string_view in) { return utf::Utf8ToUtf16(in, utf::Utf8Errors::MaximalSubpart); }

std::string Utf16ToUtf8(std::u16string_view in) { return utf::Utf16ToUtf8(in); }

}  // namespace storage_text
