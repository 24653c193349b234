/*
 * Compares a rendered RGBA image with the stored PNG of the same name, found under the source root
 * from the environment or else the current directory. A match gives an empty string, which the
 * tests expect. On a mismatch the update variable decides: the stored picture is rewritten, or the
 * actual one is saved and the difference returned.
 */
#include "fx_golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/content/assets.h"
#include "platform/render/png.h"
#include "platform/render/golden_image.h"

namespace fxtest {

std::string MatchGolden(const std::string& name, int width, int height, const std::vector<std::uint8_t>& rgba) {
    const char* source = std::getenv("HARBEL_SOURCE_DIR");
    const std::filesystem::path path = std::filesystem::path(source ? source : ".") / "tests/platform/fx/golden" / (name + ".png");
    const char* updateVar = std::getenv("HARBEL_UPDATE_GOLDEN");
    const bool update = updateVar && std::string(updateVar) == "1";
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // A file that is missing or empty reads as no bytes, so decoding is skipped and golden stays
    // null.
    const auto golden = bytes.empty() ? nullptr : content::Texture2D::Decode(bytes, &error);
    const rendertest::ImageDiff diff =
        golden ? rendertest::Compare(width, height, rgba, golden->width(), golden->height(), golden->pixels()) : rendertest::ImageDiff{};
    // This comes before the update branch, so a matching picture is not rewritten.
    if (golden && !diff.sizeDiffers && diff.differing == 0) return "";
    const std::string what = golden ? diff.Describe() : "no golden image at " + path.string();
    if (update) {
        if (!render::WritePNG(path.string(), width, height, rgba, &error)) return "cannot write " + path.string() + ": " + error;
        std::cout << "golden " << name << ": " << (golden ? "changed: " + what : "new") << " -> " << path.string() << "\n";
        return "";
    }
    render::WritePNG(name + ".actual.png", width, height, rgba);
    return name + ": " + what + " (regenerate with scripts/render-goldens)";
}

}  // namespace fxtest
