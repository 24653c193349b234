// Helpers of storage_fixture.h (in a *_test.cpp so the folder's test binary picks it up).
#include <openssl/evp.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "build_settings_values.h"
#include "storage_fixture.h"
#include "support/fixture_file.h"

namespace storagetest {

// Each blank-separated word is one byte in hex, so "0a ff" gives 10 and 255. A '#' starts a
// comment only in a line's first column; elsewhere std::stoul throws on it, as on any word without
// leading hex digits.
Bytes ReadHexFixture(const std::string& name) {
    // Through HARBEL_SOURCE_DIR: __FILE__ is relative when ccache rewrites paths under its base folder.
    const std::filesystem::path path = testsupport::FixturePath("storage/data/" + name);
    std::ifstream in(path);
    if (!in) throw std::runtime_error("missing fixture " + path.string());
    Bytes out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) out.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return out;
}

void AppendInt32LE(Bytes& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    // Low byte first: 258 (0x102) appends 02 01 00 00. Shifting the unsigned copy lets -1 come out
    // as ff ff ff ff.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// The prefix counts the bytes of s, with no terminator: "abc" gives 03 00 00 00 61 62 63.
void AppendRecord(Bytes& out, const std::string& s) {
    AppendInt32LE(out, static_cast<std::int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

Bytes Md5(const Bytes& data) {
    Bytes digest(16);
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &n, EVP_md5(), nullptr);
    return digest;
}

// Applying it twice restores the input, so it both encodes and decodes.
Bytes XorWithKey(Bytes data) {
    static const std::string key = HARBEL_DICT_FIXED_KEY;
    for (std::size_t i = 0; i < data.size(); ++i) data[i] ^= static_cast<std::uint8_t>(key[i % key.size()]);
    return data;
}

}  // namespace storagetest
