// The digest and text-cipher helpers offered to the scripts.
//
// Texts are UTF-8 (the scripts' strings). The cipher works on characters 0-255: Encrypt turns the
// message's UTF-8 bytes into 8-byte blocks (the last padded with zero bytes), enciphers each with
// the build's DES variant (key HARBEL_DES_KEY, S-boxes HARBEL_DES_SBOXES) and returns the 8 x
// ceil(bytes / 8) result characters, each with a code 0-255, as UTF-8 text (codes above 127 take two
// bytes). Decrypt reverses it: its input is read as characters (UTF-16 units, low 8 bits used), zero
// characters are dropped, and the bytes are decoded as UTF-8 with invalid sequences replaced.
//
// Never throws: bad input gives "" as stated. Main thread (each thread has its own cipher state,
// so other threads are safe too); after warm-up a call allocates only its result.
#pragma once

#include <string>
#include <string_view>

namespace NetLib {

class EncryptionHandler {
public:
    // The cipher key (8 decimal digits), a build setting shared with the servers.
    static std::string_view DES_KEY();

    // MD5 of the UTF-8 bytes, 32 lower-case hex digits.
    static std::string GetMD5(std::string_view msg);
    // HMAC-SHA256 with the ASCII bytes of key over the ASCII bytes of data (characters outside
    // ASCII count as "?"), 64 lower-case hex digits.
    static std::string GetHMAC_SHA256HEX(std::string_view key, std::string_view data);
    // The same 32-byte digest decoded as UTF-8 (invalid sequences replaced by U+FFFD).
    static std::string GetHMAC_SHA256(std::string_view key, std::string_view data);
    // HMAC-SHA1 with the build's key (HARBEL_HMAC_SHA1_KEY) over the ASCII bytes of data, 40
    // lower-case hex digits.
    static std::string GetHMAC_SHA1(std::string_view data);

    // "" for an empty message.
    static std::string Encrypt(std::string_view msg);
    // "" for an empty text or one whose character count is not a multiple of 8.
    static std::string Decrypt(std::string_view cryptMsg);
};

}  // namespace NetLib
