/*
 * Turns characters into glyph rectangles in an atlas texture and caches the result by character,
 * rendered size and boldness. RequestCharacter fills the cache through Render, which picks a face,
 * rasterises the glyph and places it in the atlas; GetCharacterInfo and GetUvRect then only read.
 * Adding a glyph can grow or clear the atlas, and either one runs RaiseTextureRebuilt, which
 * updates the material and calls the listeners shared by all fonts. Texture coordinates must
 * therefore be taken after the last request, not between requests.
 */
#include "platform/ui/font.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/engine/log.h"
#include "platform/render/material.h"

namespace ui {
namespace {

constexpr std::size_t MAX_REPORTED_MISSING = 32;

struct RebuiltListeners {
    int next = 1;
    std::vector<std::pair<int, Font::RebuiltListener>> list;
};
// A function-local static is built at first use, so listeners can be registered even during static
// initialisation.
RebuiltListeners& Listeners() {
    static RebuiltListeners listeners;
    return listeners;
}

// Pads to four digits and lets longer codes grow: 0x41 gives U+0041, 0x1F600 gives U+1F600.
std::string Hex(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

}  // namespace

const char* ToString(FontStyle style) {
    switch (style) {
        case FontStyle::Normal: return "Normal";
        case FontStyle::Bold: return "Bold";
        case FontStyle::Italic: return "Italic";
        case FontStyle::BoldAndItalic: return "BoldAndItalic";
    }
    return "Normal";
}

Font::Font(std::unique_ptr<FontFace> face) : m_face(std::move(face)) {}
Font::~Font() = default;

std::shared_ptr<Font> Font::Load(std::vector<std::uint8_t> bytes, int faceIndex, std::string* error) {
    auto face = FontFace::Load(std::move(bytes), faceIndex, error);
    if (!face) return nullptr;
    auto font = std::make_shared<Font>(std::move(face));
    font->m_name = font->familyName();
    return font;
}

std::shared_ptr<Font> Font::LoadFile(const std::string& path, int faceIndex, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // A failed tellg gives -1, which becomes an empty buffer here; the read is then skipped and
    // Load gets no bytes.
    std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    return Load(std::move(bytes), faceIndex, error);
}

// Asks the fallbacks' own faces, not their fallbacks in turn, which matches the search in Render.
bool Font::HasCharacter(char32_t character) const {
    if (m_face->GlyphIndex(character) != 0) return true;
    return std::any_of(m_fallbacks.begin(), m_fallbacks.end(),
                       [&](const std::shared_ptr<Font>& f) { return f && f->m_face->GlyphIndex(character) != 0; });
}

FontMetrics Font::Metrics(int pixelSize) {
    auto it = m_metrics.find(pixelSize);
    if (it != m_metrics.end()) return it->second;
    return m_metrics[pixelSize] = m_face->Metrics(pixelSize);
}

float Font::GetKerning(const CharacterInfo& left, const CharacterInfo& right) {
    // Glyph indices mean something only within one face, so pairs from different faces get no
    // kerning. Face 0 is this font and face n is m_fallbacks[n - 1], the numbering Render assigns.
    if (left.face != right.face || left.size != right.size) return 0;
    FontFace* face = left.face == 0 ? m_face.get() : m_fallbacks[static_cast<std::size_t>(left.face - 1)]->m_face.get();
    return face->Kerning(left.glyphIndex, right.glyphIndex, left.size);
}

bool Font::GetCharacterInfo(char32_t character, CharacterInfo& info, int pixelSize, FontStyle style) const {
    // The key must be built exactly as in RequestCharacter: a request at size 2000 is stored under
    // 1000 and is found only with the same clamp. In distance field mode every size maps to the
    // sampling size.
    auto it = m_glyphs.find({character, std::clamp(RenderSize(pixelSize), 1, 1000), IsBold(style)});
    if (it == m_glyphs.end()) return false;
    info = it->second;
    // Italic is not part of the key, so Normal and Italic share one glyph; the copy carries the
    // style the caller asked for.
    info.style = style;
    return true;
}

UvRect Font::GetUvRect(const CharacterInfo& info) const {
    const float w = static_cast<float>(m_atlas.width()), h = static_cast<float>(m_atlas.height());
    const AtlasRect& r = info.glyphRect;
    // Atlas rows count from the top while v counts from the bottom, hence the flip. In a 256 x 256
    // atlas, a 16 x 32 glyph at (64, 32) gives u 0.25 to 0.3125 and v 0.75 to 0.875. Dividing by
    // the current size is why growth changes the result although the rectangle stays.
    return {static_cast<float>(r.x) / w, 1.0f - static_cast<float>(r.y + r.height) / h, static_cast<float>(r.x + r.width) / w,
            1.0f - static_cast<float>(r.y) / h};
}

bool Font::Render(char32_t character, int pixelSize, bool bold, CharacterInfo& out) {
    FontFace* face = m_face.get();
    int faceNumber = 0;
    unsigned glyph = m_face->GlyphIndex(character);
    // The first fallback with the glyph wins. If none has it, glyph stays 0 and this font's own
    // face draws its missing-glyph shape.
    for (std::size_t i = 0; glyph == 0 && i < m_fallbacks.size(); ++i) {
        if (!m_fallbacks[i]) continue;
        const unsigned g = m_fallbacks[i]->m_face->GlyphIndex(character);
        if (g != 0) {
            glyph = g;
            face = m_fallbacks[i]->m_face.get();
            faceNumber = static_cast<int>(i) + 1;
        }
    }
    out = {};
    out.index = character;
    out.size = pixelSize;
    out.missing = glyph == 0;
    // The list also limits logging: once it holds 32 characters, further missing ones are drawn
    // without a warning.
    if (out.missing && m_reportedMissing.size() < MAX_REPORTED_MISSING &&
        std::find(m_reportedMissing.begin(), m_reportedMissing.end(), character) == m_reportedMissing.end()) {
        m_reportedMissing.push_back(character);
        engine::Log::Warning("[Font] " + m_name + " has no glyph for " + Hex(character) + ", drawn as the missing-glyph shape");
    }
    GlyphBitmap bitmap;
    std::string why;
    if (!face->Render(glyph, pixelSize, bold, m_mode, m_spread, bitmap, &why)) {
        engine::Log::Error("[Font] " + m_name + " " + Hex(character) + ": " + why);
        return false;
    }
    AtlasRect rect;
    bool grew = false;
    bool placed = m_atlas.Add(bitmap.pixels.data(), bitmap.width, bitmap.height, rect, grew);
    // Raised even when the glyph did not fit, since growth alone already changes the coordinates
    // of the glyphs placed before.
    if (grew) RaiseTextureRebuilt();
    if (!placed) {
        engine::Log::Warning("[Font] " + m_name + " atlas is full at " + std::to_string(m_atlas.maxSize()) +
                             " pixels: cleared, texts rebuild their glyphs");
        // The cached rectangles point into the atlas being emptied, so both are cleared before the
        // listeners run; a listener that requests its characters again then gets them rendered
        // afresh.
        m_glyphs.clear();
        m_atlas.Clear();
        RaiseTextureRebuilt();
        if (!m_atlas.Add(bitmap.pixels.data(), bitmap.width, bitmap.height, rect, grew)) return false;
    }
    out.advance = bitmap.advance;
    out.minX = bitmap.left;
    out.maxX = bitmap.left + bitmap.width;
    out.maxY = bitmap.top;
    // The bitmap hangs down from its top edge: top 10 and height 13 give minY -3, three pixels
    // below the baseline.
    out.minY = bitmap.top - bitmap.height;
    out.glyphRect = rect;
    out.glyphIndex = glyph;
    out.face = faceNumber;
    return true;
}

void Font::UseDistanceField(int samplingSize, int spread) {
    m_mode = GlyphRenderMode::SignedDistance;
    m_samplingSize = std::clamp(samplingSize, 8, 256);
    m_spread = std::clamp(spread, 2, 32);
    // Cached infos hold rectangles of the atlas replaced below, so they must go with it.
    m_glyphs.clear();
    // Room between glyphs for an underlay sampled up to one spread away from its glyph.
    m_atlas = GlyphAtlas(GlyphAtlas::DEFAULT_INITIAL_SIZE * 2, GlyphAtlas::DEFAULT_MAX_SIZE, m_spread + 1);
    ++m_textureVersion;
}

bool Font::RequestCharacter(char32_t character, int pixelSize, FontStyle style) {
    pixelSize = std::clamp(RenderSize(pixelSize), 1, 1000);
    const Key key{character, pixelSize, IsBold(style)};
    if (m_glyphs.count(key)) return true;
    CharacterInfo info;
    if (!Render(character, pixelSize, IsBold(style), info)) return false;
    m_glyphs[key] = info;
    return true;
}

bool Font::RequestCharactersInTexture(std::u32string_view characters, int pixelSize, FontStyle style) {
    bool ok = true;
    // The request stands before "&& ok" so that one failure does not short-circuit the remaining
    // characters.
    for (char32_t c : characters) ok = RequestCharacter(c, pixelSize, style) && ok;
    return ok;
}

const std::shared_ptr<render::Material>& Font::material() {
    if (!m_material) {
        m_material = std::make_shared<render::Material>("UI/Default");
        m_material->SetName(m_name + " Material");
    }
    // UseDistanceField and ResetAtlasForTests replace the atlas without touching the material, so
    // the texture is compared on each call.
    if (m_material->mainTexture().identity() != texture().get()) m_material->SetMainTexture(AtlasTextureRef());
    return m_material;
}

render::TextureRef Font::AtlasTextureRef() const {
    return render::TextureRef(texture(), render::FilterMode::Bilinear, render::TextureWrapMode::Clamp);
}

void Font::RaiseTextureRebuilt() {
    // Version and material are updated first, so listeners already see the new state. With the
    // snapshot, a listener added during the round waits for the next one, and one removed during
    // it is still called.
    ++m_textureVersion;
    if (m_material) m_material->SetMainTexture(AtlasTextureRef());
    const auto snapshot = Listeners().list;  // a listener may add or remove listeners
    for (const auto& [token, listener] : snapshot) listener(*this);
}

int Font::AddTextureRebuiltListener(RebuiltListener listener) {
    RebuiltListeners& l = Listeners();
    const int token = l.next++;
    // An empty function gets a token but is not stored, since calling it would throw; removing
    // that token does nothing.
    if (listener) l.list.emplace_back(token, std::move(listener));
    return token;
}

void Font::RemoveTextureRebuiltListener(int token) {
    auto& list = Listeners().list;
    list.erase(std::remove_if(list.begin(), list.end(), [token](const auto& p) { return p.first == token; }), list.end());
}

void Font::ResetAtlasForTests(int initialSize, int maxSize) {
    m_glyphs.clear();
    // Keeps the padding rule of UseDistanceField: spread plus one for distance fields, otherwise
    // one pixel.
    m_atlas = GlyphAtlas(initialSize, maxSize, isDistanceField() ? m_spread + 1 : 1);
    ++m_textureVersion;
}

}  // namespace ui
