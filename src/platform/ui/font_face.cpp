/*
 * Opens a font file held in memory with FreeType and answers for its metrics, kerning and rendered
 * glyphs. Load builds the Impl that owns bytes and face, and the other methods work on that face.
 * The current pixel size is state of the face: calls that depend on it go through SelectSize
 * first, so sizes may be mixed freely between calls. Render goes through FreeType's single glyph
 * slot and copies the result out, because the next load overwrites it.
 */
#include "platform/ui/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstring>

namespace ui {
namespace {

// One library object for the process, made on first use and kept (faces outlive any scope).
FT_Library Library() {
    // The initialiser runs once, so a failed start is remembered as null and not retried; Load
    // then reports it on each call.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) return static_cast<FT_Library>(nullptr);
        return lib;
    }();
    return library;
}

std::string FreeTypeError(const char* what, FT_Error code) {
    // FT_Error_String gives null when FreeType was built without error texts; the message then
    // carries the number alone.
    const char* text = FT_Error_String(code);
    return std::string(what) + " (FreeType error " + std::to_string(code) + (text ? std::string(": ") + text : std::string()) + ")";
}

// FreeType positions here are 26.6 fixed point, 64 units to the pixel: 96 becomes 1.5.
float FromFixed(FT_Pos v) { return static_cast<float>(v) / 64.0f; }

}  // namespace

struct FontFace::Impl {
    // FreeType does not copy a memory font, so this buffer must stay unchanged until the face is
    // closed. The destructor body closes the face before the members are destroyed, which keeps
    // that order.
    std::vector<std::uint8_t> bytes;
    FT_Face face = nullptr;
    // Size last set on the face, -1 before the first; SelectSize relies on no other code changing
    // the face's size.
    int selectedSize = -1;
    ~Impl() {
        if (face) FT_Done_Face(face);
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
    FT_Face f = m_impl->face;
    m_family = f->family_name ? f->family_name : "";
    m_faceCount = static_cast<int>(f->num_faces);
}

FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Load(std::vector<std::uint8_t> bytes, int faceIndex, std::string* error) {
    FT_Library lib = Library();
    if (!lib) {
        if (error) *error = "FreeType did not start";
        return nullptr;
    }
    if (bytes.empty()) {
        if (error) *error = "no font bytes";
        return nullptr;
    }
    // A negative index only probes the file in FreeType and gives no usable face, so it is turned
    // into the first face.
    if (faceIndex < 0) faceIndex = 0;
    auto impl = std::make_unique<Impl>();
    // Moved to its final place before opening, since FreeType keeps the pointer passed below.
    impl->bytes = std::move(bytes);
    const FT_Error e = FT_New_Memory_Face(lib, impl->bytes.data(), static_cast<FT_Long>(impl->bytes.size()), faceIndex, &impl->face);
    if (e != 0) {
        impl->face = nullptr;
        if (error) *error = FreeTypeError("not a font file", e);
        return nullptr;
    }
    if (!FT_IS_SCALABLE(impl->face)) {
        if (error) *error = "not a scalable font";
        return nullptr;
    }
    FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
    return std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
}

unsigned FontFace::GlyphIndex(char32_t character) const { return FT_Get_Char_Index(m_impl->face, character); }

bool FontFace::hasKerning() const { return FT_HAS_KERNING(m_impl->face); }

bool FontFace::SelectSize(int pixelSize) {
    // Out-of-range sizes are clamped, not refused: 0 selects 1 and 5000 selects 1000.
    pixelSize = std::clamp(pixelSize, 1, 1000);
    if (m_impl->selectedSize == pixelSize) return true;
    if (FT_Set_Pixel_Sizes(m_impl->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
    m_impl->selectedSize = pixelSize;
    return true;
}

FontMetrics FontFace::Metrics(int pixelSize) {
    FontMetrics m;
    if (!SelectSize(pixelSize)) return m;
    const FT_Size_Metrics& s = m_impl->face->size->metrics;
    m.ascent = FromFixed(s.ascender);
    // FreeType's descender is negative below the baseline, so the sign is turned: -320 becomes 5
    // pixels.
    m.descent = -FromFixed(s.descender);
    m.lineHeight = FromFixed(s.height);
    return m;
}

float FontFace::Kerning(unsigned left, unsigned right, int pixelSize) {
    // Index 0 is the missing glyph, which has no meaningful pair; this and each failure below give
    // 0, so callers can add the result unconditionally.
    if (!hasKerning() || left == 0 || right == 0 || !SelectSize(pixelSize)) return 0;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(m_impl->face, left, right, FT_KERNING_DEFAULT, &delta) != 0) return 0;
    return FromFixed(delta.x);
}

bool FontFace::Render(unsigned index, int pixelSize, bool bold, GlyphRenderMode mode, int sdfSpread, GlyphBitmap& out,
                      std::string* error) {
    if (!SelectSize(pixelSize)) {
        if (error) *error = "cannot select size " + std::to_string(pixelSize);
        return false;
    }
    FT_Face face = m_impl->face;
    // Outlines only: embedded bitmaps would bypass emboldening and the distance-field renderer.
    FT_Error e = FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL);
    if (e != 0) {
        if (error) *error = FreeTypeError("cannot load glyph", e);
        return false;
    }
    // Emboldening alters both the outline and the slot's advance, so it has to come before the
    // advance is read and the glyph rendered.
    if (bold) FT_GlyphSlot_Embolden(face->glyph);
    if (mode == GlyphRenderMode::SignedDistance) {
        FT_Int spread = std::clamp(sdfSpread, 2, 32);
        // The spread belongs to the renderer modules of the shared library, not to this face, so
        // it is set again before each distance-field render; another face may have used a
        // different one.
        FT_Property_Set(Library(), "sdf", "spread", &spread);
        FT_Property_Set(Library(), "bsdf", "spread", &spread);
    }
    FT_GlyphSlot slot = face->glyph;
    // Taken before the empty-outline return, so a space still moves the pen.
    out.advance = FromFixed(slot->advance.x);
    // Empty outlines (spaces) have nothing to render.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0) {
        out.width = out.height = out.left = out.top = 0;
        out.pixels.clear();
        return true;
    }
    e = FT_Render_Glyph(slot, mode == GlyphRenderMode::SignedDistance ? FT_RENDER_MODE_SDF : FT_RENDER_MODE_NORMAL);
    if (e != 0) {
        if (error) *error = FreeTypeError("cannot render glyph", e);
        return false;
    }
    const FT_Bitmap& b = slot->bitmap;
    out.width = static_cast<int>(b.width);
    out.height = static_cast<int>(b.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        const int pitch = b.pitch;
        // A negative pitch means the bottom row comes first in memory. With 3 rows and pitch -8,
        // output row 0 is read from offset 16.
        const unsigned char* row = pitch >= 0 ? b.buffer + static_cast<std::ptrdiff_t>(y) * pitch
                                              : b.buffer + static_cast<std::ptrdiff_t>(out.height - 1 - y) * (-pitch);
        if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width), row,
                        static_cast<std::size_t>(out.width));
        } else if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
            // One bit per pixel, leftmost in the high bit: x = 10 tests mask 0x20 of byte 1.
            for (int x = 0; x < out.width; ++x)
                out.pixels[static_cast<std::size_t>(y * out.width + x)] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
    }
    return true;
}

}  // namespace ui
