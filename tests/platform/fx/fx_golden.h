// Golden pictures of the effects tests (tests/platform/fx/golden), compared pixel by pixel;
// HARBEL_UPDATE_GOLDEN=1 (scripts/render-goldens) rewrites a differing or missing one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fxtest {

// "" when equal (or regenerated), otherwise what differs (the actual image is written beside the
// build as <name>.actual.png).
std::string MatchGolden(const std::string& name, int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace fxtest
