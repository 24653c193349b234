// Lays a text out in a rectangle: rich-text tags, line wrapping (word and CJK rules), explicit
// line feeds, alignment, overflow and best fit; answers the character and line records, the
// preferred size and the vertex stream to draw.
//
// Populate with the same text, the same settings and an unchanged font atlas does nothing (a
// steady text costs nothing per frame). Bad input never fails the layout: ill-formed UTF-8 is
// drawn as U+FFFD (logged once per generator), unmatched tags as the text they are, missing
// glyphs as the font's missing-glyph shape; a zero-sized rectangle shows nothing (truncated) or
// one glyph per line (overflowing). Without a font Populate logs and answers false. Main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/text_generator_settings.h"

namespace ui {

class TextGenerator {
public:
    // False (logged) without a font; the results are then empty.
    bool Populate(std::string_view text, const TextGenerationSettings& settings);
    bool PopulateUtf16(std::u16string_view text, const TextGenerationSettings& settings);

    // The width of the widest line when nothing wraps; the height when wrapped at the settings'
    // width without truncation (best fit off).
    float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
    float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

    const std::vector<TextVertex>& verts() const { return m_verts; }
    const std::vector<UICharInfo>& characters() const { return m_chars; }
    const std::vector<UILineInfo>& lines() const { return m_lines; }
    // The UTF-16 index of the character each glyph quad draws (verts 4k..4k+3).
    const std::vector<int>& glyphCharIndices() const { return m_glyphChars; }
    const std::vector<TextGlyphRecord>& glyphRecords() const { return m_records; }
    const std::vector<TextLinkRange>& links() const { return m_links; }
    int vertexCount() const { return static_cast<int>(m_verts.size()); }
    int characterCount() const { return static_cast<int>(m_chars.size()); }
    // Units on the lines shown (all of them unless truncated).
    int characterCountVisible() const { return m_visibleChars; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    int fontSizeUsedForBestFit() const { return m_fontSizeUsed; }
    engine::Rect rectExtents() const { return m_extents; }
    // Width of the widest line and height of the lines shown, at the size used.
    engine::Vector2 textSize() const { return m_textSize; }
    // The decoded text (what the indices count).
    const std::u16string& text() const { return m_text; }

    // Forgets the cached inputs: the next Populate lays out again.
    void Invalidate() { m_valid = false; }
    // Layouts done (not answered from the cache), for tests and benchmarks.
    int populateCount() const { return m_populateCount; }

    struct Layout;

private:
    void Emit(const Layout& layout, const TextGenerationSettings& settings);

    std::u16string m_text;
    TextGenerationSettings m_settings;
    int m_fontVersion = -1;
    bool m_valid = false;
    bool m_reportedBadUtf8 = false;
    int m_populateCount = 0;

    std::vector<TextVertex> m_verts;
    std::vector<UICharInfo> m_chars;
    std::vector<UILineInfo> m_lines;
    std::vector<int> m_glyphChars;
    std::vector<TextGlyphRecord> m_records;
    std::vector<TextLinkRange> m_links;
    int m_visibleChars = 0;
    int m_fontSizeUsed = 0;
    engine::Rect m_extents;
    engine::Vector2 m_textSize;
};

}  // namespace ui
