/*
 * Applies one process-wide key to byte arrays in place. Encrypt and Decrypt run the same XOR,
 * since applying it twice restores the data. The key is checked while compiling, so an unfit build
 * setting stops the build.
 */
#include "storage/encryption_provider.h"

#include <string_view>

#include "build_settings.h"

namespace {

constexpr std::string_view FixedKey = HARBEL_DICT_FIXED_KEY;

// Accepts the four ASCII ranges around the digits and letters; a space fails. An empty view
// passes, so the length needs its own assertion.
constexpr bool AllPunctuation(std::string_view s) {
    for (char c : s) {
        const bool punct = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
                           (c >= '{' && c <= '~');
        if (!punct) return false;
    }
    return true;
}
static_assert(FixedKey.size() == 29, "the dictionary key is 29 characters");
static_assert(AllPunctuation(FixedKey), "the dictionary key is ASCII punctuation");

}  // namespace

const Bytes& XOREncryptionProvider::KeyBytes() {
    static const Bytes key(FixedKey.begin(), FixedKey.end());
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
