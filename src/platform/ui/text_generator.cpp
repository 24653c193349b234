/*
 * Turns a string and its settings into lines, per-unit character records and glyph quads.
 * PopulateUtf16 checks its cache, then lays out in pixels: BuildItems resolves styles and glyphs,
 * BreakLines groups the items into spans, and Measure stacks the spans. Best fit repeats that pass
 * at several sizes. Emit places the spans in the rectangle and divides by the scale to get back to
 * units. The preferred-size calls run the same pass on a local Layout, leaving the cached result
 * alone.
 */
#include "platform/ui/text_generator.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/engine/log.h"
#include "platform/ui/rich_text_markup.h"
#include "platform/ui/text_generator_breaks.h"
#include "platform/ui/text_generator_utf16.h"

namespace ui {
namespace {

constexpr float ITALIC_SHEAR = 0.2f;  // x per unit of height above the baseline
constexpr int TAB_SPACES = 4;

// One entry per UTF-16 unit of the source, so tag positions index it directly. Hidden units are
// the tags' own text and produce no item.
struct UnitStyle {
    bool hidden = false;
    bool bold = false, italic = false;
    std::optional<engine::Color32> color;
    int size = 0;  // 0: the base size
};

// A code point that takes part in the layout, line feeds included. index and length count UTF-16
// units of the source, so hidden tags leave gaps between neighbouring items; the measures are in
// target pixels.
struct Item {
    char32_t cp = 0;
    int index = 0, length = 1;
    int px = 0;  // pixel size rendered
    bool bold = false, italic = false;
    engine::Color32 color;
    CharacterInfo info;
    bool hasInfo = false;
    float advance = 0, kernBefore = 0;
    float glyphScale = 1;  // target pixels per rendered pixel (distance-field glyphs are scaled)
};

struct LineSpan {
    int first = 0, last = 0;  // items [first, last)
    // A position in the source text, not in items; an empty line has no item to derive it from.
    int startChar = 0;
    float width = 0, height = 0, ascent = 0;
};

// A size of 14 at scale 1.5 gives 21; anything that rounds to 0 becomes 1, so a glyph always has a
// size to be rendered at.
int PixelSize(float size, float scale) { return std::clamp(static_cast<int>(std::lround(size * scale)), 1, 1000); }

// These characters still take their advance and get a record in Emit; they just make no quad.
bool DrawsNothing(char32_t c) { return c < 0x20 || c == 0x7F || IsBreakingSpace(c) || c == 0x00A0 || c == 0x200B; }

std::vector<UnitStyle> StyleUnits(std::u16string_view text, bool richText, bool links, std::vector<TextLinkRange>* linkRanges) {
    std::vector<UnitStyle> units(text.size());
    if (!richText) return units;
    auto accept = [links](std::u16string_view name, std::u16string_view value) {
        return AcceptBasicTag(name, value) || (links && name == u"link");
    };
    // Bold and italic add up over nested pairs, while for colour and size the pair that comes
    // later in this list wins.
    for (const MarkupPair& p : ParseMarkup(text, accept)) {
        if (p.name == u"link" && linkRanges) linkRanges->push_back({p.value, p.openEnd, p.closeStart});
        // For a b tag around the two letters "hi", units 0..2 and 5..8 are hidden and units 3..4
        // become bold.
        for (int k = p.openStart; k < p.openEnd; ++k) units[static_cast<std::size_t>(k)].hidden = true;
        for (int k = p.closeStart; k < p.closeEnd; ++k) units[static_cast<std::size_t>(k)].hidden = true;
        for (int k = p.openEnd; k < p.closeStart; ++k) {
            UnitStyle& u = units[static_cast<std::size_t>(k)];
            if (p.name == u"b") u.bold = true;
            else if (p.name == u"i") u.italic = true;
            else if (p.name == u"color") u.color = ParseMarkupColor(p.value);
            else if (p.name == u"size") u.size = *ParseMarkupSize(p.value);
        }
    }
    return units;
}

}  // namespace

// Working state in pixels, reused by each best-fit trial. The lines refer to items by index, so
// items must stay as they are once BreakLines has run.
struct TextGenerator::Layout {
    std::vector<Item> items;
    std::vector<LineSpan> lines;
    float maxWidth = 0, totalHeight = 0;
    float scale = 1;
    int baseSize = 0;
    float lineSpacing = 1;
    std::vector<float> offsets;  // each line's top below the first line's top
    std::vector<TextLinkRange> links;

