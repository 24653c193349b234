/*
 * Shows a sprite, or a plain coloured rectangle when there is none. The sprite setters compare the
 * sprite in use before and after and mark only what has to be rebuilt; OnPopulateMesh then gathers
 * the settings into an ImageMeshInput and hands it to the generator for the image type. Sprite
 * pixels become canvas units through division by pixelsPerUnit, for the mesh as well as the
 * preferred and native sizes. m_spriteRequest numbers the sprite requests, so a late atlas answer
 * cannot replace a newer choice.
 */
#include "platform/ui/image.h"

#include <cmath>

#include "platform/content/assets.h"
#include "platform/content/sprite_atlas_manager.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform_utility.h"
#include "platform/ui/vertex_helper.h"

namespace ui {

void Image::SpriteChanged(const content::Sprite* before) {
    const content::Sprite* now = activeSprite().get();
    if (now == before) return;
    const void* texBefore = before ? before->texture().get() : nullptr;
    const void* texNow = now ? now->texture().get() : nullptr;
    SetVerticesDirty();
    SetLayoutDirty();
    // Sprites cut from the same texture differ only in UVs and size, so swapping them leaves the
    // material alone.
    if (texBefore != texNow) SetMaterialDirty();
}

void Image::SetSpriteFromAtlas(const std::string& atlasTag, const std::string& spriteName) {
    const std::uint64_t request = ++m_spriteRequest;
    engine::Ref<Image> self(this);
    // The strings are captured by copy, because the callback may run after the caller's references
    // have ended.
    content::SpriteAtlasManager::RequestSprite(atlasTag, spriteName, [self, request, atlasTag, spriteName](std::shared_ptr<const content::Sprite> s) {
        Image* image = self.Get();
        // Drops the answer if the image is gone or a newer request was made: if request 5 is
        // pending and SetSprite raises the number to 6, the answer to 5 is ignored.
        if (!image || image->m_spriteRequest != request) return;
        if (!s) {
            engine::Log::Warning("[UI] Image " + image->sceneObject().name() + ": sprite \"" + spriteName + "\" of atlas \"" + atlasTag +
                                 "\" is missing; the sprite stays");
            return;
        }
        image->SetSprite(std::move(s));
    });
}

void Image::SetSprite(std::shared_ptr<const content::Sprite> sprite) {
    ++m_spriteRequest;  // a sprite set now wins over a late-bound one still on its way
    const content::Sprite* before = activeSprite().get();
    m_sprite = std::move(sprite);
    SpriteChanged(before);
}

// Leaves the request number alone, so a sprite still on its way from an atlas is stored in
// m_sprite when it arrives.
void Image::SetOverrideSprite(std::shared_ptr<const content::Sprite> sprite) {
    const content::Sprite* before = activeSprite().get();
    m_overrideSprite = std::move(sprite);
    SpriteChanged(before);
}

void Image::SetFillMethod(FillMethod method) {
    if (method == m_fillMethod) return;
    m_fillMethod = method;
    // An origin chosen for the old method is not kept, so set the method first and the origin
    // after it.
    m_fillOrigin = 0;
    SetVerticesDirty();
}

void Image::SetFillAmount(float amount) {
    // std::clamp would let NaN through, since each of its comparisons is false; infinities do end
    // up at 0 or 1.
    if (std::isnan(amount)) {
        engine::Log::Warning("[UI] Image " + sceneObject().name() + ": fill amount is not a number; kept");
        return;
    }
    Set(m_fillAmount, std::clamp(amount, 0.0f, 1.0f));
}

void Image::SetPixelsPerUnitMultiplier(float m) {
    // Written as a negated test so that NaN is refused too; the old multiplier then stays. The
    // floor of 0.01 keeps later divisions by pixelsPerUnit from blowing up.
    if (!(m > 0) || !std::isfinite(m)) return;
    Set(m_ppuMultiplier, std::max(0.01f, m));
}

float Image::pixelsPerUnit() const {
    float spritePpu = content::Sprite::DEFAULT_PIXELS_PER_UNIT;
    if (const auto& s = activeSprite()) spritePpu = s->pixelsPerUnit();
    float reference = 100;
    if (const Canvas* c = canvas()) reference = c->referencePixelsPerUnit();
    // Sprite pixels per canvas unit: a sprite of 200 on a canvas with reference 100 gives 2 at
    // multiplier 1, so 64 pixels span 32 units.
    return spritePpu / reference * m_ppuMultiplier;
}

bool Image::hasBorder() const {
    const auto& s = activeSprite();
    return s && s->hasBorder();
}

render::TextureRef Image::mainTexture() const {
    const auto& s = activeSprite();
    // Clamped: a sprite's edge must not pick up the texture's opposite edge when filtered.
    if (s && s->texture()) return render::TextureRef(s->texture(), render::FilterMode::Bilinear, render::TextureWrapMode::Clamp);
    return Graphic::mainTexture();
}

void Image::SetNativeSize() {
    const auto& s = activeSprite();
    engine::RectNode* r = rectTransform();
    if (!s || !r) return;
    const float ppu = pixelsPerUnit();
    // Stretched anchors would add the parent's size to sizeDelta, so they are brought together
    // first.
    r->anchorMax = r->anchorMin;
    r->sizeDelta = {s->rect().width / ppu, s->rect().height / ppu};
    SetAllDirty();
}

float Image::preferredWidth() const {
    const auto& s = activeSprite();
    if (!s) return 0;
    // Only the left and right borders need room, as the middle can stretch or repeat: borders of
    // 12 and 12 at 2 pixels per unit give 12.
    if (m_type == ImageType::Sliced || m_type == ImageType::Tiled) return (s->border().x + s->border().z) / pixelsPerUnit();
    return s->rect().width / pixelsPerUnit();
}

float Image::preferredHeight() const {
    const auto& s = activeSprite();
    if (!s) return 0;
    if (m_type == ImageType::Sliced || m_type == ImageType::Tiled) return (s->border().y + s->border().w) / pixelsPerUnit();
    return s->rect().height / pixelsPerUnit();
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    // Cleared before the early return below, so a sprite without a texture leaves an empty mesh.
    vh.Clear();
    const auto& s = activeSprite();
    ImageMeshInput in;
    in.color = engine::Color32::FromColor(m_color);
    in.rect = GetPixelAdjustedRect();
    in.fillCenter = m_fillCenter;
    in.fillMethod = m_fillMethod;
    in.fillOrigin = m_fillOrigin;
    in.fillAmount = m_fillAmount;
    in.fillClockwise = m_fillClockwise;
    if (s && !s->texture()) {
        // The pointer is only compared, to log once per broken sprite instead of at each rebuild.
        if (m_reportedBroken != s.get())
            engine::Log::Warning("[UI] Image " + sceneObject().name() + ": sprite \"" + s->name() + "\" has no texture; nothing drawn");
        m_reportedBroken = s.get();
        return;
    }
    const float ppu = pixelsPerUnit();
    if (s) {
        in.outerUV = s->outerUV();
        in.innerUV = s->innerUV();
        in.border = {s->border().x / ppu, s->border().y / ppu, s->border().z / ppu, s->border().w / ppu};
        // One tile is the sprite without its borders: 64 pixels wide with borders of 8 and 8 at 2
        // pixels per unit gives 24.
        in.tileSize = {(s->rect().width - s->border().x - s->border().z) / ppu, (s->rect().height - s->border().y - s->border().w) / ppu};
    }
    // The height test guards the division for the aspect ratio below.
    const bool keepAspect = m_preserveAspect && s && s->rect().height > 0 && (m_type == ImageType::Simple || m_type == ImageType::Filled);
    if (keepAspect) {
        const engine::RectNode* r = rectTransform();
        in.rect = PreserveAspect(in.rect, s->rect().width / s->rect().height, r ? r->pivot : engine::Vector2{0.5f, 0.5f});
    }
    switch (m_type) {
        case ImageType::Simple: GenerateSimpleMesh(vh, in); break;
        case ImageType::Sliced:
            if (s && s->hasBorder()) GenerateSlicedMesh(vh, in);
            else GenerateSimpleMesh(vh, in);
            break;
        case ImageType::Tiled:
            if (!s) {
                GenerateSimpleMesh(vh, in);
            } else if (!GenerateTiledMesh(vh, in)) {
                engine::Log::Warning("[UI] Image " + sceneObject().name() + ": too many tiles; the inside is stretched instead");
            }
            break;
        case ImageType::Filled: GenerateFilledMesh(vh, in); break;
    }
}

bool Image::Raycast(engine::Vector2 sp, const render::Camera* eventCamera) const {
    // The alpha test can only narrow what the base test accepts.
    if (!MaskableGraphic::Raycast(sp, eventCamera)) return false;
    const auto& s = activeSprite();
    if (alphaHitTestMinimumThreshold <= 0 || !s || !s->texture()) return true;
    // No pixel's alpha exceeds 1, so a higher threshold makes the image unhittable.
    if (alphaHitTestMinimumThreshold > 1) return false;
    engine::Vector2 local;
    const engine::RectNode* r = rectTransform();
    if (!r || !RectTransformUtility::ScreenPointToLocalPointInRectangle(*r, sp, eventCamera, local)) return false;
    const engine::Rect rect = r->rect();
    if (rect.width <= 0 || rect.height <= 0) return false;
    // The sprite pixel under the point (simple mapping over the rectangle).
    const float u = (local.x - rect.x) / rect.width, v = (local.y - rect.y) / rect.height;
    const engine::Rect sr = s->rect();
    // A sprite starting at x 32 and 64 wide, hit at u 0.25, gives pixel 48. Floor matters below
    // zero: -0.3 becomes -1 and is refused, where a plain cast would give 0.
    const int px = static_cast<int>(std::floor(sr.x + u * sr.width));
    const int pyFromBottom = static_cast<int>(std::floor(sr.y + v * sr.height));
    const auto& tex = *s->texture();
    if (px < 0 || px >= tex.width() || pyFromBottom < 0 || pyFromBottom >= tex.height()) return false;
    // Sprite rows are counted from the bottom and GetPixel's from the top: in a texture 128 high,
    // bottom row 0 is row 127.
    return tex.GetPixel(px, tex.height() - 1 - pyFromBottom).a >= alphaHitTestMinimumThreshold;
}

}  // namespace ui
