// The text cipher of server messages: any text deciphers or gives "", never a crash; any text
// enciphers.
#include <cstdint>
#include <string>

#include "net/encryption_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    NetLib::EncryptionHandler::Decrypt(text);
    NetLib::EncryptionHandler::Decrypt(NetLib::EncryptionHandler::Encrypt(text));
    return 0;
}
