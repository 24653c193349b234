// The rich-text element on a canvas: a graphic that draws its RivoText's distance-field mesh with
// the text's material (the font asset's shared one unless set), and a layout element with the
// text's preferred sizes. The rectangle and the canvas scale come from its node and canvas; it adds
// the texture-coordinate channel 1 (the shader's softening) to its canvas's shader channels.
//
// A dirty text lays itself out when the canvases are about to update, before meshes are built; a
// text whose atlas grew after that is laid out again when its mesh is built. A steady text costs
// nothing. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/layout_element.h"
#include "platform/ui/maskable_graphic.h"
#include "platform/ui/rivo_text.h"
#include "platform/ui/text.h"

namespace render {
class Camera;
}

namespace ui {

class RivoTextUI : public MaskableGraphic, public TextLayoutElement {
public:
    RivoTextUI();
    ~RivoTextUI() override;

    RivoText& rivo() { return m_text; }
    const RivoText& rivo() const { return m_text; }
    const std::string& text() const { return m_text.text(); }
    void SetText(std::string text) { m_text.SetText(std::move(text)); }
    const RivoTextInfo& textInfo() const { return m_text.textInfo(); }
    void ForceMeshUpdate();
    // Draws textInfo()'s mesh as it now is (after an effect rewrote its vertices), at the next
    // canvas update.
    void UpdateVertexData() { SetVerticesDirty(); }
    // The link under a screen point (-1: none), through the canvas's camera.
    int FindIntersectingLink(engine::Vector2 screenPoint, const render::Camera* camera) const;

    std::shared_ptr<render::Material> defaultMaterial() const override;
    render::TextureRef mainTexture() const override;

    // ILayoutElement
    float preferredWidth() const override;
    float preferredHeight() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void SyncRect();
    mutable RivoText m_text;
    int m_changedListener = 0, m_willRenderListener = 0;
};

}  // namespace ui
