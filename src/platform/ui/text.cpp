/*
 * Feeds the stored string and settings to m_generator and turns the resulting quads into the
 * canvas mesh. Setters store a changed value and set dirty flags; the pre-render listener then
 * populates the generator for the same rectangle OnPopulateMesh uses, so that later call is
 * normally answered from the generator's cache. Preferred sizes go through m_layoutGenerator, so
 * layout queries do not disturb the mesh's result. m_builtFontVersion ties the mesh to an atlas
 * version. The listeners live from OnEnable to OnDisable.
 */
#include "platform/ui/text.h"

#include <algorithm>

#include "platform/engine/node.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/vertex_helper.h"

namespace ui {

Text::Text() {
    m_settings.fontSize = 14;
    m_settings.color = {0.196f, 0.196f, 0.196f, 1};
    m_color = m_settings.color;
}

Text::~Text() {
    // Both listeners capture a raw this, so neither may outlive the object.
    Font::RemoveTextureRebuiltListener(m_rebuiltListener);
    CanvasUpdateRegistry::RemoveWillRenderCanvasesListener(m_willRenderListener);
}

void Text::Changed(bool layout) {
    SetVerticesDirty();
    if (layout) SetLayoutDirty();
}

void Text::SetText(std::string text) {
    if (text == m_text) return;
    m_text = std::move(text);
    Changed(true);
}

void Text::SetFont(std::shared_ptr<Font> font) {
    if (font == m_font) return;
    m_font = std::move(font);
    // The texture comes from the font's atlas, so another font needs the material refreshed too.
    SetMaterialDirty();
    Changed(true);
}

#define TEXT_SETTER(Name, field, Type)  \
    void Text::Name(Type value) {        \
        if (field == value) return;      \
        field = value;                   \
        Changed(true);                   \
    }
TEXT_SETTER(SetFontStyle, m_settings.fontStyle, FontStyle)
TEXT_SETTER(SetLineSpacing, m_settings.lineSpacing, float)
TEXT_SETTER(SetSupportRichText, m_settings.richText, bool)
TEXT_SETTER(SetAlignment, m_settings.textAnchor, TextAnchor)
TEXT_SETTER(SetHorizontalOverflow, m_settings.horizontalOverflow, HorizontalWrapMode)
TEXT_SETTER(SetVerticalOverflow, m_settings.verticalOverflow, VerticalWrapMode)
TEXT_SETTER(SetResizeTextForBestFit, m_settings.resizeTextForBestFit, bool)
#undef TEXT_SETTER

void Text::SetFontSize(int size) {
    // Clamping comes before the comparison: asking for 5000 when the size is already 1000 dirties
    // nothing.
    size = std::clamp(size, 0, 1000);
    if (size == m_settings.fontSize) return;
    m_settings.fontSize = size;
    Changed(true);
}

void Text::SetResizeTextMinSize(int size) {
    if (size == m_settings.resizeTextMinSize) return;
    m_settings.resizeTextMinSize = size;
    Changed(true);
}

void Text::SetResizeTextMaxSize(int size) {
    if (size == m_settings.resizeTextMaxSize) return;
    m_settings.resizeTextMaxSize = size;
    Changed(true);
}

float Text::pixelsPerUnit() const {
    const Canvas* c = canvas();
    return c && c->scaleFactor() > 0 ? c->scaleFactor() : 1.0f;
}

TextGenerationSettings Text::GetGenerationSettings(engine::Vector2 extents) const {
    TextGenerationSettings s = m_settings;
    // Font, colour, extents and scale are filled in at each call, so their copies in m_settings
    // never need to be kept in step.
    s.font = m_font;
    s.color = m_color;
    s.generationExtents = extents;
    s.scaleFactor = pixelsPerUnit();
    if (const engine::RectNode* r = rectTransform()) s.pivot = r->pivot;
    return s;
}

render::TextureRef Text::mainTexture() const {
    return m_font ? m_font->AtlasTextureRef() : MaskableGraphic::mainTexture();
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    if (!m_font) return;
    const engine::Rect r = GetPixelAdjustedRect();
    m_generator.Populate(m_text, GetGenerationSettings({r.width, r.height}));
    // Read after Populate, which may itself change the atlas; an earlier reading would make
    // BeforeCanvasUpdate rebuild this mesh again for nothing.
    m_builtFontVersion = m_font->textureVersion();
    const auto& verts = m_generator.verts();
    for (std::size_t q = 0; q + 3 < verts.size(); q += 4) {
        const int base = vh.currentVertCount();
        for (std::size_t k = 0; k < 4; ++k) {
            const TextVertex& v = verts[q + k];
            vh.AddVert(v.position, v.color, {v.uv0.x, v.uv0.y, 0, 0});
        }
        vh.AddTriangle(base, base + 1, base + 2);
        vh.AddTriangle(base + 2, base + 3, base);
    }
}

void Text::EnsureLayout() {
    // Clean vertices mean the generator needs no new pass. If another text changes the atlas after
    // this one, OnPopulateMesh's own Populate misses the cache and fetches fresh coordinates.
    if (!m_font || !verticesDirty()) return;
    const engine::Rect r = GetPixelAdjustedRect();
    m_generator.Populate(m_text, GetGenerationSettings({r.width, r.height}));
}

void Text::BeforeCanvasUpdate() {
    if (!m_font) return;
    if (verticesDirty()) {
        EnsureLayout();
    } else if (m_font->textureVersion() != m_builtFontVersion) {
        // Catches a rebuild AtlasRebuilt had to ignore, or one that came while this text was
        // disabled.
        SetVerticesDirty();
        SetMaterialDirty();
    }
}

void Text::AtlasRebuilt(Font& font) {
    // While the graphics are being rebuilt the queue takes no one; the next update catches up.
    if (&font != m_font.get() || CanvasUpdateRegistry::IsRebuildingGraphics()) return;
    SetVerticesDirty();
    SetMaterialDirty();
}

void Text::OnEnable() {
    MaskableGraphic::OnEnable();
    // A handle of 0 means not registered, so a repeated OnEnable adds no second listener.
    if (m_rebuiltListener == 0) m_rebuiltListener = Font::AddTextureRebuiltListener([this](Font& f) { AtlasRebuilt(f); });
    if (m_willRenderListener == 0)
        m_willRenderListener = CanvasUpdateRegistry::AddWillRenderCanvasesListener([this] { BeforeCanvasUpdate(); });
}

void Text::OnDisable() {
    Font::RemoveTextureRebuiltListener(m_rebuiltListener);
    CanvasUpdateRegistry::RemoveWillRenderCanvasesListener(m_willRenderListener);
    m_rebuiltListener = m_willRenderListener = 0;
    MaskableGraphic::OnDisable();
}

float Text::preferredWidth() const {
    // Zero extents do no harm here, since GetPreferredWidth turns wrapping off.
    return m_layoutGenerator.GetPreferredWidth(m_text, GetGenerationSettings({0, 0}));
}

float Text::preferredHeight() const {
    const engine::RectNode* r = rectTransform();
    const float width = r ? r->rect().width : 0;
    // The height depends on the current width, so the rectangle's width has to be settled before
    // this is asked.
    return m_layoutGenerator.GetPreferredHeight(m_text, GetGenerationSettings({width, 0}));
}

}  // namespace ui