    // Spacing widens the step between lines but adds nothing below the last one: two lines of
    // height 20 with spacing 1.5 start at 0 and 30 and total 50. Rounding the step keeps line tops
    // on whole pixels.
    void Measure() {
        offsets.assign(lines.size(), 0);
        float y = 0;
        maxWidth = totalHeight = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            offsets[k] = y;
            maxWidth = std::max(maxWidth, lines[k].width);
            totalHeight = y + lines[k].height;
            y += std::round(lines[k].height * lineSpacing);
        }
    }
};

namespace {

using Layout = TextGenerator::Layout;

void BuildItems(Layout& layout, std::u16string_view text, const TextGenerationSettings& s, int baseSize) {
    Font& font = *s.font;
    layout.links.clear();
    const std::vector<UnitStyle> units = StyleUnits(text, s.richText, s.linkTags, &layout.links);
    const float scale = layout.scale;
    // Sizes from tags shrink along with best fit: with a font size of 20 tried at 10, a size tag
    // of 30 is laid out at 15.
    const float sizeRatio = s.fontSize > 0 ? static_cast<float>(baseSize) / static_cast<float>(s.fontSize) : 1.0f;
    layout.items.clear();
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        const char32_t cp = CodePointAt(text, i, &n);
        const UnitStyle& u = units[i];
        // Other control characters are dropped, so a carriage return before a line feed does not
        // add a second break.
        if (!u.hidden && (cp >= 0x20 || cp == U'\n' || cp == U'\t')) {
            Item it;
            it.cp = cp;
            it.index = static_cast<int>(i);
            it.length = static_cast<int>(n);
            it.px = PixelSize(u.size > 0 ? static_cast<float>(u.size) * sizeRatio : static_cast<float>(baseSize), scale);
            it.bold = u.bold || IsBold(s.fontStyle);
            it.italic = u.italic || IsItalic(s.fontStyle);
            const engine::Color32 base = engine::Color32::FromColor(s.color);
            it.color = base;
            // A tag replaces the text's red, green and blue, but its alpha is multiplied by the
            // text's, so a fading text fades its coloured parts too: 128 with 128 gives 64.
            if (u.color) it.color = {u.color->r, u.color->g, u.color->b, static_cast<std::uint8_t>(u.color->a * base.a / 255)};
            layout.items.push_back(it);
        }
        i += n;
    }
    // Render first (the atlas may grow or even clear while doing so), then read every info.
    for (const Item& it : layout.items)
        if (it.cp != U'\n') font.RequestCharacter(it.cp == U'\t' ? U' ' : it.cp, it.px, MakeStyle(it.bold, false));
    for (Item& it : layout.items) {
        if (it.cp == U'\n') continue;
        const char32_t c = it.cp == U'\t' ? U' ' : it.cp;
        const FontStyle style = MakeStyle(it.bold, it.italic);
        // One retry renders a glyph the first pass did not leave available. If that fails as well,
        // the item keeps no advance and draws nothing.
        it.hasInfo = font.GetCharacterInfo(c, it.info, it.px, style) ||
                     (font.RequestCharacter(c, it.px, style) && font.GetCharacterInfo(c, it.info, it.px, style));
        // A glyph wanted at 30 pixels but rendered at 60 is scaled by 0.5.
        it.glyphScale = it.hasInfo && it.info.size > 0 ? static_cast<float>(it.px) / static_cast<float>(it.info.size) : 1.0f;
        it.advance = it.hasInfo ? it.info.advance * it.glyphScale * (it.cp == U'\t' ? TAB_SPACES : 1) : 0;
        // Spacing is in hundredths of the pixel size: 5 at 40 pixels adds 2. A tab gets it once,
        // not four times.
        if (it.hasInfo) it.advance += s.characterSpacing * static_cast<float>(it.px) / 100.0f;
    }
    for (std::size_t k = 1; k < layout.items.size(); ++k) {
        Item& a = layout.items[k - 1];
        Item& b = layout.items[k];
        // Kept on the second item of the pair, so it can be left out when that item begins a line.
        // Line feeds have no info, hence no kerning across them.
        if (a.hasInfo && b.hasInfo && a.bold == b.bold) b.kernBefore = font.GetKerning(a.info, b.info) * b.glyphScale;
    }
}

