/*
 * Computes MD5, SHA-256 and HMAC digests through OpenSSL and turns digest bytes into hexadecimal
 * text. The public functions are thin wrappers that pick an algorithm and its output size, then go
 * through one of two templates, Digest for plain hashes and Mac for keyed ones. Both templates
 * throw when OpenSSL reports failure or a length other than the array's, so a returned digest is
 * always completely filled. No state is kept between calls.
 */
#include "net/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace NetLib {

namespace {

// OpenSSL fails these only when out of memory or misbuilt; neither is a condition callers can
// handle, so it is reported as an exception from the one place that cannot go wrong otherwise.
[[noreturn]] void DigestFailed(const char* what) { throw std::runtime_error(std::string("digest failed: ") + what); }

template <std::size_t N>
std::array<std::uint8_t, N> Digest(const EVP_MD* md, std::span<const std::uint8_t> first,
                                   std::span<const std::uint8_t> second) {
    std::array<std::uint8_t, N> out{};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) DigestFailed("context");
    unsigned int length = 0;
    // The chain stops at the first failing step. Checking the length against N catches an
    // algorithm paired with the wrong array size.
    const bool ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, first.data(), first.size()) == 1 &&
                    EVP_DigestUpdate(ctx, second.data(), second.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx, out.data(), &length) == 1 && length == N;
    // The context is freed before the result is tested, because DigestFailed throws and would
    // otherwise leak it.
    EVP_MD_CTX_free(ctx);
    if (!ok) DigestFailed("update");
    return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> Mac(const EVP_MD* md, std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    // A zero-length key must still be a valid pointer for OpenSSL.
    static const std::uint8_t kEmpty = 0;
    const void* keyData = key.empty() ? &kEmpty : key.data();
    const unsigned char* dataPtr = data.empty() ? &kEmpty : data.data();
    if (!HMAC(md, keyData, static_cast<int>(key.size()), dataPtr, data.size(), out.data(), &length) || length != N) {
        DigestFailed("hmac");
    }
    return out;
}

}  // namespace

// An empty second span adds nothing to the hash, so the result is that of data alone.
Md5Digest Md5(std::span<const std::uint8_t> data) { return Digest<16>(EVP_md5(), data, {}); }
Md5Digest Md5(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    return Digest<16>(EVP_md5(), first, second);
}
Sha256Digest Sha256(std::span<const std::uint8_t> data) { return Digest<32>(EVP_sha256(), data, {}); }
Sha256Digest HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    return Mac<32>(EVP_sha256(), key, data);
}
Sha1Digest HmacSha1(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    return Mac<20>(EVP_sha1(), key, data);
}

void AppendHex(std::string& out, std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::uint8_t b : bytes) {
        // The high half comes first: 0xAF gives "af".
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Two characters per byte are reserved up front, so AppendHex does not have to grow the
    // string.
    out.reserve(bytes.size() * 2);
    AppendHex(out, bytes);
    return out;
}

}  // namespace NetLib
