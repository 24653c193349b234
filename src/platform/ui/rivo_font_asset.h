// The rich-text element's font asset: a font whose glyphs are signed distance fields rendered
// once at a sampling size (FreeType's SDF renderer) into a growing atlas, and the shared material
// that draws them ("Harbel/Rivo/Distance Field" over the atlas). Every text of the asset shares
// that material unless it is given another; the material's main texture follows the atlas when it
// grows. Fallback assets lend their glyphs (drawn into this asset's atlas). It is an asset kind of
// the package: a "font" location loaded as "RivoFontAsset". Main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/assets.h"
#include "platform/ui/font.h"

namespace render {
class Material;
}

namespace ui {

class RivoFontAsset : public content::Asset {
public:
    static constexpr std::string_view TYPE_NAME = "RivoFontAsset";
    static constexpr int DEFAULT_SAMPLING_SIZE = 48;
    static constexpr int DEFAULT_SPREAD = 6;

    // Null with `error` set when the bytes are no font.
    static std::shared_ptr<RivoFontAsset> Load(std::vector<std::uint8_t> bytes, int faceIndex, std::string* error,
                                              int samplingSize = DEFAULT_SAMPLING_SIZE, int spread = DEFAULT_SPREAD);
    static std::shared_ptr<RivoFontAsset> LoadFile(const std::string& path, int faceIndex, std::string* error,
                                                  int samplingSize = DEFAULT_SAMPLING_SIZE, int spread = DEFAULT_SPREAD);
    explicit RivoFontAsset(std::shared_ptr<Font> font);
    ~RivoFontAsset() override;
    RivoFontAsset(const RivoFontAsset&) = delete;
    RivoFontAsset& operator=(const RivoFontAsset&) = delete;

    std::string_view typeName() const override { return TYPE_NAME; }
    const std::shared_ptr<Font>& font() const { return m_font; }
    const std::shared_ptr<content::Texture2D>& atlasTexture() const { return m_font->texture(); }
    // The shared material (made on first use).
    const std::shared_ptr<render::Material>& material();
    void SetFallbackFontAssets(std::vector<std::shared_ptr<RivoFontAsset>> assets);
    const std::vector<std::shared_ptr<RivoFontAsset>>& fallbackFontAssets() const { return m_fallbacks; }

private:
    std::shared_ptr<Font> m_font;
    std::shared_ptr<render::Material> m_material;
    std::vector<std::shared_ptr<RivoFontAsset>> m_fallbacks;
    int m_listener = 0;
};

}  // namespace ui
