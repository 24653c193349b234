/*
 * Compares a rendered RGBA image with a golden PNG and reports the outcome as text, where an empty
 * string means a match. MatchGolden supplies the default folder to MatchGoldenIn, which finds and
 * decodes the golden, lets Compare measure the difference and Describe put it into words. On a
 * mismatch, the environment decides whether the golden is rewritten or the actual image is saved
 * and the difference returned.
 */
#include "golden_image.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/content/assets.h"
#include "platform/render/png.h"

namespace rendertest {

std::string ImageDiff::Describe() const {
    if (sizeDiffers) return "the sizes differ";
    if (differing == 0) return "identical";
    return std::to_string(differing) + " pixel(s) differ inside (" + std::to_string(minX) + "," + std::to_string(minY) + ")-(" +
           std::to_string(maxX) + "," + std::to_string(maxY) + "), largest channel difference " + std::to_string(maxChannelDelta);
}

ImageDiff Compare(int width, int height, const std::vector<std::uint8_t>& actual, int goldenWidth, int goldenHeight,
                  const std::vector<std::uint8_t>& golden) {
    ImageDiff d;
    if (width != goldenWidth || height != goldenHeight || actual.size() != golden.size()) {
        // The box and the counts keep their defaults here, so Describe has to look at this flag
        // first; otherwise differing == 0 would read as "identical".
        d.sizeDiffers = true;
        return d;
    }
    // The minimum starts past the last pixel and the maximum at -1, so the first differing pixel
    // sets both. If no pixel differs, the box stays inverted and means nothing.
    d.minX = width;
    d.minY = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows are stored one after another, four bytes to a pixel: at width 64, pixel (2, 1)
            // starts at byte 264.
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
            int delta = 0;
            for (int c = 0; c < 4; ++c) delta = std::max(delta, std::abs(actual[i + c] - golden[i + c]));
            if (delta == 0) continue;
            ++d.differing;
            d.maxChannelDelta = std::max(d.maxChannelDelta, delta);
            d.minX = std::min(d.minX, x), d.minY = std::min(d.minY, y);
            d.maxX = std::max(d.maxX, x), d.maxY = std::max(d.maxY, y);
        }
    }
    return d;
}

std::string MatchGolden(const std::string& name, int width, int height, const std::vector<std::uint8_t>& rgba) {
    return MatchGoldenIn("tests/platform/render/golden", name, width, height, rgba);
}

std::string MatchGoldenIn(const std::string& folder, const std::string& name, int width, int height, const std::vector<std::uint8_t>& rgba) {
    const char* source = std::getenv("HARBEL_SOURCE_DIR");
    const std::filesystem::path dir = std::filesystem::path(source ? source : ".") / folder;
    const std::filesystem::path path = dir / (name + ".png");
    const bool update = std::getenv("HARBEL_UPDATE_GOLDEN") && std::string(std::getenv("HARBEL_UPDATE_GOLDEN")) == "1";

    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened reads as zero bytes, which the next step treats as having no
    // golden.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const auto golden = bytes.empty() ? nullptr : content::Texture2D::Decode(bytes, &error);
    const ImageDiff diff = golden ? Compare(width, height, rgba, golden->width(), golden->height(), golden->pixels()) : ImageDiff{};
    const bool same = golden && !diff.sizeDiffers && diff.differing == 0;
    if (same) return "";
    const std::string what = golden ? diff.Describe() : "no golden image at " + path.string();
    if (update) {
        std::string writeError;
        if (!render::WritePNG(path.string(), width, height, rgba, &writeError)) return "cannot write " + path.string() + ": " + writeError;
        std::cout << "golden " << name << ": " << (golden ? "changed: " + what : "new") << " -> " << path.string() << "\n";
        return "";
    }
    render::WritePNG(name + ".actual.png", width, height, rgba);
    return name + ": " + what + " (actual image: " + (std::filesystem::current_path() / (name + ".actual.png")).string() +
           "; regenerate with scripts/render-goldens)";
}

}  // namespace rendertest
