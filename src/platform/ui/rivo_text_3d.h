// The rich-text element in the scene: a renderer that draws its RivoText's mesh with the text's
// material (the font asset's shared one unless set). The rectangle is the object's RectNode when
// it has one, otherwise the size given with SetRect. Dirty texts are rebuilt in LateUpdate (all
// rich-text elements together, see RivoText::UpdateAll) or by ForceMeshUpdate, so the cameras draw
// this frame's text. Main thread.
#pragma once

#include <memory>

#include "platform/render/renderer.h"
#include "platform/ui/rivo_text.h"

namespace render {
class Mesh;
}

namespace ui {

class RivoText3D : public render::Renderer {
public:
    RivoText3D();
    ~RivoText3D() override;

    RivoText& rivo() { return m_text; }
    const RivoText& rivo() const { return m_text; }
    // Shortcuts the scripts use most.
    const std::string& text() const { return m_text.text(); }
    void SetText(std::string text) { m_text.SetText(std::move(text)); }
    const RivoTextInfo& textInfo() const { return m_text.textInfo(); }
    void ForceMeshUpdate();
    // Draws textInfo()'s mesh as it now is (after an effect rewrote its vertices).
    void UpdateVertexData() { m_text.FillMesh(*m_mesh); }
    const std::shared_ptr<render::Mesh>& mesh() const { return m_mesh; }

    void LateUpdate() override;
    void CollectDraws(render::DrawList& list) const override;

private:
    void SyncRect();
    RivoText m_text;
    int m_listener = 0;
    std::shared_ptr<render::Mesh> m_mesh;
};

}  // namespace ui