// Appends the span of items [first, last). Trailing spaces stay in the span but not in its width:
// advances of 10, 10 and a space of 5 give a width of 20. The tallest item sets the height, so one
// large word raises the whole line.
void CloseLine(Layout& layout, Font& font, int first, int last, int startChar, int emptyPx) {
    LineSpan line{first, last, startChar, 0, 0, 0};
    float pen = 0, trimmed = 0;
    for (int i = first; i < last; ++i) {
        const Item& it = layout.items[static_cast<std::size_t>(i)];
        pen += it.advance + (i > first ? it.kernBefore : 0);
        if (!IsBreakingSpace(it.cp)) trimmed = pen;
        const FontMetrics m = font.Metrics(it.px);
        line.height = std::max(line.height, std::round(m.lineHeight));
        line.ascent = std::max(line.ascent, std::round(m.ascent));
    }
    // No item can be measured here, so the height comes from emptyPx: the size of the line feed
    // before it, or the base size on the first line.
    if (first == last) {
        const FontMetrics m = font.Metrics(emptyPx);
        line.height = std::round(m.lineHeight);
        line.ascent = std::round(m.ascent);
    }
    line.width = trimmed;
    layout.lines.push_back(line);
}

// Greedy breaking: each line takes items until the next one would cross maxWidth, then ends at the
// last allowed break.
void BreakLines(Layout& layout, Font& font, float maxWidth, bool wrap) {
    layout.lines.clear();
    const std::vector<Item>& items = layout.items;
    const int n = static_cast<int>(items.size());
    const int basePx = PixelSize(static_cast<float>(layout.baseSize), layout.scale);
    // lastBreak is the item that could begin the next line, or -1 while the current line has no
    // such place.
    int lineStart = 0, lastBreak = -1, startChar = 0, emptyPx = basePx;
    float pen = 0;
    for (int i = 0; i <= n;) {
        // The end of the text closes a line as well, so an empty text yields one empty line and a
        // trailing line feed yields an empty last line.
        if (i == n || items[static_cast<std::size_t>(i)].cp == U'\n') {
            CloseLine(layout, font, lineStart, i, startChar, emptyPx);
            if (i == n) break;
            const Item& feed = items[static_cast<std::size_t>(i)];
            startChar = feed.index + feed.length;
            emptyPx = feed.px;
            lineStart = ++i;
            pen = 0;
            lastBreak = -1;
            continue;
        }
        const Item& it = items[static_cast<std::size_t>(i)];
        if (i > lineStart && CanBreakBetween(items[static_cast<std::size_t>(i - 1)].cp, it.cp)) lastBreak = i;
        const float advance = it.advance + (i > lineStart ? it.kernBefore : 0);
        // Spaces may hang over the edge and never cause a wrap. Requiring i > lineStart leaves at
        // least one item on each line, without which a zero width would loop forever. The small
        // tolerance absorbs rounding in the sum.
        if (wrap && i > lineStart && !IsBreakingSpace(it.cp) && pen + advance > maxWidth + 0.001f) {
            int at = lastBreak > lineStart ? lastBreak : i;
            if (at == i) {  // a word longer than the line: cut it, keeping the punctuation rules where possible
                // Moves the cut back past characters that must not start or end a line, but stops
                // with one item left on the line even if the rule is then broken.
                while (at - 1 > lineStart && (IsNoLineStart(items[static_cast<std::size_t>(at)].cp) ||
                                              IsNoLineEnd(items[static_cast<std::size_t>(at - 1)].cp)))
                    --at;
            }
            CloseLine(layout, font, lineStart, at, startChar, emptyPx);
            // Goes back to the cut so the carried-over items are measured again. With advances of
            // 10 and a width of 50, "abc def" overflows at e (item 5); the break before d closes
            // items 0..3 with width 30, and scanning resumes at item 4.
            lineStart = i = at;
            startChar = items[static_cast<std::size_t>(at)].index;
            pen = 0;
            lastBreak = -1;
            continue;
        }
        pen += advance;
        ++i;
    }
    layout.Measure();
}

