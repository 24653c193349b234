// JPEG decoding through libjpeg-turbo (stb_image 2.27's JPEG decoder reads outside its tables on
// damaged Huffman data). Internal to image_decoder.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/content/image_decoder.h"

namespace content {

// The declared size is checked against `limits` and the data before any pixel is decoded. False
// with `error` set on any fault.
bool DecodeJpeg(std::span<const std::uint8_t> file, DecodedImage& out, std::string* error, const ImageLimits& limits);

}  // namespace content
