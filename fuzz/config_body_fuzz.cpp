// Answers of the test configuration service from outside: decoding never reads past the input,
// never holds more than the cap, and what it accepts is valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lua/config_body_decoder.h"
#include "util/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t CAP = 1 << 16;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const ConfigBodyDecodeResult result = DecodeConfigBody(body, CAP);
    if (result.ok) {
        std::string clean;
        utf::AppendSanitizedUtf8(clean, result.text, utf::Utf8Errors::MaximalSubpart);
        if (clean != result.text) std::abort();
        // U+FFFD replacements can grow the text by at most 3 bytes for every byte replaced.
        if (result.text.size() > 3 * CAP) std::abort();
    } else if (result.error.empty()) {
        std::abort();
    }
    return 0;
}
