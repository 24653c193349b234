// Decodes the answer of the test configuration service: Base64 text of a gzip stream of UTF-8
// JSON. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct ConfigBodyDecodeResult {
    bool ok = false;
    std::string text;   // the JSON text when ok (invalid UTF-8 replaced by U+FFFD)
    std::string error;  // why not, when !ok
};

// Base64 (RFC 4648; line breaks and blanks allowed), then gzip, then UTF-8. The inflated text may
// not exceed maxTextBytes: a longer one is refused before it is held in memory.
ConfigBodyDecodeResult DecodeConfigBody(std::string_view body, std::size_t maxTextBytes);

// Inflates a gzip stream (one member; trailing bytes are an error) into at most maxBytes bytes.
// False with `error` set when the stream is damaged, truncated or inflates past the cap.
bool GunzipCapped(std::string_view compressed, std::size_t maxBytes, std::string& out, std::string& error);
