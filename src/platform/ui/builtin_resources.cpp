/*
 * Hands out one shared white texture, a sprite spanning it and a default material, each built at
 * its first request and kept in a function-local static. The sprite pulls in the texture, so
 * either may be asked for first. The material is mutable, so a change made through one holder
 * shows for all.
 */
#include "platform/ui/builtin_resources.h"

#include <vector>

#include "platform/content/assets.h"
#include "platform/render/material.h"

namespace ui {

const std::shared_ptr<const content::Texture2D>& BuiltinResources::WhiteTexture() {
    // 4 x 4 pixels of four bytes make 64 bytes, all 255.
    static const std::shared_ptr<const content::Texture2D> t =
        std::make_shared<content::Texture2D>(4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255));
    return t;
}

render::TextureRef BuiltinResources::WhiteTextureRef() { return render::TextureRef(WhiteTexture()); }

const std::shared_ptr<const content::Sprite>& BuiltinResources::WhiteSprite() {
    static const std::shared_ptr<const content::Sprite> s = content::Sprite::Whole(WhiteTexture());
    return s;
}

const std::shared_ptr<render::Material>& BuiltinResources::DefaultUIMaterial() {
    static const std::shared_ptr<render::Material> m = [] {
        auto mat = std::make_shared<render::Material>("UI/Default");
        mat->SetName("Default UI Material");
        return mat;
    }();
    return m;
}

}  // namespace ui
