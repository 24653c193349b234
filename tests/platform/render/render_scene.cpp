/*
 * Builds the geometry, projection and textures that render tests draw with, and reads single
 * pixels back. A quad from Quad fits the projection from PixelView, so its corners can be given
 * directly in target pixels. The textures are filled as rows of four bytes per pixel in r, g, b, a
 * order, the order in which PixelAt also reads a target.
 */
#include "render_scene.h"

namespace rendertest {

std::unique_ptr<render::Mesh> Quad(float x0, float y0, float x1, float y1, engine::Color32 color) {
    auto mesh = std::make_unique<render::Mesh>("quad");
    const engine::Vector3 v[] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    const engine::Vector2 uv[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const engine::Color32 c[] = {color, color, color, color};
    // Both triangles share the diagonal from corner 0 to corner 2.
    const std::int32_t tri[] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(v);
    mesh->SetUVs(0, uv);
    mesh->SetColors(c);
    mesh->SetTriangles(tri);
    return mesh;
}

engine::Matrix4x4 PixelView(int width, int height) {
    // Passing the height as bottom and 0 as top is what turns y downwards.
    return engine::Matrix4x4::Ortho(0, static_cast<float>(width), static_cast<float>(height), 0, -1, 1);
}

std::shared_ptr<content::Texture2D> Checker(int size, int cells, engine::Color32 a, engine::Color32 b) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(size) * size * 4);
    // Whole division, so `size` must be at least `cells`, or the cell width would be 0 and divide
    // x and y below. Size 8 with 2 cells gives squares 4 pixels wide.
    const int cell = size / cells;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const engine::Color32 c = ((x / cell + y / cell) % 2 == 0) ? a : b;
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return std::make_shared<content::Texture2D>(size, size, std::move(px));
}

std::shared_ptr<content::Texture2D> Gradient(int width, int height) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
            // Runs from 0 in the first column to 255 in the last; width 3 gives 0, 127, 255. A
            // single column has no span to divide by and stays at 0.
            const int t = width > 1 ? x * 255 / (width - 1) : 0;
            // Green grows from top to bottom, so rows can be told apart as well; the max keeps a
            // one-row image from dividing by zero.
            p[0] = static_cast<std::uint8_t>(255 - t), p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<std::uint8_t>(t), p[3] = 255;
        }
    return std::make_shared<content::Texture2D>(width, height, std::move(px));
}

engine::Color32 PixelAt(const render::FrameBuffer& buffer, int x, int y) {
    const std::uint8_t* p = buffer.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace rendertest
