// Decoding of image files from bundles, the CDN cache and data URLs: outside bytes, so only the
// formats content uses are accepted, and the declared size is checked against the data and the
// pixel cap before any pixel is decoded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace content {

enum class ImageFormat { Unknown, Png, Jpeg };
const char* ToString(ImageFormat format);

// The format named by the file's signature (the 8 PNG bytes, or a JPEG start-of-image marker).
ImageFormat SniffImageFormat(std::span<const std::uint8_t> file);

struct ImageLimits {
    int maxSide = 16384;
    std::int64_t maxPixels = std::int64_t{4096} * 4096;  // 64 MiB of RGBA
};

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom
};

// False with `error` set when the bytes are not a PNG or JPEG file, declare more pixels than the
// limits or than the data could hold, or do not decode.
bool DecodeImage(std::span<const std::uint8_t> file, DecodedImage& out, std::string* error, const ImageLimits& limits = {});

}  // namespace content
