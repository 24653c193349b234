#include "platform/content/image_decoder.h"

#include <cstring>

#include "platform/content/jpeg_decoder.h"
#include "platform/content/stb_image_private.h"

namespace content {
namespace {

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Deflate never expands more than about 1032 to 1; a PNG declaring more is a lie about its size.
constexpr std::int64_t PNG_MAX_RATIO = 1032;
constexpr std::int64_t HEADER_SLACK = 4096;

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// The fewest bytes the declared image can be stored in; -1 when the header is unreadable.
std::int64_t PngLeastRawBytes(std::span<const std::uint8_t> file, std::int64_t width, std::int64_t height) {
    // IHDR is the first chunk: length 13, then width, height, bit depth, colour type.
    if (file.size() < 8 + 8 + 13 || BigEndian32(file.data() + 8) != 13 || std::memcmp(file.data() + 12, "IHDR", 4) != 0) return -1;
    const int depth = file[24];
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return -1;
    const std::int64_t rowBytes = (width * depth + 7) / 8;  // one channel at least
    return height * (1 + rowBytes);
}

// Every chunk's declared length must lie within the file: the decoder sizes its buffers by them
// before it reads, so a lying length would cost gigabytes for a few bytes of input.
bool PngChunksWithinFile(std::span<const std::uint8_t> file) {
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint64_t length = BigEndian32(file.data() + at);
        if (length > file.size() - at - 12) return false;
        if (std::memcmp(file.data() + at + 4, "IEND", 4) == 0) return true;
        at += 12 + static_cast<std::size_t>(length);
    }
    return false;  // cut before IEND
}

// The size, the chunk lengths and the pixel count are checked before stb_image decodes a pixel.
bool DecodePng(std::span<const std::uint8_t> file, DecodedImage& out, std::string* error, const ImageLimits& limits) {
    if (file.size() > 0x7fffffff) return Fail(error, "image file of " + std::to_string(file.size()) + " bytes is too large");
    const int length = static_cast<int>(file.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(file.data(), length, &w, &h, &channels))
        return Fail(error, std::string("damaged PNG header: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown"));
    const std::int64_t width = w, height = h, pixels = width * height;
    if (w <= 0 || h <= 0 || w > limits.maxSide || h > limits.maxSide || pixels > limits.maxPixels)
        return Fail(error, "image of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is too large");
    const std::int64_t bytes = static_cast<std::int64_t>(file.size());
    const std::int64_t least = PngLeastRawBytes(file, width, height);
    if (least < 0) return Fail(error, "damaged PNG header");
    if (!PngChunksWithinFile(file)) return Fail(error, "damaged PNG: a chunk runs past the end of the file");
    if (least > bytes * PNG_MAX_RATIO + HEADER_SLACK)
        return Fail(error, "PNG of " + std::to_string(w) + "x" + std::to_string(h) + " pixels cannot fit in " + std::to_string(bytes) + " bytes");
    unsigned char* decoded = stbi_load_from_memory(file.data(), length, &w, &h, &channels, 4);
    if (!decoded) return Fail(error, std::string("PNG cannot be decoded: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown"));
    out.width = w;
    out.height = h;
    out.rgba.assign(decoded, decoded + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(decoded);
    return true;
}

}  // namespace

const char* ToString(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png: return "PNG";
        case ImageFormat::Jpeg: return "JPEG";
        case ImageFormat::Unknown: break;
    }
    return "unknown";
}

ImageFormat SniffImageFormat(std::span<const std::uint8_t> file) {
    if (file.size() >= sizeof PNG_SIGNATURE && std::memcmp(file.data(), PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0) return ImageFormat::Png;
    if (file.size() >= 3 && file[0] == 0xff && file[1] == 0xd8 && file[2] == 0xff) return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

bool DecodeImage(std::span<const std::uint8_t> file, DecodedImage& out, std::string* error, const ImageLimits& limits) {
    switch (SniffImageFormat(file)) {
        case ImageFormat::Png: return DecodePng(file, out, error, limits);
        case ImageFormat::Jpeg: return DecodeJpeg(file, out, error, limits);
        case ImageFormat::Unknown: break;
    }
    return Fail(error, "not a PNG or JPEG image (" + std::to_string(file.size()) + " bytes)");
}

}  // namespace content
