/*
 * Maps a string to one byte per UTF-16 code unit and back. Only strings whose code units are all
 * at most 255 survive the round trip.
 */
#include "storage/encryption_helper.h"

#include "storage/utf16.h"

std::optional<std::vector<std::uint8_t>> EncryptionHelper::String2BytesForEncryption(std::string_view str) {
    if (str.empty()) return std::nullopt;
    const std::u16string units = storage_text::Utf8ToUtf16(str);
    std::vector<std::uint8_t> out;
    out.reserve(units.size());
    // U+0141 becomes 0x41, the same byte as 'A'.
    for (char16_t u : units) out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    return out;
}

std::optional<std::string> EncryptionHelper::Bytes2StringForEncryption(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return std::nullopt;
    std::u16string units(bytes.begin(), bytes.end());
    return storage_text::Utf16ToUtf8(units);
}
