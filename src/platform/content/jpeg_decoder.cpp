#include "platform/content/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace content {
namespace {

// A JPEG needs at least one bit for the DC value of each 8x8 block: more pixels than that is a
// lie about the size.
constexpr std::int64_t JPEG_MAX_PIXELS_PER_BYTE = 64 * 8;
constexpr std::int64_t HEADER_SLACK = 4096;
// Progressive files may carry any number of scans, each a pass over the whole image.
constexpr int MAX_SCANS = 256;
constexpr long MAX_DECODER_MEMORY = 256L << 20;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg cannot return from its error handler; it jumps back to DecodeJpeg's frame, where only
// plain data lives across the jump.
[[noreturn]] void OnError(j_common_ptr info) {
    auto* e = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}
void OnMessage(j_common_ptr, int) {}  // warnings of recoverable damage are not logged

struct ScanLimit {
    jpeg_progress_mgr base;
    ErrorManager* errors;
};
void OnProgress(j_common_ptr info) {
    auto* limit = reinterpret_cast<ScanLimit*>(info->progress);
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > MAX_SCANS) {
        std::snprintf(limit->errors->message, sizeof limit->errors->message, "more than %d scans", MAX_SCANS);
        std::longjmp(limit->errors->jump, 1);
    }
}

enum class Stage { Ok, Fault, TooLarge };

// All C: nothing with a destructor is alive between setjmp and a longjmp.
Stage Run(jpeg_decompress_struct& d, ErrorManager& errors, std::span<const std::uint8_t> file, const ImageLimits& limits,
          std::uint8_t* (*grow)(void*, std::size_t), void* context, int& width, int& height) {
    ScanLimit scans{};
    scans.base.progress_monitor = &OnProgress;
    scans.errors = &errors;
    if (setjmp(errors.jump)) return Stage::Fault;
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    d.progress = &scans.base;
    d.mem->max_memory_to_use = MAX_DECODER_MEMORY;
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) return Stage::Fault;
    const std::int64_t w = d.image_width, h = d.image_height, pixels = w * h;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    if (w <= 0 || h <= 0 || w > limits.maxSide || h > limits.maxSide || pixels > limits.maxPixels) return Stage::TooLarge;
    if (pixels > static_cast<std::int64_t>(file.size()) * JPEG_MAX_PIXELS_PER_BYTE + HEADER_SLACK) return Stage::TooLarge;
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    if (d.output_width != d.image_width || d.output_height != d.image_height || d.output_components != 4) return Stage::Fault;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::uint8_t* pixelsOut = grow(context, row * static_cast<std::size_t>(h));
    while (d.output_scanline < d.output_height) {
        JSAMPROW line = pixelsOut + row * d.output_scanline;
        if (jpeg_read_scanlines(&d, &line, 1) != 1) return Stage::Fault;
    }
    jpeg_finish_decompress(&d);
    return Stage::Ok;
}

std::uint8_t* Grow(void* context, std::size_t bytes) {
    auto* rgba = static_cast<std::vector<std::uint8_t>*>(context);
    rgba->assign(bytes, 0);
    return rgba->data();
}

}  // namespace

bool DecodeJpeg(std::span<const std::uint8_t> file, DecodedImage& out, std::string* error, const ImageLimits& limits) {
    jpeg_decompress_struct d{};
    ErrorManager errors{};
    d.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = &OnError;
    errors.base.emit_message = &OnMessage;
    jpeg_create_decompress(&d);
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    const Stage stage = Run(d, errors, file, limits, &Grow, &rgba, width, height);
    jpeg_destroy_decompress(&d);
    switch (stage) {
        case Stage::Ok:
            out.width = width;
            out.height = height;
            out.rgba = std::move(rgba);
            return true;
        case Stage::TooLarge:
            if (error) *error = "JPEG of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is too large or cannot fit in " +
                                std::to_string(file.size()) + " bytes";
            return false;
        case Stage::Fault: break;
    }
    if (error) *error = std::string("damaged JPEG: ") + (errors.message[0] ? errors.message : "cannot be decoded");
    return false;
}

}  // namespace content
