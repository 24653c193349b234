#include "net/encryption_handler.h"

#include <array>
#include <cstring>

#include "util/build_settings.h"
#include "net/des_encryption.h"
#include "net/digest.h"
#include "net/utf8_text.h"

namespace NetLib {

namespace {


// The shared cipher, block buffer and builders, reused by every call.
struct CipherState {
    DesEncryption des{DesEncryption::ConfiguredSBoxes()};
    std::array<char, 8> block{};
    std::string bytes;   // plaintext bytes of Decrypt / low bytes of its input
    std::string key;     // ASCII form of a key
    std::string data;    // ASCII form of data
};

CipherState& State() {
    thread_local CipherState state;
    return state;
}

void StartBlock(DesEncryption& des) {
    des.Reset();
    des.SetKey(buildsettings::DesKey());
    des.ProduceSubKey();
}

}  // namespace

std::string_view EncryptionHandler::DES_KEY() { return buildsettings::DesKey(); }

std::string EncryptionHandler::GetMD5(std::string_view msg) { return Hex(Md5(AsBytes(msg))); }

std::string EncryptionHandler::GetHMAC_SHA256HEX(std::string_view key, std::string_view data) {
    CipherState& s = State();
    s.key.clear();
    s.data.clear();
    utf8::AppendAscii(s.key, key);
    utf8::AppendAscii(s.data, data);
    return Hex(HmacSha256(AsBytes(s.key), AsBytes(s.data)));
}

std::string EncryptionHandler::GetHMAC_SHA256(std::string_view key, std::string_view data) {
    CipherState& s = State();
    s.key.clear();
    s.data.clear();
    utf8::AppendAscii(s.key, key);
    utf8::AppendAscii(s.data, data);
    const Sha256Digest digest = HmacSha256(AsBytes(s.key), AsBytes(s.data));
    std::string out;
    // Replacing invalid sequences loses information: the digest bytes cannot be recovered from
    // this text, unlike from the hex form.
    utf8::AppendSanitized(out, {reinterpret_cast<const char*>(digest.data()), digest.size()});
    return out;
}

std::string EncryptionHandler::GetHMAC_SHA1(std::string_view data) {
    CipherState& s = State();
    s.data.clear();
    utf8::AppendAscii(s.data, data);
    return Hex(HmacSha1(AsBytes(buildsettings::HmacSha1Key()), AsBytes(s.data)));
}

std::string EncryptionHandler::Encrypt(std::string_view msg) {
    if (msg.empty()) return {};
    CipherState& s = State();
    std::string out;
    // Upper bound: each block gives 8 characters of at most 2 UTF-8 bytes. A 9-byte message makes
    // (9 + 7) / 8 = 2 blocks, so 32 bytes are reserved.
    out.reserve((msg.size() + 7) / 8 * 16);
    for (std::size_t at = 0; at < msg.size(); at += 8) {
        const std::size_t n = msg.size() - at < 8 ? msg.size() - at : 8;
        StartBlock(s.des);
        // Clears the previous block's bytes, so that a short last block is padded with zeros.
        s.block.fill(0);
        std::memcpy(s.block.data(), msg.data() + at, n);
        s.des.SetMsg({s.block.data(), 8});
        s.des.Crypte();
        utf8::AppendLatin1(out, s.des.CryptedMsg());
    }
    return out;
}

std::string EncryptionHandler::Decrypt(std::string_view cryptMsg) {
    if (cryptMsg.empty()) return {};
    CipherState& s = State();
    s.bytes.clear();
    const std::size_t units = utf8::AppendUnitLowBytes(s.bytes, cryptMsg);
    if (units % 8 != 0) return {};
    // Deciphered in place: block i of the input becomes the (shorter or equal) plaintext written
    // from `plain`, which never overtakes the block being read.
    std::size_t plain = 0;
    for (std::size_t at = 0; at < units; at += 8) {
        StartBlock(s.des);
        s.des.SetCryptedMsg({s.bytes.data() + at, 8});
        s.des.Decipher();
        for (char c : s.des.Deciphered()) {
            // Removes the padding: "abc" was enciphered with five zeros and comes back as 3 bytes.
            // The test applies to every position, so zero bytes inside a message vanish as well.
            if (c != 0) s.bytes[plain++] = c;
        }
    }
    std::string out;
    // Decoded only after all blocks are joined, since a multi-byte character may straddle two
    // blocks.
    utf8::AppendSanitized(out, {s.bytes.data(), plain});
    return out;
}

}  // namespace NetLib
