// Gzip for tests: inflates what a client compressed, so a test can compare it with what went in,
// and compresses what a test server or fixture serves.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

// A gzip (windowBits 31) or raw deflate (-15) stream; nullopt when `data` is not one (or has bytes
// after its end).
std::optional<std::string> Inflate(const std::string& data, int windowBits);

// `data` as one gzip stream (best compression).
std::string Gzip(const std::string& data);

}  // namespace testsupport
