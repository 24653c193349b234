// What a text layout is asked for and what it answers: the settings, and the character, line and
// vertex records of the result.
#pragma once

#include <memory>

#include "platform/engine/color32.h"
#include "platform/engine/math.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_types.h"

namespace ui {

// TextAnchor (the nine-way alignment) is the layout's (layout_types.h).
const char* ToString(TextAnchor anchor);

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextGenerationSettings {
    std::shared_ptr<Font> font;
    engine::Color color{1, 1, 1, 1};
    int fontSize = 14;
    float lineSpacing = 1;
    bool richText = true;
    float scaleFactor = 1;  // glyphs are rendered at fontSize * scaleFactor pixels (canvas scale)
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    engine::Vector2 generationExtents;        // the rectangle's size
    engine::Vector2 pivot{0.5f, 0.5f};        // where the origin is in the rectangle (0..1)
    bool linkTags = false;                    // <link=id>...</link> is markup (rich-text element)
    float characterSpacing = 0;               // extra advance per character, hundredths of the size

    friend bool operator==(const TextGenerationSettings& a, const TextGenerationSettings& b) {
        return a.font == b.font && a.color == b.color && a.fontSize == b.fontSize && a.lineSpacing == b.lineSpacing &&
               a.richText == b.richText && a.scaleFactor == b.scaleFactor && a.fontStyle == b.fontStyle &&
               a.textAnchor == b.textAnchor && a.resizeTextForBestFit == b.resizeTextForBestFit &&
               a.resizeTextMinSize == b.resizeTextMinSize && a.resizeTextMaxSize == b.resizeTextMaxSize &&
               a.verticalOverflow == b.verticalOverflow && a.horizontalOverflow == b.horizontalOverflow &&
               a.generationExtents.x == b.generationExtents.x && a.generationExtents.y == b.generationExtents.y &&
               a.pivot.x == b.pivot.x && a.pivot.y == b.pivot.y && a.linkTags == b.linkTags &&
               a.characterSpacing == b.characterSpacing;
    }
};

// One per UTF-16 unit of the raw text (tags included), plus one for the caret after the end.
struct UICharInfo {
    engine::Vector2 cursorPos;  // the pen at the character: x, and y at its line's top
    float charWidth = 0;        // its advance (0 for tags, controls and the second unit of a pair)
};

struct UILineInfo {
    int startCharIdx = 0;  // UTF-16 index into the raw text of the line's first character
    int height = 0;        // the line's height, pixels (its tallest size)
    float topY = 0;        // the line's top, in the rectangle's space (y up)
    float leading = 0;     // extra space the line spacing puts below the line
};

// The vertex stream: four per drawn glyph (top left, top right, bottom right, bottom left), in
// text order; spaces, tags and control characters draw nothing.
struct TextVertex {
    engine::Vector3 position;
    engine::Color32 color;
    engine::Vector2 uv0;
    engine::Vector2 uv1;  // x: target pixels per atlas pixel (distance-field shaders soften edges by it)
};

// Where each character went, for the rich-text element's records: every character but line feeds,
// in text order, in the rectangle's space.
struct TextGlyphRecord {
    int charIndex = 0, length = 1;  // UTF-16 units of the raw text
    char32_t character = 0;
    int line = 0;                   // among all lines, shown or not
    bool lineShown = true;
    float x = 0, baseline = 0, advance = 0;
    float ascender = 0, descender = 0;  // of its size, from the baseline (descender negative)
    int pixelSize = 0;
    FontStyle style = FontStyle::Normal;
    engine::Color32 color;
    int quad = -1;                  // its quad in the vertex stream (verts 4q..4q+3), -1 when none
};

// A <link=id> span: the UTF-16 units of its text (tags excluded) [first, last).
struct TextLinkRange {
    std::u16string id;
    int first = 0, last = 0;
};

}  // namespace ui
