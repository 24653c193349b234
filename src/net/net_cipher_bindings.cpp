#include "net/net_cipher_bindings.h"

#include <cstdint>
#include <span>
#include <string>
#include <tuple>

#include "net/base32.h"
#include "net/encryption_handler.h"

namespace NetLib {
namespace {

using ArrayForm = int (*)(std::span<const std::uint8_t>, int, int, std::span<std::uint8_t>, int);

// Runs an array form on a copy of `output` and hands back the count and the changed copy.
std::tuple<int, std::string> RunArrayForm(ArrayForm form, std::string_view input, int inputStart, int inputLength,
                                          std::string output, int outputStart) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    auto* out = reinterpret_cast<std::uint8_t*>(output.data());
    const int count = form(std::span(in, input.size()), inputStart, inputLength, std::span(out, output.size()), outputStart);
    return {count, std::move(output)};
}

}  // namespace

void BindCiphers(lua::Binder& b) {
    using E = EncryptionHandler;
    b.Class<E>("EncryptionHandler")
        .StaticFunction("GetMD5", [](std::string_view msg) { return E::GetMD5(msg); })
        .Params({"msg"})
        .StaticFunction("GetHMAC_SHA256HEX", [](std::string_view key, std::string_view data) { return E::GetHMAC_SHA256HEX(key, data); })
        .Params({"key", "data"})
        .StaticFunction("GetHMAC_SHA256", [](std::string_view key, std::string_view data) { return E::GetHMAC_SHA256(key, data); })
        .Params({"key", "data"})
        .StaticFunction("GetHMAC_SHA1", [](std::string_view data) { return E::GetHMAC_SHA1(data); })
        .Params({"data"})
        .StaticFunction("Encrypt", [](std::string_view msg) { return E::Encrypt(msg); })
        .Params({"msg"})
        .StaticFunction("Decrypt", [](std::string_view crypt) { return E::Decrypt(crypt); })
        .Params({"cryptMsg"});

    b.Class<Base32>("Base32")
        .Constant("PADDING", std::string(1, Base32::PADDING))
        .StaticFunction("Encode", [](std::int32_t value, bool padding) { return Base32::Encode(value, padding); })
        .Params({"value", "padding"})
        .StaticFunction("Encode", [](std::string_view input, int inputStart, int inputLength, std::string output, int outputStart) {
            return RunArrayForm(&Base32::Encode, input, inputStart, inputLength, std::move(output), outputStart);
        })
        .Params({"input", "inputStart", "inputLength", "output", "outputStart"})
        .StaticFunction("Decode", [](std::string_view text) { return Base32::Decode(text); })
        .Params({"text"})
        .StaticFunction("Decode", [](std::string_view input, int inputStart, int inputLength, std::string output, int outputStart) {
            return RunArrayForm(&Base32::Decode, input, inputStart, inputLength, std::move(output), outputStart);
        })
        .Params({"input", "inputStart", "inputLength", "output", "outputStart"})
        .StaticFunction("EncodedLength", &Base32::EncodedLength)
        .Params({"bytes"})
        .StaticFunction("DecodedLength", &Base32::DecodedLength)
        .Params({"symbols"});
}

}  // namespace NetLib
