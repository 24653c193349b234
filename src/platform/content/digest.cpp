/*
 * Computes MD5 through OpenSSL's one-call digest function and supplies the hexadecimal writing and
 * checking that cache folder names and catalog hashes depend on.
 */
#include "platform/content/digest.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace content {

std::string Md5Hex(std::span<const std::uint8_t> bytes) {
    // Sized for the largest digest OpenSSL offers; length comes back as 16 for MD5, which gives 32
    // digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    return HexEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string Md5Hex(std::string_view bytes) {
    return Md5Hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string HexEncode(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so the shift gives an index from 0 to 15: 0xC3 becomes 12 and 3, "c3".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool IsMd5Hex(std::string_view text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

}  // namespace content
