// An Image: a maskable graphic that draws a sprite (or, without one, a plain rectangle in its
// colour) as a simple, nine-sliced, tiled or filled mesh, optionally keeping the sprite's aspect.
//
// Sprite pixels map to canvas units by the sprite's pixels per unit over the canvas's reference
// pixels per unit (times pixelsPerUnitMultiplier). A sprite without a texture is logged once and
// draws nothing. Setting any property that changes the geometry marks the vertices dirty; a new
// sprite with another texture also marks the material. It is a layout element: its preferred size
// is the sprite's size (sliced and tiled: the borders). Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/image_mesh.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/maskable_graphic.h"

namespace content {
class Sprite;
}

namespace ui {

class Image : public MaskableGraphic, public ILayoutElement {
public:
    using Type = ImageType;

    const std::shared_ptr<const content::Sprite>& sprite() const { return m_sprite; }
    void SetSprite(std::shared_ptr<const content::Sprite> sprite);
    // Drawn instead of `sprite` while set (selectables' sprite swap).
    const std::shared_ptr<const content::Sprite>& overrideSprite() const { return m_overrideSprite ? m_overrideSprite : m_sprite; }
    void SetOverrideSprite(std::shared_ptr<const content::Sprite> sprite);
    // A sprite of a late-bound atlas: the atlas is asked for by its tag (content's
    // SpriteAtlasManager) and the sprite set once it arrives, unless another sprite was set in the
    // meantime or the image is gone. A missing atlas or sprite is logged and the image keeps its
    // sprite.
    void SetSpriteFromAtlas(const std::string& atlasTag, const std::string& spriteName);
    // The sprite drawn (override first).
    const std::shared_ptr<const content::Sprite>& activeSprite() const { return overrideSprite(); }

    ImageType type() const { return m_type; }
    void SetType(ImageType type) { Set(m_type, type); }
    bool preserveAspect() const { return m_preserveAspect; }
    void SetPreserveAspect(bool on) { Set(m_preserveAspect, on); }
    bool fillCenter() const { return m_fillCenter; }
    void SetFillCenter(bool on) { Set(m_fillCenter, on); }
    FillMethod fillMethod() const { return m_fillMethod; }
    void SetFillMethod(FillMethod method);
    int fillOrigin() const { return m_fillOrigin; }
    void SetFillOrigin(int origin) { Set(m_fillOrigin, origin & 3); }
    // Clamped to 0..1; a value that is not a number is refused.
    float fillAmount() const { return m_fillAmount; }
    void SetFillAmount(float amount);
    bool fillClockwise() const { return m_fillClockwise; }
    void SetFillClockwise(bool on) { Set(m_fillClockwise, on); }
    float pixelsPerUnitMultiplier() const { return m_ppuMultiplier; }
    void SetPixelsPerUnitMultiplier(float m);
    // Pixels with alpha below this do not take raycasts (0: the whole rectangle does).
    float alphaHitTestMinimumThreshold = 0;

    // Sprite pixels per canvas unit.
    float pixelsPerUnit() const;
    bool hasBorder() const;

    render::TextureRef mainTexture() const override;
    // Sizes the rectangle to the sprite's pixels.
    void SetNativeSize() override;
    bool Raycast(engine::Vector2 screenPoint, const render::Camera* eventCamera) const override;

    // ILayoutElement
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }
    int layoutPriority() const override { return 0; }

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    template <class T> void Set(T& field, T value) {
        if (field == value) return;
        field = value;
        SetVerticesDirty();
    }
    void SpriteChanged(const content::Sprite* before);

    std::shared_ptr<const content::Sprite> m_sprite, m_overrideSprite;
    ImageType m_type = ImageType::Simple;
    bool m_preserveAspect = false;
    bool m_fillCenter = true;
    FillMethod m_fillMethod = FillMethod::Radial360;
    int m_fillOrigin = 0;
    float m_fillAmount = 1;
    bool m_fillClockwise = true;
    float m_ppuMultiplier = 1;
    mutable const content::Sprite* m_reportedBroken = nullptr;
    std::uint64_t m_spriteRequest = 0;  // the latest late-bound request; older answers are dropped
};

}  // namespace ui
