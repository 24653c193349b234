// Committed fixture files under tests/, found through HARBEL_SOURCE_DIR (set by CTest).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// tests/<relative>; throws when HARBEL_SOURCE_DIR is unset.
std::filesystem::path FixturePath(const std::string& relative);
// The file's bytes; throws when it cannot be read.
std::vector<std::uint8_t> ReadFixture(const std::string& relative);
std::string ReadFixtureText(const std::string& relative);

}  // namespace testsupport
