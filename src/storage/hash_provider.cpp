/*
 * Computes MD5 through OpenSSL's one-shot digest call and compares digests as plain byte arrays.
 */
#include "storage/hash_provider.h"

#include <openssl/evp.h>

#include <stdexcept>

MD5HashProvider::MD5HashProvider() = default;

Bytes MD5HashProvider::ComputeHash(const Bytes& data) { return ComputeHash(data.data(), data.size()); }

Bytes MD5HashProvider::ComputeHash(const std::uint8_t* data, std::size_t size) {
    // Sized for OpenSSL's largest digest, then trimmed to the length it reports, 16 for MD5.
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // EVP_Digest returns 1 on success; throwing keeps a half-filled digest from reaching a caller.
    if (EVP_Digest(data, size, digest.data(), &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 digest failed");
    }
    digest.resize(length);
    return digest;
}

bool MD5HashProvider::VerifyHash(const Bytes& data1, const Bytes& data2) {
    if (data1.size() != data2.size()) return false;
    for (std::size_t i = 0; i < data1.size(); ++i) {
        if (data1[i] != data2[i]) return false;
    }
    return true;
}

int MD5HashProvider::GetHashLength() { return EVP_MD_get_size(EVP_md5()); }  // 128 bits
