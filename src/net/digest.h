// Digests and message authentication codes over bytes (OpenSSL), and the hexadecimal text form
// that the signatures use. Plain functions: thread-safe, no state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace NetLib {

using Md5Digest = std::array<std::uint8_t, 16>;
using Sha1Digest = std::array<std::uint8_t, 20>;
using Sha256Digest = std::array<std::uint8_t, 32>;

// A byte view of text (no copy).
inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Md5Digest Md5(std::span<const std::uint8_t> data);
// MD5 of first followed by second, without joining them.
Md5Digest Md5(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);
Sha256Digest Sha256(std::span<const std::uint8_t> data);
Sha256Digest HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);
Sha1Digest HmacSha1(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// Lower-case hexadecimal, two digits per byte, no separators.
std::string Hex(std::span<const std::uint8_t> bytes);
// Appends the same to `out` (no temporary).
void AppendHex(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace NetLib
