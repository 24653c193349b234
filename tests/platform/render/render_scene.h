// Small builders for render tests: quads in pixel coordinates, test textures, a pixel-space view.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/content/assets.h"
#include "platform/engine/color32.h"
#include "platform/engine/matrix4x4.h"
#include "platform/render/draw_list.h"
#include "platform/render/mesh.h"

namespace rendertest {

// A quad from (x0, y0) to (x1, y1), texture coordinates 0..1 with v = 1 at y0 (the top).
std::unique_ptr<render::Mesh> Quad(float x0, float y0, float x1, float y1, engine::Color32 color = {255, 255, 255, 255});
// A view where one unit is one pixel, y down, origin at the top-left corner.
engine::Matrix4x4 PixelView(int width, int height);
// A size x size checker of `cells` x `cells` squares of two colours.
std::shared_ptr<content::Texture2D> Checker(int size, int cells, engine::Color32 a, engine::Color32 b);
// A horizontal red-to-blue gradient with opaque alpha.
std::shared_ptr<content::Texture2D> Gradient(int width, int height);
engine::Color32 PixelAt(const render::FrameBuffer& buffer, int x, int y);

}  // namespace rendertest
