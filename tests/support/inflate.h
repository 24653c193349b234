// Inflates what a client compressed, so a test can compare it with what went in.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

// A gzip (windowBits 31) or raw deflate (-15) stream; nullopt when `data` is not one (or has bytes
// after its end).
std::optional<std::string> Inflate(const std::string& data, int windowBits);

}  // namespace testsupport
