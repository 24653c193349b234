/*
 * Turns a string and layout settings into glyph quads plus a description of characters, words,
 * lines and links. Setters store a value and mark the element dirty; UpdateAll walks a list of
 * live elements and rebuilds those that are dirty or whose font atlas has changed version. A
 * rebuild runs the text generator, derives textInfo from its output, records the atlas version and
 * then calls the listeners. Hit testing and FillMesh read that stored result, so they reflect the
 * last rebuild and not later setter calls.
 */
#include "platform/ui/rivo_text.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/ui/text_generator_breaks.h"
#include "platform/ui/text_generator_utf16.h"

namespace ui {
namespace {

// Besides ASCII symbols this covers general and CJK punctuation and the fullwidth forms; the gaps
// between the 0xFF ranges leave out fullwidth digits and letters. The no-break space counts too,
// so it separates words. An apostrophe also splits: "don't" yields two words.
bool IsPunctuation(char32_t c) {
    return (c >= U'!' && c <= U'/') || (c >= U':' && c <= U'@') || (c >= U'[' && c <= U'`') || (c >= U'{' && c <= U'~') ||
           (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) ||
           (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) || c == 0x00A0;
}

// A character that is a word of its own (ideographs, kana).
bool IsSingleCharacterWord(char32_t c) { return IsCjkBreakable(c) && !IsPunctuation(c); }

}  // namespace

void RivoTextInfo::Clear() { *this = RivoTextInfo(); }

namespace {
// Raw, non-owning pointers: the constructor adds an element and the destructor removes it. The
// list is created on first use, so it exists even for an element constructed during static
// initialization.
std::vector<RivoText*>& Live() {
    static std::vector<RivoText*> live;
    return live;
}
}  // namespace

RivoText::RivoText() { Live().push_back(this); }

RivoText::~RivoText() { std::erase(Live(), this); }

// Rebuilding one text can grow an atlas that an earlier text in the same pass was built from, so
// passes repeat until one rebuilds nothing. The limit of three stops elements that keep dirtying
// each other from looping forever. An element rebuilt in two passes counts twice in the result.
int RivoText::UpdateAll() {
    int rebuilt = 0;
    for (int pass = 0; pass < 3; ++pass) {
        bool any = false;
        // By index: a listener may create or destroy elements.
        for (std::size_t i = 0; i < Live().size(); ++i)
            if (Live()[i]->UpdateIfDirty()) any = true, ++rebuilt;
        if (!any) break;
    }
    return rebuilt;
}

// The flag is set before the callback, so an owner that asks isDirty() there gets true. SetDirty()
// in the header sets the flag without this callback.
void RivoText::Dirty() {
    m_dirty = true;
    if (onDirty) onDirty();
}

void RivoText::SetText(std::string text) {
    if (text == m_text) return;
    m_text = std::move(text);
    Dirty();
}

void RivoText::SetFont(std::shared_ptr<RivoFontAsset> font) {
    if (font == m_font) return;
    m_font = std::move(font);
    // Lets the missing-font warning appear again if the new font is null.
    m_reportedNoFont = false;
    Dirty();
}

// May create the font asset's material, since material() makes it on first use.
std::shared_ptr<render::Material> RivoText::sharedMaterial() const {
    if (m_material) return m_material;
    return m_font ? m_font->material() : nullptr;
}

// Has no equality test, so setting the same material again also forces a rebuild. The rebuild is
// needed because meshInfo holds a copy of the material pointer.
void RivoText::SetSharedMaterial(std::shared_ptr<render::Material> material) {
    m_material = std::move(material);
    Dirty();
}

// For settings that map to one field without conversion; the early return keeps repeated calls
// with the same value from causing a rebuild.
#define RIVO_SETTER(Name, field, Type)          \
    void RivoText::Name(Type value) {            \
        if (field == value) return;              \
        field = value;                           \
        Dirty();                                 \
    }
RIVO_SETTER(SetColor, m_settings.color, engine::Color)
RIVO_SETTER(SetFontStyle, m_settings.fontStyle, FontStyle)
RIVO_SETTER(SetAlignment, m_settings.textAnchor, TextAnchor)
RIVO_SETTER(SetEnableAutoSizing, m_settings.resizeTextForBestFit, bool)
RIVO_SETTER(SetLineSpacing, m_settings.lineSpacing, float)
RIVO_SETTER(SetCharacterSpacing, m_settings.characterSpacing, float)
RIVO_SETTER(SetRichText, m_settings.richText, bool)
#undef RIVO_SETTER

void RivoText::SetFontSize(float size) {
    size = std::clamp(size, 1.0f, 1000.0f);
    if (size == m_fontSize) return;
    m_fontSize = size;
    // Layout uses whole sizes: 36.4 is laid out as 36, while fontSize() still returns 36.4.
    m_settings.fontSize = static_cast<int>(std::lround(size));
    Dirty();
}

void RivoText::SetEnableWordWrapping(bool wrap) {
    const HorizontalWrapMode mode = wrap ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow;
    if (mode == m_settings.horizontalOverflow) return;
    m_settings.horizontalOverflow = mode;
    Dirty();
}

void RivoText::SetOverflowMode(RivoOverflowMode mode) {
    if (mode == m_overflow) return;
    m_overflow = mode;
    m_settings.verticalOverflow = mode == RivoOverflowMode::Truncate ? VerticalWrapMode::Truncate : VerticalWrapMode::Overflow;
    Dirty();
}

void RivoText::SetFontSizeRange(int minSize, int maxSize) {
    minSize = std::clamp(minSize, 1, 1000);
    // The minimum is clamped first because it is the lower bound here: a request of (20, 10)
    // becomes (20, 20).
    maxSize = std::clamp(maxSize, minSize, 1000);
    if (minSize == m_settings.resizeTextMinSize && maxSize == m_settings.resizeTextMaxSize) return;
    m_settings.resizeTextMinSize = minSize;
    m_settings.resizeTextMaxSize = maxSize;
    Dirty();
}

void RivoText::SetRect(engine::Vector2 size, engine::Vector2 pivot) {
    size = {std::max(0.0f, size.x), std::max(0.0f, size.y)};
    const auto& e = m_settings.generationExtents;
    if (e.x == size.x && e.y == size.y && m_settings.pivot.x == pivot.x && m_settings.pivot.y == pivot.y) return;
    m_settings.generationExtents = size;
    m_settings.pivot = pivot;
    Dirty();
}

void RivoText::SetScaleFactor(float scale) {
    // Written as a negated comparison so NaN is rejected along with zero and negatives;
    // BuildTextInfo divides by this factor.
    if (!(scale > 0) || scale == m_settings.scaleFactor) return;
    m_settings.scaleFactor = scale;
    Dirty();
}

bool RivoText::isDirty() const {
    // Texts sharing a font share its atlas, so another text's glyphs can make this one stale
    // without any setter call.
    return m_dirty || (m_font && m_font->font()->textureVersion() != m_builtFontVersion);
}

bool RivoText::UpdateIfDirty() {
    if (!isDirty()) return false;
    ForceMeshUpdate();
    return true;
}

void RivoText::ForceMeshUpdate() {
    // Cleared before the listeners run, so a setter called from a listener leaves the element
    // dirty for the next update.
    m_dirty = false;
    ++m_rebuilds;
    m_settings.font = m_font ? m_font->font() : nullptr;
    if (!m_font) {
        if (!m_reportedNoFont) engine::Log::Warning("[RivoText] no font asset: nothing is drawn");
        m_reportedNoFont = true;
        m_generator.Invalidate();
        m_info.Clear();
        m_builtFontVersion = -1;
    } else {
        m_generator.Invalidate();  // a forced update lays out again, whatever the cache holds
        m_generator.Populate(m_text, m_settings);
        BuildTextInfo();
        // Read after Populate, so a version change caused by this text's own glyphs does not make
        // it look stale at the next check.
        m_builtFontVersion = m_font->font()->textureVersion();
    }
    const auto listeners = m_listeners;  // a listener may remove itself
    for (const auto& [token, listener] : listeners) listener(*this);
}

// Must run after Populate, whose output it reads. Characters come first, because words, lines and
// links are all expressed as indices into characterInfo, which differ from positions in the
// string.
void RivoText::BuildTextInfo() {
    m_info.Clear();
    const std::u16string& raw = m_generator.text();
    const auto& verts = m_generator.verts();
    const float spread = static_cast<float>(m_font->font()->spread());
    // Characters of the lines shown.
    for (const TextGlyphRecord& r : m_generator.glyphRecords()) {
        if (!r.lineShown) continue;
        RivoCharacterInfo c;
        c.character = r.character;
        c.index = r.charIndex;
        c.stringLength = r.length;
        c.lineNumber = r.line;
        c.origin = r.x;
        c.xAdvance = r.x + r.advance;
        c.baseLine = r.baseline;
        c.ascender = r.baseline + r.ascender;
        c.descender = r.baseline + r.descender;
        // Converts target pixels back to layout units: 72 pixels at scale 2 is a size of 36.
        c.pointSize = static_cast<float>(r.pixelSize) / m_settings.scaleFactor;
        c.style = r.style;
        c.color = r.color;
        // A character with a quad takes its corners from the four vertices, in the order top left,
        // top right, bottom right, bottom left. One without a quad gets a box from its advance and
        // metrics, so it can still be hit and measured.
        if (r.quad >= 0) {
            c.isVisible = true;
            c.vertexIndex = r.quad * 4;
            const auto q = static_cast<std::size_t>(c.vertexIndex);
            c.topLeft = verts[q].position;
            c.topRight = verts[q + 1].position;
            c.bottomRight = verts[q + 2].position;
            c.bottomLeft = verts[q + 3].position;
        } else {
            c.topLeft = {c.origin, c.ascender, 0};
            c.topRight = {c.xAdvance, c.ascender, 0};
            c.bottomRight = {c.xAdvance, c.descender, 0};
            c.bottomLeft = {c.origin, c.descender, 0};
        }
        if (IsBreakingSpace(c.character) || c.character == 0x00A0) ++m_info.spaceCount;
        m_info.characterInfo.push_back(c);
    }
    auto& chars = m_info.characterInfo;
    m_info.characterCount = static_cast<int>(chars.size());
    // Words: runs of letters and digits on one line; ideographs and kana are words of their own.
    for (int i = 0; i < m_info.characterCount;) {
        // For "ab, cd" the words are {0, 1, 2} and {4, 5, 2}: first index, last index, length. The
        // comma and the space belong to no word.
        const char32_t ch = chars[static_cast<std::size_t>(i)].character;
        if (IsBreakingSpace(ch) || IsPunctuation(ch)) {
            ++i;
            continue;
        }
        int j = i + 1;
        if (!IsSingleCharacterWord(ch)) {
            while (j < m_info.characterCount) {
                const RivoCharacterInfo& n = chars[static_cast<std::size_t>(j)];
                if (n.lineNumber != chars[static_cast<std::size_t>(i)].lineNumber || IsBreakingSpace(n.character) ||
                    IsPunctuation(n.character) || IsSingleCharacterWord(n.character))
                    break;
                ++j;
            }
        }
        const int word = static_cast<int>(m_info.wordInfo.size());
        m_info.wordInfo.push_back({i, j - 1, j - i});
        for (int k = i; k < j; ++k) chars[static_cast<std::size_t>(k)].wordNumber = word;
        i = j;
    }
    m_info.wordCount = static_cast<int>(m_info.wordInfo.size());
    // Lines.
    const auto& lines = m_generator.lines();
    m_info.lineInfo.resize(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        RivoLineInfo& l = m_info.lineInfo[k];
        l.startCharIdx = lines[k].startCharIdx;
        l.lineHeight = static_cast<float>(lines[k].height);
        // Starts one past the last character, and stays there for a line that has no shown
        // characters.
        l.firstCharacterIndex = m_info.characterCount;
        l.ascender = lines[k].topY;
        l.descender = lines[k].topY - static_cast<float>(lines[k].height);
    }
    for (int i = 0; i < m_info.characterCount; ++i) {
        const RivoCharacterInfo& c = chars[static_cast<std::size_t>(i)];
        if (c.lineNumber < 0 || c.lineNumber >= static_cast<int>(lines.size())) continue;
        RivoLineInfo& l = m_info.lineInfo[static_cast<std::size_t>(c.lineNumber)];
        // Must be set before the width below, which is measured from the line's first character.
        if (l.characterCount == 0) l.firstCharacterIndex = i;
        l.lastCharacterIndex = i;
        ++l.characterCount;
        if (c.isVisible) ++l.visibleCharacterCount;
        l.baseline = c.baseLine;
        // Spaces do not update the width, so trailing ones are left out while inner ones are
        // covered by the next character. With advances of 10, "a b " measures 30.
        if (!IsBreakingSpace(c.character)) l.width = c.xAdvance - chars[static_cast<std::size_t>(l.firstCharacterIndex)].origin;
    }
    m_info.lineCount = static_cast<int>(lines.size());
    // Links, by the characters inside them.
    for (const TextLinkRange& range : m_generator.links()) {
        RivoLinkInfo link;
        link.linkId = Utf16ToUtf8(range.id);
        link.linkText = Utf16ToUtf8(std::u16string_view(raw).substr(static_cast<std::size_t>(range.first),
                                                                    static_cast<std::size_t>(range.last - range.first)));
        link.linkTextfirstCharacterIndex = -1;
        const int number = static_cast<int>(m_info.linkInfo.size());
        for (int i = 0; i < m_info.characterCount; ++i) {
            RivoCharacterInfo& c = chars[static_cast<std::size_t>(i)];
            // The range is half open and in string positions, so the test uses c.index and not i.
            if (c.index < range.first || c.index >= range.last) continue;
            if (link.linkTextfirstCharacterIndex < 0) link.linkTextfirstCharacterIndex = i;
            ++link.linkTextLength;
            // Where links overlap, the earlier link keeps the character's number, though both
            // count it in their length.
            if (c.linkNumber < 0) c.linkNumber = number;
        }
        // A link with no shown characters gets a valid start index in place of -1.
        if (link.linkTextfirstCharacterIndex < 0) link.linkTextfirstCharacterIndex = 0;
        m_info.linkInfo.push_back(std::move(link));
    }
    m_info.linkCount = static_cast<int>(m_info.linkInfo.size());
    // The mesh of the one material.
    RivoMeshInfo mesh;
    mesh.material = sharedMaterial();
    mesh.vertices.reserve(verts.size());
    for (const TextVertex& v : verts) {
        mesh.vertices.push_back(v.position);
        mesh.colors32.push_back(v.color);
        mesh.uvs0.push_back(v.uv0);
        // Packs what the distance-field shader expects in its second uv channel: the generator's
        // scale in x, the atlas spread in y.
        mesh.uvs2.push_back({v.uv1.x, spread});
    }
    // Two triangles per quad: the first uses 0, 1, 2 and 2, 3, 0, the next 4, 5, 6 and 6, 7, 4.
    for (int q = 0; q * 4 < static_cast<int>(verts.size()); ++q)
        for (int k : {0, 1, 2, 2, 3, 0}) mesh.triangles.push_back(q * 4 + k);
    m_info.meshInfo.push_back(std::move(mesh));
    m_info.materialCount = 1;
}

float RivoText::preferredWidth() {
    // The font is otherwise copied into the settings only during a rebuild, and a size may be
    // asked for before one.
    m_settings.font = m_font ? m_font->font() : nullptr;
    return m_generator.GetPreferredWidth(m_text, m_settings);
}

float RivoText::preferredHeight() {
    m_settings.font = m_font ? m_font->font() : nullptr;
    return m_generator.GetPreferredHeight(m_text, m_settings);
}

// Tests the box of each character, not one box for the link, so a link wrapped over two lines is
// not hit in the empty space beside it. Edges are inclusive; on a shared edge the lower link index
// wins.
int RivoText::FindIntersectingLink(engine::Vector2 p) const {
    for (int l = 0; l < m_info.linkCount; ++l) {
        const RivoLinkInfo& link = m_info.linkInfo[static_cast<std::size_t>(l)];
        for (int i = link.linkTextfirstCharacterIndex; i < link.linkTextfirstCharacterIndex + link.linkTextLength; ++i) {
            const RivoCharacterInfo& c = m_info.characterInfo[static_cast<std::size_t>(i)];
            if (p.x >= c.origin && p.x <= c.xAdvance && p.y >= c.descender && p.y <= c.ascender) return l;
        }
    }
    return -1;
}

void RivoText::FillMesh(render::Mesh& mesh) const {
    mesh.Clear();
    // After a rebuild without a font there is no mesh info, so the target stays cleared.
    if (m_info.meshInfo.empty()) return;
    const RivoMeshInfo& m = m_info.meshInfo[0];
    mesh.SetVertices(m.vertices);
    mesh.SetColors(m.colors32);
    // uvs2 goes to channel 1, which the shader reads as uv[1].
    mesh.SetUVs(0, m.uvs0);
    mesh.SetUVs(1, m.uvs2);
    mesh.SetTriangles(m.triangles);
    mesh.RecalculateBounds();
}

int RivoText::AddTextChangedListener(TextChangedListener listener) {
    // An empty listener is not stored but still uses up a token, so passing that token to the
    // removal later has no effect.
    const int token = m_nextListener++;
    if (listener) m_listeners.emplace_back(token, std::move(listener));
    return token;
}

void RivoText::RemoveTextChangedListener(int token) {
    std::erase_if(m_listeners, [token](const auto& p) { return p.first == token; });
}

}  // namespace ui
