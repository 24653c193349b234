// DES on one 64-bit block (ECB use), written as the cipher of the text cipher in
// EncryptionHandler: one element per bit, the tables of FIPS 46-3, and S-boxes chosen at
// construction. The build's S-boxes (ConfiguredSBoxes) differ from the published ones, so this does
// not interoperate with a standard DES; StandardSBoxes() exists for the known-answer tests.
//
// Characters are bytes (codes 0-255). Usage per block: Reset, SetKey, ProduceSubKey, then SetMsg +
// Crypte (result in CryptedMsg) or SetCryptedMsg + Decipher (result in Deciphered).
// One instance is not thread-safe; it allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace NetLib {

class DesEncryption {
public:
    // 8 boxes of 64 four-bit entries; entry 16 * row + column, row from the outer input bits.
    using SBoxes = std::array<std::array<std::uint8_t, 64>, 8>;
    using Bits64 = std::array<std::uint8_t, 64>;

    static const SBoxes& StandardSBoxes();
    static const SBoxes& ConfiguredSBoxes();

    explicit DesEncryption(const SBoxes& sboxes = ConfiguredSBoxes());

    // Every field back to zero (the S-boxes stay).
    void Reset();
    // The key block (up to 8 characters; shorter keys are zero-padded). Ignored when longer.
    void SetKey(std::string_view key);
    // The 16 round keys from the key; the key's parity bits are ignored.
    void ProduceSubKey();
    // The message block (up to 8 characters, zero-padded). Ignored when longer.
    void SetMsg(std::string_view block);
    // Encrypts the message block into CryptedMsg().
    void Crypte();
    // The encrypted block to decipher (up to 8 characters, zero-padded). Ignored when longer.
    void SetCryptedMsg(std::string_view block);
    // Decrypts the encrypted block into Deciphered().
    void Decipher();

    std::string_view CryptedMsg() const { return {m_cryptedMsg.data(), 8}; }
    std::string_view Deciphered() const { return {m_decipher.data(), 8}; }

    // Character i contributes its 8 bits to bits 8i..8i+7, most significant first; characters past
    // the end (or past 8) leave zeros.
    static void Char2Bit(std::string_view chars, Bits64& bits);

private:
    void Rounds(const Bits64& input, bool decrypt, Bits64& output);
    static void Bit2Char(const Bits64& bits, std::array<char, 8>& chars);

    const SBoxes* m_sboxes;
    std::array<char, 8> m_msg{};
    Bits64 m_bMsg{};
    std::array<char, 8> m_key{};
    Bits64 m_bKey{};
    std::array<std::array<std::uint8_t, 48>, 16> m_subKeys{};
    // Halves of the previous and the current round.
    std::array<std::uint8_t, 32> m_left[2]{};
    std::array<std::uint8_t, 32> m_right[2]{};
    Bits64 m_bCryptedMsg{};
    std::array<char, 8> m_cryptedMsg{};
    Bits64 m_bDecipher{};
    std::array<char, 8> m_decipher{};
};

}  // namespace NetLib
