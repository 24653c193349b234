// Digest providers of the enciphered dictionaries.
#pragma once

#include "storage/dict_format.h"

class IHashProvider {
public:
    virtual ~IHashProvider() = default;
    virtual Bytes ComputeHash(const Bytes& data) = 0;
    // False for arrays of different lengths, true for two empty arrays, else byte by byte.
    virtual bool VerifyHash(const Bytes& data1, const Bytes& data2) = 0;
    virtual int GetHashLength() = 0;
};

// MD5 (RFC 1321), 16 bytes.
class MD5HashProvider final : public IHashProvider {
public:
    MD5HashProvider();
    Bytes ComputeHash(const Bytes& data) override;
    Bytes ComputeHash(const std::uint8_t* data, std::size_t size);
    bool VerifyHash(const Bytes& data1, const Bytes& data2) override;
    int GetHashLength() override;  // the hasher's size in bits / 8
};
