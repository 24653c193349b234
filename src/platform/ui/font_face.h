// One typeface of a font file, on FreeType: which characters it has, its metrics and kerning at a
// pixel size, and its glyphs rendered as coverage bitmaps or signed distance fields.
//
// The face keeps the file's bytes for its whole life (FreeType reads them lazily). Bold is made
// by emboldening the outline; italic is left to whoever places the glyph (a shear of its quad).
// Main thread (FreeType's library object is not shared across threads here).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

struct FontMetrics {
    float ascent = 0;      // baseline to the top of the tallest glyphs, pixels, positive
    float descent = 0;     // baseline to the bottom, pixels, positive
    float lineHeight = 0;  // baseline to baseline
};

enum class GlyphRenderMode { Coverage, SignedDistance };

// A rendered glyph: one byte per pixel, rows top to bottom. For a signed distance field 128 is the
// outline, larger is inside.
struct GlyphBitmap {
    int width = 0, height = 0;
    int left = 0;          // pen to the bitmap's left edge, pixels
    int top = 0;           // baseline to the bitmap's top edge, pixels (up)
    float advance = 0;     // pen movement, pixels
    std::vector<std::uint8_t> pixels;
};

class FontFace {
public:
    // Null with `error` set when FreeType does not read the bytes as a font (or the face index is
    // not in the collection).
    static std::unique_ptr<FontFace> Load(std::vector<std::uint8_t> bytes, int faceIndex, std::string* error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& familyName() const { return m_family; }
    int faceCount() const { return m_faceCount; }

    // 0 when the face has no glyph for the character.
    unsigned GlyphIndex(char32_t character) const;
    FontMetrics Metrics(int pixelSize);
    // Horizontal kerning between two glyph indices at a size, pixels (0 without a kerning table).
    float Kerning(unsigned left, unsigned right, int pixelSize);
    bool hasKerning() const;

    // Renders glyph `index` (0 is the face's missing-glyph shape); false with `error` set when
    // FreeType fails. `sdfSpread` is the distance in pixels that the field covers on each side.
    bool Render(unsigned index, int pixelSize, bool bold, GlyphRenderMode mode, int sdfSpread, GlyphBitmap& out,
                std::string* error);

private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl);
    bool SelectSize(int pixelSize);

    std::unique_ptr<Impl> m_impl;
    std::string m_family;
    int m_faceCount = 0;
};

}  // namespace ui
