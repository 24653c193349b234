// The byte cipher of the enciphered dictionaries: XOR with a fixed 29-byte key (a build setting,
// HARBEL_DICT_FIXED_KEY). Files written with one key can only be read with the same key.
#pragma once

#include "storage/dict_format.h"

class IEncryptionProvider {
public:
    virtual ~IEncryptionProvider() = default;
    // Both transform the array in place.
    virtual void Encrypt(Bytes& originalData) = 0;
    virtual void Decrypt(Bytes& encryptedData) = 0;
    virtual const Bytes& GetKeyBytes() = 0;
};

class XOREncryptionProvider final : public IEncryptionProvider {
public:
    // The key as its UTF-8 bytes, and its length (29).
    static const Bytes& KeyBytes();
    static int KeyLength();

    void Encrypt(Bytes& originalData) override;
    void Decrypt(Bytes& encryptedData) override;
    const Bytes& GetKeyBytes() override;
};
