/*
 * Enciphers and deciphers dictionary bytes in place by XOR with one key from the build settings;
 * Encrypt and Decrypt are the same operation, so applying it twice restores the input.
 */
#include "storage/encryption_provider.h"

#include <string_view>

#include "util/build_settings.h"

namespace {

}  // namespace

const Bytes& XOREncryptionProvider::KeyBytes() {
    // Built once, so returned references stay valid.
    static const Bytes key(buildsettings::DictFixedKey().begin(), buildsettings::DictFixedKey().end());
    return key;
}

int XOREncryptionProvider::KeyLength() { return static_cast<int>(KeyBytes().size()); }

void XOREncryptionProvider::Encrypt(Bytes& originalData) {
    dict_format::XorInPlace(originalData.data(), originalData.size(), KeyBytes());
}

void XOREncryptionProvider::Decrypt(Bytes& encryptedData) {
    dict_format::XorInPlace(encryptedData.data(), encryptedData.size(), KeyBytes());
}

const Bytes& XOREncryptionProvider::GetKeyBytes() { return KeyBytes(); }
