// Loads tests/net/data/signature_vectors.json, the golden vectors that
// tests/net/data/make_signature_vectors.py computed independently of the code under test.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace nettest {

// The lambda runs once, on the first call, and later calls return the same document, so references
// into it stay valid from test to test. If it throws, the static stays unset and the next call
// reads the file again.
inline const rapidjson::Document& GoldenVectors() {
    static const rapidjson::Document doc = [] {
        const char* root = std::getenv("HARBEL_SOURCE_DIR");
        const std::string path = std::string(root ? root : ".") + "/tests/net/data/signature_vectors.json";
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path + " (is HARBEL_SOURCE_DIR set?)");
        std::stringstream text;
        text << in.rdbuf();
        rapidjson::Document d;
        d.Parse(text.str().c_str());
        if (d.HasParseError()) throw std::runtime_error("bad JSON in " + path);
        return d;
    }();
    return doc;
}

// Takes the length from the value, so a string with an embedded NUL is copied whole. The value
// must be a JSON string.
inline std::string Str(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

inline std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    // Each pair of digits makes one byte. The bound i + 1 leaves out a lone last digit, so "abc"
    // gives the one byte ab, and an empty string gives no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string HexOf(const void* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: byte 0x2f becomes "2f".
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

inline std::string HexOf(const std::string& s) { return HexOf(s.data(), s.size()); }

}  // namespace nettest
