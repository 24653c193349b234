/*
 * Encodes RGBA8 pixels into PNG bytes in memory, then passes them to an atomic file write, so a
 * failed encode returns before the target path is involved. An empty vector is how the encoding
 * step reports failure to the writing step.
 */
#include "platform/render/png.h"

#include <stb/stb_image_write.h>

#include "platform/engine/atomic_file.h"

namespace render {

std::vector<std::uint8_t> EncodePNG(int width, int height, std::span<const std::uint8_t> rgba) {
    std::vector<std::uint8_t> out;
    // Widened before multiplying so the product is not computed in int; a 2x2 image needs exactly
    // 16 bytes.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return out;
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), p, p + size);
    };
    // The stride of width * 4 means rows are tightly packed. On failure, bytes already appended
    // are dropped.
    if (stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4) == 0) out.clear();
    return out;
}

bool WritePNG(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba, std::string* error) {
    const std::vector<std::uint8_t> png = EncodePNG(width, height, rgba);
    if (png.empty()) {
        if (error) *error = "cannot encode a " + std::to_string(width) + "x" + std::to_string(height) + " PNG";
        return false;
    }
    return engine::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), error);
}

}  // namespace render
