// Byte/string helpers kept for the scripts (the dictionaries do not use them). Strings are UTF-8;
// "code units" are the string's UTF-16 code units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class EncryptionHelper {
public:
    // One byte per UTF-16 code unit (its low 8 bits); none for an empty string.
    static std::optional<std::vector<std::uint8_t>> String2BytesForEncryption(std::string_view str);
    // A string with one code unit (0..255) per byte, as UTF-8; none for an empty array.
    static std::optional<std::string> Bytes2StringForEncryption(const std::vector<std::uint8_t>& bytes);
    static bool IsNullOrEmpty(const char* str) { return str == nullptr || *str == '\0'; }
    static bool IsNullOrEmpty(std::string_view str) { return str.empty(); }
};
