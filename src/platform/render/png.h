// PNG out (stb_image_write) for the rasteriser's buffers: RGBA8, rows from top to bottom.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace render {

// Empty when the size does not match the pixels or the encoder fails.
std::vector<std::uint8_t> EncodePNG(int width, int height, std::span<const std::uint8_t> rgba);
// Writes the PNG through a temporary file renamed over `path`; false with `error` set.
bool WritePNG(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba, std::string* error = nullptr);

}  // namespace render
