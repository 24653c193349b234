/*
 * Turns a blit into a one-command draw list and runs it through Execute, the path that also feeds
 * the frame's counters. Blits share one static list, property block and copy material, so a blit
 * must finish before the next one starts. The screen's buffer is likewise a single static object,
 * resized when it is asked for.
 */
#include "platform/render/graphics.h"

#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/render/material.h"
#include "platform/render/material_property_block.h"
#include "platform/render/mesh.h"
#include "platform/render/png.h"
#include "platform/render/render_stats.h"
#include "platform/render/render_texture.h"

namespace render {
namespace {

// One triangle covering the clip square, texture coordinates 0..1 across it.
const Mesh& FullScreenTriangle() {
    // Allocated once and deliberately never deleted, so no destructor runs for it at exit.
    static const Mesh* mesh = [] {
        auto* m = new Mesh("Blit");
        // Reaching out to 3 puts the square's corner (1, 1) on the long edge. At x = 1, halfway
        // from -1 to 3, u is halfway from 0 to 2, which is 1.
        const engine::Vector3 v[] = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
        const engine::Vector2 uv[] = {{0, 0}, {2, 0}, {0, 2}};
        const std::int32_t tri[] = {0, 1, 2};
        m->SetVertices(v);
        m->SetUVs(0, uv);
        m->SetTriangles(tri);
        return m;
    }();
    return *mesh;
}

struct BlitState {
    DrawList list;
    MaterialPropertyBlock block;
    std::shared_ptr<Material> copy;
};

BlitState& B() {
    static BlitState s;
    return s;
}

}  // namespace

void Graphics::Blit(const TextureRef& source, RenderTexture* dest, const Material* material, int pass) {
    // The draw would otherwise read the pixels it is overwriting.
    if (dest && source.renderTexture.get() == dest) {
        engine::Log::Error("[Render] Blit: the source is the destination; nothing drawn");
        return;
    }
    BlitState& s = B();
    if (!material) {
        if (!s.copy) s.copy = std::make_shared<Material>(Shader::Find("Hidden/BlitCopy"));
        material = s.copy.get();
    }
    FrameBuffer& target = dest ? dest->buffer() : Screen::buffer();
    // The triangle is already in clip space, so the view-projection stays the identity.
    s.list.Reset(&target, target.bounds(), engine::Matrix4x4::Identity());
    s.list.label = "Blit";
    s.block.SetTexture("_MainTex", source);
    DrawCommand command;
    command.mesh = &FullScreenTriangle();
    command.material = material;
    command.pass = pass;
    command.block = &s.block;
    s.list.Add(command);
    Execute(s.list);
    s.block.SetTexture("_MainTex", TextureRef{});  // do not keep the source alive
}

DrawStats Graphics::Execute(const DrawList& list) {
    DrawStats stats;
    RenderBackend::Current().Execute(list, stats);
    RenderStats::AddDraws(stats);
    return stats;
}

FrameBuffer& Screen::buffer() {
    static FrameBuffer screen;
    const int w = engine::Device::screenWidth(), h = engine::Device::screenHeight();
    // A resize leaves the contents undefined and may move the storage, so pixel pointers must not
    // be kept across calls.
    if (screen.width() != w || screen.height() != h) screen.Resize(w, h);
    return screen;
}

std::vector<std::uint8_t> Screen::EncodeToPNG() {
    const FrameBuffer& b = buffer();
    return EncodePNG(b.width(), b.height(), b.color());
}

}  // namespace render
