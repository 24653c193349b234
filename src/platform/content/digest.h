// Digests used by the content formats (OpenSSL). Thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace content {

// 32 lower-case hexadecimal digits of the MD5 digest.
std::string Md5Hex(std::span<const std::uint8_t> bytes);
std::string Md5Hex(std::string_view bytes);

// Lower-case hexadecimal of the bytes ("ab" -> "6162").
std::string HexEncode(std::string_view bytes);
// True for exactly 32 hexadecimal digits (either case).
bool IsMd5Hex(std::string_view text);

}  // namespace content
