// A dynamic font: a typeface on FreeType whose glyphs are rendered on demand into one growing
// atlas texture, per pixel size and boldness.
//
// Ask for the characters of a text first (RequestCharactersInTexture), then read each one's
// CharacterInfo. A character the face lacks comes from the first fallback font that has it, or is
// drawn as the face's missing-glyph shape (logged once per character). When the atlas grows, or
// is cleared because even its largest size is full, every listener of the texture-rebuilt event
// is told: meshes built earlier must take new texture coordinates. Growing keeps each glyph's
// pixel rectangle, so character infos read before it stay valid; a clear (logged) invalidates
// them. Fonts are an asset kind of the package (font_asset_kind.h). Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/content/assets.h"
#include "platform/render/texture.h"
#include "platform/ui/font_face.h"
#include "platform/ui/glyph_atlas.h"

namespace render {
class Material;
}

namespace ui {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
const char* ToString(FontStyle style);
inline bool IsBold(FontStyle s) { return s == FontStyle::Bold || s == FontStyle::BoldAndItalic; }
inline bool IsItalic(FontStyle s) { return s == FontStyle::Italic || s == FontStyle::BoldAndItalic; }
inline FontStyle MakeStyle(bool bold, bool italic) {
    return static_cast<FontStyle>((bold ? 1 : 0) | (italic ? 2 : 0));
}

// Texture coordinates of a glyph (v = 0 at the bottom row, as the rasteriser samples).
struct UvRect {
    float uMin = 0, vMin = 0, uMax = 0, vMax = 0;
};

struct CharacterInfo {
    char32_t index = 0;          // the character
    int size = 0;                // pixel size
    FontStyle style = FontStyle::Normal;
    float advance = 0;           // pen movement, pixels
    int minX = 0, maxX = 0;      // glyph box from the pen, pixels
    int minY = 0, maxY = 0;      // glyph box from the baseline (y up), pixels
    AtlasRect glyphRect;         // where the glyph's pixels are in the atlas
    unsigned glyphIndex = 0;     // in the face that drew it
    int face = 0;                // 0: this font, n: its n-th fallback
    bool missing = false;        // drawn as the missing-glyph shape
};

class Font : public content::Asset {
public:
    static constexpr std::string_view TYPE_NAME = "Font";

    // Null with `error` set when the bytes are not a font FreeType reads. `faceIndex` picks a face
    // of a collection (.ttc).
    static std::shared_ptr<Font> Load(std::vector<std::uint8_t> bytes, int faceIndex, std::string* error);
    static std::shared_ptr<Font> LoadFile(const std::string& path, int faceIndex, std::string* error);

    // Renders every glyph once, at `samplingSize` pixels, as a signed distance field covering
    // `spread` pixels on each side of the outline; texts of any size scale those glyphs.
    void UseDistanceField(int samplingSize, int spread);
    bool isDistanceField() const { return m_mode == GlyphRenderMode::SignedDistance; }
    int samplingSize() const { return m_samplingSize; }
    int spread() const { return m_spread; }
    // The size glyphs of a text at `pixelSize` are rendered at.
    int RenderSize(int pixelSize) const { return isDistanceField() ? m_samplingSize : pixelSize; }
    ~Font() override;

    std::string_view typeName() const override { return TYPE_NAME; }
    const std::string& familyName() const { return m_face->familyName(); }

    // Fonts asked, in order, for characters this one lacks.
    void SetFallbackFonts(std::vector<std::shared_ptr<Font>> fonts) { m_fallbacks = std::move(fonts); }
    const std::vector<std::shared_ptr<Font>>& fallbackFonts() const { return m_fallbacks; }

    // This font or a fallback has a glyph for the character.
    bool HasCharacter(char32_t character) const;
    FontMetrics Metrics(int pixelSize);
    // Kerning between two characters drawn at a size, pixels (0 across faces).
    float GetKerning(const CharacterInfo& left, const CharacterInfo& right);

    // Renders the characters not yet in the atlas. False when one could not be placed (the atlas
    // is full even after a clear) or rendered; the others are there.
    bool RequestCharactersInTexture(std::u32string_view characters, int pixelSize, FontStyle style);
    bool RequestCharacter(char32_t character, int pixelSize, FontStyle style);
    // The info of a character requested before; false when it is not in the atlas.
    bool GetCharacterInfo(char32_t character, CharacterInfo& info, int pixelSize, FontStyle style) const;
    UvRect GetUvRect(const CharacterInfo& info) const;

    const std::shared_ptr<content::Texture2D>& texture() const { return m_atlas.texture(); }
    const GlyphAtlas& atlas() const { return m_atlas; }
    // Counts growths and clears of the atlas.
    int textureVersion() const { return m_textureVersion; }
    // A "UI/Default" material over the atlas (its texture follows the atlas).
    const std::shared_ptr<render::Material>& material();
    // The atlas as a material's texture slot: bilinear, clamped.
    render::TextureRef AtlasTextureRef() const;

    // The texture-rebuilt event of every font. Returns a token for the removal.
    using RebuiltListener = std::function<void(Font& font)>;
    static int AddTextureRebuiltListener(RebuiltListener listener);
    static void RemoveTextureRebuiltListener(int token);

    // Test-only: a small atlas to fill quickly.
    void ResetAtlasForTests(int initialSize, int maxSize);

    explicit Font(std::unique_ptr<FontFace> face);

private:
    using Key = std::tuple<char32_t, int, bool>;
    bool Render(char32_t character, int pixelSize, bool bold, CharacterInfo& out);
    void RaiseTextureRebuilt();

    std::unique_ptr<FontFace> m_face;
    std::vector<std::shared_ptr<Font>> m_fallbacks;
    GlyphAtlas m_atlas;
    std::map<Key, CharacterInfo> m_glyphs;
    std::map<int, FontMetrics> m_metrics;
    std::shared_ptr<render::Material> m_material;
    std::vector<char32_t> m_reportedMissing;
    int m_textureVersion = 0;
    GlyphRenderMode m_mode = GlyphRenderMode::Coverage;
    int m_samplingSize = 0, m_spread = 0;
};

}  // namespace ui