void LayOut(Layout& layout, std::u16string_view text, const TextGenerationSettings& s, int baseSize) {
    layout.scale = s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
    layout.baseSize = baseSize;
    layout.lineSpacing = s.lineSpacing;
    BuildItems(layout, text, s, baseSize);
    // The extents are in units while the layout is in pixels, so the width is scaled here; a
    // negative width counts as 0.
    BreakLines(layout, *s.font, std::max(0.0f, s.generationExtents.x * layout.scale), s.horizontalOverflow == HorizontalWrapMode::Wrap);
}

// Finds the largest size that fits by bisection, assuming that if one size fits, smaller ones do
// too. When nothing fits, the minimum is returned. The layout is left at the last size tried,
// which need not be the one returned.
int BestFitSize(Layout& layout, std::u16string_view text, const TextGenerationSettings& s) {
    const int lo0 = std::clamp(s.resizeTextMinSize, 1, 1000);
    // A maximum below the minimum is raised to it, so the range is never empty.
    const int hi0 = std::clamp(s.resizeTextMaxSize, lo0, 1000);
    const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
    // Half a pixel of slack, the same as Emit's truncation test, so a height accepted here is not
    // cut off there.
    const float w = s.generationExtents.x * scale + 0.5f, h = s.generationExtents.y * scale + 0.5f;
    const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
    auto fits = [&](int size) {
        LayOut(layout, text, s, size);
        // Without wrapping the width is ignored. With it, a line can still be too wide when a
        // single glyph exceeds the rectangle.
        return layout.totalHeight <= h && (!wrap || layout.maxWidth <= w);
    };
    if (fits(hi0)) return hi0;
    int lo = lo0, hi = hi0 - 1, best = lo0;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (fits(mid)) best = mid, lo = mid + 1;
        else hi = mid - 1;
    }
    return best;
}

}  // namespace

const char* ToString(TextAnchor anchor) {
    // Must stay in the enum's order, row by row; Emit also derives row and column from that order.
    static const char* names[] = {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                  "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
    const int i = static_cast<int>(anchor);
    return i >= 0 && i < 9 ? names[i] : "UpperLeft";
}

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& settings) {
    std::size_t errors = 0;
    // The cache compares decoded text, so decoding happens on each call, even when the layout is
    // then reused.
    std::u16string decoded = Utf8ToUtf16(text, &errors);
    if (errors > 0 && !m_reportedBadUtf8) {
        m_reportedBadUtf8 = true;
        engine::Log::Warning("[Text] ill-formed UTF-8 in a text: " + std::to_string(errors) + " byte(s) drawn as U+FFFD");
    }
    return PopulateUtf16(decoded, settings);
}

