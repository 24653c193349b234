// The UI text: a graphic that draws a string with a dynamic font, laid out by its TextGenerator
// in its rectangle, and a layout element whose preferred size is the text's.
//
// Every property change marks the vertices (and, for what changes the size, the layout) dirty;
// the canvas rebuilds the mesh once in its next update, so a steady text costs nothing. A dirty
// text lays itself out when the canvases are about to update, before any mesh is built, so glyphs
// added to the atlas then (growing it) cannot leave another text's new mesh with stale texture
// coordinates; a text whose atlas was rebuilt after its mesh marks itself dirty. Glyphs
// are rendered at the font size times the canvas scale. Without a font nothing is drawn (logged by
// the generator). Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/font.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/maskable_graphic.h"
#include "platform/ui/text_generator.h"

namespace ui {

// What text elements answer the layout apart from their preferred sizes: no minimum, no
// flexibility, the default priority, nothing to compute first.
class TextLayoutElement : public ILayoutElement {
public:
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0; }
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float flexibleHeight() const override { return -1; }
    int layoutPriority() const override { return 0; }
};

class Text : public MaskableGraphic, public TextLayoutElement {
public:
    Text();
    ~Text() override;

    const std::string& text() const { return m_text; }
    void SetText(std::string text);
    const std::shared_ptr<Font>& font() const { return m_font; }
    void SetFont(std::shared_ptr<Font> font);
    int fontSize() const { return m_settings.fontSize; }
    void SetFontSize(int size);
    FontStyle fontStyle() const { return m_settings.fontStyle; }
    void SetFontStyle(FontStyle style);
    float lineSpacing() const { return m_settings.lineSpacing; }
    void SetLineSpacing(float spacing);
    bool supportRichText() const { return m_settings.richText; }
    void SetSupportRichText(bool on);
    TextAnchor alignment() const { return m_settings.textAnchor; }
    void SetAlignment(TextAnchor anchor);
    HorizontalWrapMode horizontalOverflow() const { return m_settings.horizontalOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode mode);
    VerticalWrapMode verticalOverflow() const { return m_settings.verticalOverflow; }
    void SetVerticalOverflow(VerticalWrapMode mode);
    bool resizeTextForBestFit() const { return m_settings.resizeTextForBestFit; }
    void SetResizeTextForBestFit(bool on);
    int resizeTextMinSize() const { return m_settings.resizeTextMinSize; }
    void SetResizeTextMinSize(int size);
    int resizeTextMaxSize() const { return m_settings.resizeTextMaxSize; }
    void SetResizeTextMaxSize(int size);

    // The generator of the last mesh (its lines, characters and vertices), and the one that
    // answers the layout's questions.
    const TextGenerator& cachedTextGenerator() const { return m_generator; }
    TextGenerator& cachedTextGeneratorForLayout() const { return m_layoutGenerator; }
    // The settings for a rectangle of `extents` (the canvas scale included).
    TextGenerationSettings GetGenerationSettings(engine::Vector2 extents) const;
    // Lays the current text out now when it is dirty (what the canvas would do before drawing), so
    // cachedTextGenerator() describes it; the mesh is still built by the canvas.
    void EnsureLayout();
    float pixelsPerUnit() const;

    render::TextureRef mainTexture() const override;

    // ILayoutElement
    float preferredWidth() const override;
    float preferredHeight() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Changed(bool layout);
    void BeforeCanvasUpdate();
    void AtlasRebuilt(Font& font);

    std::string m_text;
    std::shared_ptr<Font> m_font;
    TextGenerationSettings m_settings;
    TextGenerator m_generator;
    mutable TextGenerator m_layoutGenerator;
    int m_rebuiltListener = 0, m_willRenderListener = 0;
    int m_builtFontVersion = -1;
};

}  // namespace ui
