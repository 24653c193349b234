// What the rich-text element's last mesh update produced, for effects and scripts that read or
// rewrite the text mesh: characters (tags excluded), words, lines, links and the mesh of each
// material (one: fallback glyphs are drawn into the font asset's own atlas).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/color32.h"
#include "platform/engine/math.h"
#include "platform/ui/font.h"

namespace render {
class Material;
}

namespace ui {

struct RivoCharacterInfo {
    char32_t character = 0;
    int index = 0;          // UTF-16 index into the raw text
    int stringLength = 1;   // UTF-16 units
    int lineNumber = 0;
    int wordNumber = -1;    // -1 for spaces and punctuation
    int linkNumber = -1;
    bool isVisible = false;         // has a quad
    int vertexIndex = -1;           // its first vertex in the mesh (four in order TL, TR, BR, BL)
    int materialReferenceIndex = 0;
    float origin = 0, xAdvance = 0;  // pen before and after
    float baseLine = 0, ascender = 0, descender = 0;
    engine::Vector3 bottomLeft, topLeft, topRight, bottomRight;  // the quad's corners (pen box when invisible)
    float pointSize = 0;
    FontStyle style = FontStyle::Normal;
    engine::Color32 color;
};

struct RivoWordInfo {
    int firstCharacterIndex = 0, lastCharacterIndex = 0, characterCount = 0;  // into characterInfo
};

struct RivoLineInfo {
    int firstCharacterIndex = 0, lastCharacterIndex = -1, characterCount = 0, visibleCharacterCount = 0;
    float ascender = 0, descender = 0, baseline = 0, lineHeight = 0, width = 0;
    int startCharIdx = 0;  // UTF-16 index into the raw text
};

struct RivoLinkInfo {
    std::string linkId;
    int linkTextfirstCharacterIndex = 0, linkTextLength = 0;  // into characterInfo
    std::string linkText;
};

struct RivoMeshInfo {
    std::shared_ptr<render::Material> material;
    std::vector<engine::Vector3> vertices;
    std::vector<engine::Color32> colors32;
    std::vector<engine::Vector2> uvs0, uvs2;  // uvs2: x = target pixels per atlas pixel, y = spread
    std::vector<int> triangles;
    int vertexCount() const { return static_cast<int>(vertices.size()); }
};

struct RivoTextInfo {
    std::vector<RivoCharacterInfo> characterInfo;
    std::vector<RivoWordInfo> wordInfo;
    std::vector<RivoLineInfo> lineInfo;
    std::vector<RivoLinkInfo> linkInfo;
    std::vector<RivoMeshInfo> meshInfo;
    int characterCount = 0, spaceCount = 0, wordCount = 0, linkCount = 0, lineCount = 0, materialCount = 0;
    int pageCount = 1;
    void Clear();
};

}  // namespace ui
