// Immediate drawing: blits and draw lists executed now on the installed back-end, and the screen's
// frame buffer.
//
// Blit draws `source` over the whole destination (null: the screen) with one full-screen
// triangle, through `material` (none: a plain copy) and `pass` (-1: every pass); the source
// reaches the shader as "_MainTex" without changing the material. Main thread.
#pragma once

#include <memory>

#include "platform/render/draw_list.h"
#include "platform/render/texture.h"

namespace render {

class Material;
class RenderTexture;

class Graphics {
public:
    static void Blit(const TextureRef& source, RenderTexture* dest, const Material* material = nullptr, int pass = -1);
    static void Blit(const TextureRef& source, const std::shared_ptr<RenderTexture>& dest, const Material* material = nullptr,
                     int pass = -1) {
        Blit(source, dest.get(), material, pass);
    }
    // Runs a draw list on the back-end and adds its figures to the frame's counters.
    static DrawStats Execute(const DrawList& list);
};

// The screen's pixels, sized to the device's screen (engine::Device) on every access.
class Screen {
public:
    static FrameBuffer& buffer();
    static std::vector<std::uint8_t> EncodeToPNG();
};

}  // namespace render
