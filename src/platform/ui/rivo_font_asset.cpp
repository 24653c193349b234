/*
 * Wraps a Font switched to distance-field glyphs and keeps the material drawing it pointed at the
 * current atlas texture. The loaders make the font, set its sampling size and spread, then build
 * the asset. The atlas binding is refreshed from two sides: a rebuild listener, and a check
 * whenever the material is requested.
 */
#include "platform/ui/rivo_font_asset.h"

#include "platform/render/material.h"
#include "platform/ui/rivo_shaders.h"

namespace ui {

RivoFontAsset::RivoFontAsset(std::shared_ptr<Font> font) : m_font(std::move(font)) {
    m_name = m_font->name();
    // The listener is registered for fonts in general, so the callback filters by address. It
    // captures a raw this, which is why the destructor must remove it.
    m_listener = Font::AddTextureRebuiltListener([this](Font& f) {
        if (&f == m_font.get() && m_material) m_material->SetMainTexture(m_font->AtlasTextureRef());
    });
}

RivoFontAsset::~RivoFontAsset() { Font::RemoveTextureRebuiltListener(m_listener); }

std::shared_ptr<RivoFontAsset> RivoFontAsset::Load(std::vector<std::uint8_t> bytes, int faceIndex, std::string* error,
                                                   int samplingSize, int spread) {
    auto font = Font::Load(std::move(bytes), faceIndex, error);
    if (!font) return nullptr;
    font->UseDistanceField(samplingSize, spread);
    return std::make_shared<RivoFontAsset>(std::move(font));
}

std::shared_ptr<RivoFontAsset> RivoFontAsset::LoadFile(const std::string& path, int faceIndex, std::string* error,
                                                       int samplingSize, int spread) {
    auto font = Font::LoadFile(path, faceIndex, error);
    if (!font) return nullptr;
    font->UseDistanceField(samplingSize, spread);
    return std::make_shared<RivoFontAsset>(std::move(font));
}

const std::shared_ptr<render::Material>& RivoFontAsset::material() {
    if (!m_material) {
        RegisterRivoShaders();
        m_material = std::make_shared<render::Material>(RIVO_DISTANCE_FIELD_SHADER);
        m_material->SetName(m_name + " Material");
    }
    // Compares texture identity, so an unchanged atlas costs no new binding.
    if (m_material->mainTexture().identity() != m_font->texture().get()) m_material->SetMainTexture(m_font->AtlasTextureRef());
    return m_material;
}

void RivoFontAsset::SetFallbackFontAssets(std::vector<std::shared_ptr<RivoFontAsset>> assets) {
    m_fallbacks = std::move(assets);
    std::vector<std::shared_ptr<Font>> fonts;
    // Null entries stay in m_fallbacks but are not passed to the font.
    for (const auto& a : m_fallbacks)
        if (a) fonts.push_back(a->font());
    m_font->SetFallbackFonts(std::move(fonts));
}

}  // namespace ui
