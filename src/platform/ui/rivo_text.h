// The rich-text element's text and mesh, apart from where it is drawn: RivoTextUI puts it on a
// canvas, RivoText3D into the scene. Distance-field glyphs of a RivoFontAsset drawn with a shared
// material (face, outline, underlay); rich-text tags <b>, <i>, <color>, <size> and <link=id>.
//
// Setters mark the text dirty; UpdateAll (the owners call it once a frame, before drawing)
// rebuilds every dirty element, and again every element whose atlas grew meanwhile, so no mesh is
// left with stale texture coordinates; a steady text costs nothing. ForceMeshUpdate rebuilds one
// now. After every rebuild the text-changed listeners are told (the owners refill their meshes
// there) and textInfo describes the result. Without a font asset nothing is drawn
// (logged once per element). Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/rivo_font_asset.h"
#include "platform/ui/rivo_text_info.h"
#include "platform/ui/text_generator.h"

namespace render {
class Mesh;
}

namespace ui {

enum class RivoOverflowMode { Overflow = 0, Truncate = 1 };

class RivoText {
public:
    RivoText();
    ~RivoText();
    RivoText(const RivoText&) = delete;
    RivoText& operator=(const RivoText&) = delete;

    const std::string& text() const { return m_text; }
    void SetText(std::string text);
    const std::shared_ptr<RivoFontAsset>& font() const { return m_font; }
    void SetFont(std::shared_ptr<RivoFontAsset> font);
    // The material drawn with: the one set, else the font asset's shared material.
    std::shared_ptr<render::Material> sharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<render::Material> material);

    float fontSize() const { return m_fontSize; }
    void SetFontSize(float size);
    engine::Color color() const { return m_settings.color; }
    void SetColor(engine::Color color);
    FontStyle fontStyle() const { return m_settings.fontStyle; }
    void SetFontStyle(FontStyle style);
    TextAnchor alignment() const { return m_settings.textAnchor; }
    void SetAlignment(TextAnchor alignment);
    bool enableWordWrapping() const { return m_settings.horizontalOverflow == HorizontalWrapMode::Wrap; }
    void SetEnableWordWrapping(bool wrap);
    RivoOverflowMode overflowMode() const { return m_overflow; }
    void SetOverflowMode(RivoOverflowMode mode);
    bool enableAutoSizing() const { return m_settings.resizeTextForBestFit; }
    void SetEnableAutoSizing(bool on);
    int fontSizeMin() const { return m_settings.resizeTextMinSize; }
    int fontSizeMax() const { return m_settings.resizeTextMaxSize; }
    void SetFontSizeRange(int minSize, int maxSize);
    float lineSpacing() const { return m_settings.lineSpacing; }
    void SetLineSpacing(float multiplier);
    // Extra space after every character, in hundredths of the font size.
    float characterSpacing() const { return m_settings.characterSpacing; }
    void SetCharacterSpacing(float spacing);
    bool richText() const { return m_settings.richText; }
    void SetRichText(bool on);

    // The rectangle laid out in, its pivot, and the canvas scale (target pixels per unit).
    void SetRect(engine::Vector2 size, engine::Vector2 pivot);
    void SetScaleFactor(float scale);
    engine::Vector2 rectSize() const { return m_settings.generationExtents; }

    bool isDirty() const;
    void SetDirty() { m_dirty = true; }
    // Rebuilds when dirty or when the atlas was rebuilt; true when it did.
    bool UpdateIfDirty();
    void ForceMeshUpdate();
    // Brings every live element up to date (at most three passes); returns how many rebuilt.
    static int UpdateAll();

    const RivoTextInfo& textInfo() const { return m_info; }
    // For effects that rewrite the mesh (positions, colours, uvs of meshInfo[0]); the owner's
    // UpdateVertexData() then draws the rewritten mesh until the next rebuild lays the text out anew.
    RivoTextInfo& textInfo() { return m_info; }
    // The font size used (the auto-sized one when auto sizing).
    float fontSizeUsed() const { return static_cast<float>(m_generator.fontSizeUsedForBestFit()); }
    float preferredWidth();
    float preferredHeight();
    // The index in textInfo().linkInfo of the link whose characters contain `localPoint` (the
    // rectangle's space), -1 when none.
    int FindIntersectingLink(engine::Vector2 localPoint) const;

    // Writes the mesh of textInfo() into `mesh` (positions, colours, uv0, uv1, triangles).
    void FillMesh(render::Mesh& mesh) const;

    using TextChangedListener = std::function<void(RivoText&)>;
    int AddTextChangedListener(TextChangedListener listener);
    void RemoveTextChangedListener(int token);
    // Called when the element becomes dirty (owners mark their graphic for rebuilding).
    std::function<void()> onDirty;

    int rebuildCount() const { return m_rebuilds; }

private:
    void Dirty();
    void BuildTextInfo();

    std::string m_text;
    std::shared_ptr<RivoFontAsset> m_font;
    std::shared_ptr<render::Material> m_material;
    float m_fontSize = 36;
    RivoOverflowMode m_overflow = RivoOverflowMode::Overflow;
    TextGenerationSettings m_settings = [] {
        TextGenerationSettings s;
        s.fontSize = 36;
        s.linkTags = true;
        s.verticalOverflow = VerticalWrapMode::Overflow;
        return s;
    }();
    TextGenerator m_generator;
    RivoTextInfo m_info;
    bool m_dirty = true;
    int m_builtFontVersion = -1;
    bool m_reportedNoFont = false;
    int m_rebuilds = 0;
    int m_nextListener = 1;
    std::vector<std::pair<int, TextChangedListener>> m_listeners;
};

}  // namespace ui
