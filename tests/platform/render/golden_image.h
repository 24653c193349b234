// Pixel-by-pixel comparison with committed golden PNGs (tests/platform/render/golden).
//
// With HARBEL_UPDATE_GOLDEN=1 in the environment (scripts/render-goldens sets it) a differing or
// missing golden is rewritten instead, and what changed is printed: the number of pixels, their
// bounding box and the largest channel difference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rendertest {

struct ImageDiff {
    int differing = 0;          // pixels with any channel different
    int maxChannelDelta = 0;
    int minX = 0, minY = 0, maxX = -1, maxY = -1;
    bool sizeDiffers = false;
    std::string Describe() const;
};

ImageDiff Compare(int width, int height, const std::vector<std::uint8_t>& actual, int goldenWidth, int goldenHeight,
                  const std::vector<std::uint8_t>& golden);

// Compares with golden/<name>.png. Returns "" when equal (or regenerated), otherwise what differs;
// the actual image is then written beside the build as <name>.actual.png for a look.
std::string MatchGolden(const std::string& name, int width, int height, const std::vector<std::uint8_t>& rgba);
// The same with the goldens in `folder` (relative to the source tree), for other layers' tests.
std::string MatchGoldenIn(const std::string& folder, const std::string& name, int width, int height,
                          const std::vector<std::uint8_t>& rgba);

}  // namespace rendertest
