// The digest, text-cipher and short-code helpers as the scripts see them (part of the "net"
// binder):
//
//   EncryptionHandler   GetMD5(msg), GetHMAC_SHA256HEX(key, data), GetHMAC_SHA256(key, data),
//                       GetHMAC_SHA1(data), Encrypt(msg), Decrypt(cryptMsg)
//   Base32              Encode(value, padding), Decode(text), PADDING, EncodedLength(bytes),
//                       DecodedLength(symbols); the array forms over byte strings of symbol values:
//                       Encode(input, inputStart, inputLength, output, outputStart) and Decode(...)
//                       return (count or -1, the output with the written range replaced), since
//                       Lua strings cannot be changed in place
//
// The cipher key and the Base32 alphabet are secrets shared with the servers: scripts get the
// operations, never the values. Main thread.
#pragma once

#include "platform/lua/binding.h"

namespace NetLib {
void BindCiphers(lua::Binder& b);
}
