// Meshes from anywhere (scripts build them): any positions, colours, coordinates and indices draw
// inside the viewport or are refused; nothing outside it is written. The bytes are read as floats
// for 12 vertices (position, uv), then int32 indices.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/engine/log.h"
#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

// Turns one input into a single draw call: the leading floats fill the vertices, one settings byte
// picks shader and projection, and the remaining bytes become triangle indices. The draw goes to a
// viewport set inside a larger cleared target, and a coloured pixel in the border around it aborts
// the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        return true;
    }();
    (void)quiet;
    constexpr int VERTICES = 12, W = 24, H = 20;
    const std::size_t vertexBytes = VERTICES * 5 * sizeof(float);
    // 12 vertices of 5 floats take 240 bytes and the settings byte is number 240, so 241 bytes is
    // the shortest input that draws.
    if (size < vertexBytes + 1) return 0;
    std::vector<engine::Vector3> positions(VERTICES);
    std::vector<engine::Vector2> uv(VERTICES);
    for (int i = 0; i < VERTICES; ++i) {
        float f[5];
        std::memcpy(f, data + static_cast<std::size_t>(i) * sizeof f, sizeof f);
        positions[static_cast<std::size_t>(i)] = {f[0], f[1], f[2]};
        uv[static_cast<std::size_t>(i)] = {f[3], f[4]};
    }
    // Rounds down to whole triangles: 270 bytes leave 29, which hold 7 integers, so 6 indices are
    // kept.
    std::vector<std::int32_t> indices((size - vertexBytes - 1) / 4 / 3 * 3);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!indices.empty()) std::memcpy(indices.data(), data + vertexBytes + 1, indices.size() * 4);
    render::Mesh mesh("fuzz");
    mesh.SetVertices(positions);
    mesh.SetUVs(0, uv);
    mesh.SetTriangles(indices);

    static const char* shaders[] = {"UI/Default", "Unlit/Texture", "Hidden/Custom/boom", "UI/Particles/Additive"};
    render::Material material(shaders[data[vertexBytes] % 4]);
    render::FrameBuffer target(W + 8, H + 8);
    target.ClearColor({0, 0, 0, 0});
    render::DrawList list;
    // Bit 2 is independent of the two low bits that choose the shader: 6 gives shader 2 with
    // perspective.
    const bool perspective = (data[vertexBytes] & 4) != 0;
    list.Reset(&target, {4, 4, W, H},
               perspective ? engine::Matrix4x4::Perspective(60, 1.2f, 0.1f, 100) : engine::Matrix4x4::Ortho(0, W, H, 0, -1, 1));
    list.Add({.mesh = &mesh, .material = &material});
    render::Graphics::Execute(list);
    for (int y = 0; y < H + 8; ++y)
        for (int x = 0; x < W + 8; ++x) {
            const bool inside = x >= 4 && x < W + 4 && y >= 4 && y < H + 4;
            const std::uint8_t* p = target.pixel(x, y);
            if (!inside && (p[0] | p[1] | p[2] | p[3]) != 0) std::abort();
        }
    return 0;
}