bool TextGenerator::PopulateUtf16(std::u16string_view text, const TextGenerationSettings& settings) {
    const int fontVersion = settings.font ? settings.font->textureVersion() : -1;
    // The atlas version is part of the key because the stored vertices hold texture coordinates. A
    // repeated call without a font also matches, giving false again without logging a second time.
    if (m_valid && fontVersion == m_fontVersion && settings == m_settings && text == m_text) return settings.font != nullptr;
    m_valid = true;
    m_text.assign(text);
    m_settings = settings;
    ++m_populateCount;
    m_verts.clear();
    m_chars.clear();
    m_lines.clear();
    m_glyphChars.clear();
    m_records.clear();
    m_links.clear();
    m_visibleChars = 0;
    m_fontSizeUsed = settings.fontSize;
    m_textSize = {};
    if (!settings.font) {
        m_fontVersion = -1;
        engine::Log::Error("[Text] no font: the text is not drawn");
        return false;
    }
    Layout layout;
    const int baseSize = std::clamp(settings.fontSize, 1, 1000);
    m_fontSizeUsed = settings.resizeTextForBestFit ? BestFitSize(layout, text, settings) : baseSize;
    // With a range of 10..40 and 24 the best size, the trials are 40, 24, 32, 28, 26 and 25, so
    // the layout is left at 25 and must be redone at 24. When the last trial was the best, its
    // layout is used as it is.
    if (!settings.resizeTextForBestFit || layout.baseSize != m_fontSizeUsed) LayOut(layout, text, settings, m_fontSizeUsed);
    Emit(layout, settings);
    // Rendering may have grown the atlas; texture coordinates were taken after it.
    m_fontVersion = settings.font->textureVersion();
    return true;
}

