// Resources every UI has without loading anything: an opaque white texture and a sprite over it
// (what an Image without a sprite draws), and the default UI material ("UI/Default" shader).
// Created on first use and shared; main thread.
#pragma once

#include <memory>

#include "platform/render/texture.h"

namespace content {
class Sprite;
class Texture2D;
}
namespace render {
class Material;
}

namespace ui {

class BuiltinResources {
public:
    static const std::shared_ptr<const content::Texture2D>& WhiteTexture();
    static render::TextureRef WhiteTextureRef();
    // 4 x 4 white pixels, no borders, pivot at the centre.
    static const std::shared_ptr<const content::Sprite>& WhiteSprite();
    // "Default UI Material": the shader "UI/Default", white, no stencil.
    static const std::shared_ptr<render::Material>& DefaultUIMaterial();
};

}  // namespace ui
