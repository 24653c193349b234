/*
 * Loads whole test fixtures from the source tree named by an environment variable. The text reader
 * builds on the byte reader, and that on the path builder, so their exceptions reach the caller
 * unchanged.
 */
#include "support/fixture_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

std::filesystem::path FixturePath(const std::string& relative) {
    const char* root = std::getenv("HARBEL_SOURCE_DIR");
    if (!root) throw std::runtime_error("HARBEL_SOURCE_DIR is not set (run the test through ctest)");
    return std::filesystem::path(root) / "tests" / relative;
}

std::vector<std::uint8_t> ReadFixture(const std::string& relative) {
    const auto path = FixturePath(relative);
    // Binary mode and stream-buffer iterators keep every byte, blanks and line ends included.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read fixture " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadFixtureText(const std::string& relative) {
    const auto bytes = ReadFixture(relative);
    return {bytes.begin(), bytes.end()};
}

}  // namespace testsupport