// Works in pixels around the pivot with y pointing up, and divides by the scale on output.
// Truncated lines still get character positions and records, marked not visible, but no line entry
// and no quads.
void TextGenerator::Emit(const Layout& layout, const TextGenerationSettings& s) {
    Font& font = *s.font;
    const float scale = layout.scale;
    const float W = std::max(0.0f, s.generationExtents.x * scale), H = std::max(0.0f, s.generationExtents.y * scale);
    // A centred pivot in a 200 by 100 rectangle puts left at -100 and top at 50.
    const float left = -s.pivot.x * W, top = (1 - s.pivot.y) * H;
    m_extents = {left / scale, (top - H) / scale, W / scale, H / scale};

    std::size_t shown = layout.lines.size();
    if (s.verticalOverflow == VerticalWrapMode::Truncate) {
        shown = 0;
        while (shown < layout.lines.size() && layout.offsets[shown] + layout.lines[shown].height <= H + 0.5f) ++shown;
    }
    // Only shown lines count, so truncated ones do not shift the vertical alignment.
    const float shownHeight = shown ? layout.offsets[shown - 1] + layout.lines[shown - 1].height : 0;
    // Anchors run row by row, three to a row: MiddleRight is 5, giving row 1 and column 2.
    const int row = static_cast<int>(s.textAnchor) / 3, column = static_cast<int>(s.textAnchor) % 3;
    float blockTop = top;
    // With 100 available and 60 shown the block starts 20 below the top; a block taller than the
    // rectangle sticks out evenly at both ends.
    if (row == 1) blockTop = top - std::round((H - shownHeight) / 2);
    else if (row == 2) blockTop = top - H + shownHeight;

    const std::size_t units = m_text.size();
    // The extra entry is the cursor position after the last unit.
    m_chars.assign(units + 1, UICharInfo{});
    std::vector<bool> placed(units + 1, false);
    m_visibleChars = shown < layout.lines.size() ? layout.lines[shown].startChar : static_cast<int>(units);
    float endX = left, endY = blockTop;
    for (std::size_t k = 0; k < layout.lines.size(); ++k) {
        const LineSpan& line = layout.lines[k];
        const float lineTop = blockTop - layout.offsets[k];
        const float baseline = lineTop - line.ascent;
        float pen = left;
        if (column == 1) pen = left + std::round((W - line.width) / 2);
        else if (column == 2) pen = left + W - line.width;
        const bool visible = k < shown;
        if (visible) {
            // The gap to the next line, beyond this line's height, is reported as its leading: a
            // step of 30 for a height of 20 leaves 10. Spacing below 1 makes the gap negative,
            // which is reported as 0.
            const float pitch = k + 1 < layout.lines.size() ? layout.offsets[k + 1] - layout.offsets[k] : line.height;
            m_lines.push_back({line.startChar, static_cast<int>(std::lround(line.height / scale)), lineTop / scale,
                               std::max(0.0f, pitch - line.height) / scale});
        }
        for (int i = line.first; i < line.last; ++i) {
            const Item& it = layout.items[static_cast<std::size_t>(i)];
            // Skipped for the first item just as in CloseLine; otherwise the drawn line would not
            // match the width used to align it.
            if (i > line.first) pen += it.kernBefore;
            const auto at = static_cast<std::size_t>(it.index);
            m_chars[at] = {{pen / scale, lineTop / scale}, it.advance / scale};
            placed[at] = true;
            // The second half of a surrogate pair shares the position of the first and has no
            // width, so each unit index has an entry.
            if (it.length == 2) {
                m_chars[at + 1] = {{pen / scale, lineTop / scale}, 0};
                placed[at + 1] = true;
            }
            const FontMetrics metrics = font.Metrics(it.px);
            TextGlyphRecord record{it.index, it.length, it.cp, static_cast<int>(k), visible, pen / scale, baseline / scale,
                                   it.advance / scale, metrics.ascent / scale, -metrics.descent / scale, it.px,
                                   MakeStyle(it.bold, it.italic), it.color, -1};
            if (visible && it.hasInfo && !DrawsNothing(it.cp) && it.info.glyphRect.width > 0) {
                const UvRect uv = font.GetUvRect(it.info);
                const float g = it.glyphScale;
                const float x0 = pen + static_cast<float>(it.info.minX) * g, x1 = pen + static_cast<float>(it.info.maxX) * g;
                const float yT = baseline + static_cast<float>(it.info.maxY) * g, yB = baseline + static_cast<float>(it.info.minY) * g;
                // The slant pivots on the baseline: an edge 20 pixels above it moves right by 4,
                // one 5 pixels below moves left by 1.
                const float shT = it.italic ? (yT - baseline) * ITALIC_SHEAR : 0, shB = it.italic ? (yB - baseline) * ITALIC_SHEAR : 0;
                auto v = [&](float x, float y, float u, float vv) {
                    m_verts.push_back({{x / scale, y / scale, 0}, it.color, {u, vv}, {g, 0}});
                };
                // Taken before the push, so it is this glyph's own index and its vertices start at
                // four times it. Records that draw nothing keep -1.
                record.quad = static_cast<int>(m_glyphChars.size());
                // Clockwise from the top left; Text::OnPopulateMesh builds its triangles from this
                // order.
                v(x0 + shT, yT, uv.uMin, uv.vMax);
                v(x1 + shT, yT, uv.uMax, uv.vMax);
                v(x1 + shB, yB, uv.uMax, uv.vMin);
                v(x0 + shB, yB, uv.uMin, uv.vMin);
                m_glyphChars.push_back(it.index);
            }
            m_records.push_back(record);
            pen += it.advance;
        }
        endX = pen;
        endY = lineTop;
    }
    m_chars[units] = {{endX / scale, endY / scale}, 0};
    // Marking the end gives the backward pass below something to copy from. Line feeds belong to
    // no span, so they too take the position of the next placed unit.
    placed[units] = true;
    // Tags and control characters sit where the next drawn character does.
    for (std::size_t i = units; i-- > 0;)
        if (!placed[i]) m_chars[i] = {m_chars[i + 1].cursorPos, 0};
    m_textSize = {layout.maxWidth / scale, shownHeight / scale};
    m_links = layout.links;
}

float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings) {
    if (!settings.font) return 0;
    TextGenerationSettings s = settings;
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    Layout layout;
    // Nothing is cached, so each call is a full layout and may render glyphs into the atlas,
    // though it makes no vertices.
    LayOut(layout, Utf8ToUtf16(text), s, std::clamp(s.fontSize, 1, 1000));
    return layout.maxWidth / layout.scale;
}

float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings) {
    if (!settings.font) return 0;
    TextGenerationSettings s = settings;
    // The horizontal mode is kept, so the text wraps at the given width if the settings say so.
    s.verticalOverflow = VerticalWrapMode::Overflow;
    Layout layout;
    LayOut(layout, Utf8ToUtf16(text), s, std::clamp(s.fontSize, 1, 1000));
    return layout.totalHeight / layout.scale;
}

}  // namespace ui
