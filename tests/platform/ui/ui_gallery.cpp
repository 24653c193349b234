/*
 * Builds small UI scenes whose shapes and colours make a wrong image type, scale, safe area or
 * mask visible in a picture. Each builder creates a root canvas, hangs coloured or sprite images
 * below it and returns the root for the caller to draw. Positions are offsets from the parent's
 * centre with y pointing up, and backgrounds are created first so that later siblings cover them.
 * The sprites are computed pixel by pixel, so no image files are needed. The scaled and safe-area
 * scenes read the device while they are built, so the screen has to be set beforehand.
 */
#include "ui_gallery.h"

#include <vector>

#include "platform/content/assets.h"
#include "platform/engine/device.h"
#include "platform/engine/node.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_scaler.h"
#include "platform/ui/image.h"
#include "platform/ui/mask.h"

namespace uitest {
namespace {

using ui::Image;
using ui::ImageType;

engine::SceneObject* RootCanvas(const char* name) {
    auto* o = engine::SceneObject::Create(name, {.rect = true});
    o->AddComponent<ui::Canvas>();
    return o;
}

// Without a sprite the image is a plain rectangle in the given colour; with one, the colour tints
// it.
Image* AddImage(engine::SceneObject* o, engine::Color color, std::shared_ptr<const content::Sprite> sprite = nullptr,
                ImageType type = ImageType::Simple) {
    auto* img = o->AddComponent<Image>();
    img->SetColor(color);
    img->SetSprite(std::move(sprite));
    img->SetType(type);
    return img;
}

}  // namespace

engine::SceneObject* Rect(const char* name, engine::SceneObject* parent, engine::Vector2 size, engine::Vector2 position,
                          engine::Vector2 pivot) {
    auto* o = engine::SceneObject::Create(name, {.parent = parent ? &parent->node() : nullptr, .rect = true});
    o->rectNode()->sizeDelta = size;
    o->rectNode()->pivot = pivot;
    o->rectNode()->SetAnchoredPosition(position);
    return o;
}

// The sprite has a frame, a centre dot and one odd corner, so stretching, tiling, turning and
// flipping can all be told apart in a picture.
std::shared_ptr<const content::Sprite> FramedSprite() {
    std::vector<std::uint8_t> px(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Four bytes per pixel, row by row: pixel (2, 1) starts at byte (16 + 2) x 4 = 72.
            std::uint8_t* p = px.data() + (y * 16 + x) * 4;
            const bool frame = x < 4 || y < 4 || x >= 12 || y >= 12;
            const bool dot = x >= 7 && x < 9 && y >= 7 && y < 9;
            const bool notch = y < 2 && x < 2;  // marks the top-left corner of the texture
            // The order of the tests matters, because the notch lies inside the frame and has to
            // win there. In red, (0, 0) gives 250, (3, 0) the frame's 30, (7, 7) the dot's 200 and
            // (5, 5) the plain 235.
            p[0] = notch ? 250 : frame ? 30 : dot ? 200 : 235;
            p[1] = notch ? 200 : frame ? 50 : dot ? 40 : 225;
            p[2] = notch ? 20 : frame ? 140 : dot ? 40 : 200;
            p[3] = 255;
        }
    auto tex = std::make_shared<content::Texture2D>(16, 16, std::move(px));
    // The border of 4 on each side equals the frame drawn above, so a sliced image keeps the
    // frame's width and stretches only the inside.
    auto s = std::make_shared<content::Sprite>(tex, engine::Rect{0, 0, 16, 16}, engine::Vector2{0.5f, 0.5f}, engine::Vector4{4, 4, 4, 4});
    s->SetName("framed");
    return s;
}

engine::SceneObject* BuildImageTypes() {
    // 128 x 96 screen: four cells of 64 x 48 (centres at +-32, +-24 from the middle).
    auto* root = RootCanvas("ImageTypes");
    auto sprite = FramedSprite();
    AddImage(Rect("background", root, {128, 96}), {0.15f, 0.15f, 0.18f, 1});
    AddImage(Rect("simple", root, {40, 30}, {-32, 24}), {1, 1, 1, 1}, sprite, ImageType::Simple);
    AddImage(Rect("sliced", root, {56, 36}, {32, 24}), {1, 1, 1, 1}, sprite, ImageType::Sliced);
    AddImage(Rect("tiled", root, {56, 36}, {-32, -24}), {1, 1, 1, 1}, sprite, ImageType::Tiled);
    Image* filled = AddImage(Rect("filled", root, {36, 36}, {32, -24}), {1, 0.8f, 0.3f, 1}, sprite, ImageType::Filled);
    filled->SetFillMethod(ui::FillMethod::Radial360);
    filled->SetFillOrigin(static_cast<int>(ui::Origin360::Top));
    // Five eighths of a turn, 225 degrees starting from the top, so the edge of the fill runs
    // diagonally and a wrong origin or direction shows.
    filled->SetFillAmount(0.625f);
    // A half-filled horizontal bar and an aspect-kept simple image beside the others.
    Image* bar = AddImage(Rect("bar", root, {56, 4}, {32, -44}), {0.3f, 0.9f, 0.4f, 1}, nullptr, ImageType::Filled);
    bar->SetFillMethod(ui::FillMethod::Horizontal);
    // Half of the 56 wide bar is filled, 28 units.
    bar->SetFillAmount(0.5f);
    Image* kept = AddImage(Rect("aspect", root, {20, 10}, {-56, 44}), {1, 1, 1, 1}, sprite, ImageType::Simple);
    // The square sprite in a 20 x 10 box is drawn 10 x 10 and not stretched.
    kept->SetPreserveAspect(true);
    return root;
}

engine::SceneObject* BuildScaledScreen() {
    auto* root = RootCanvas("Scaled");
    auto* scaler = root->AddComponent<ui::CanvasScaler>();
    scaler->uiScaleMode = ui::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {360, 640};
    // Zero matches the width alone, so the scale is the screen width divided by 360 and the height
    // in units varies with the screen.
    scaler->matchWidthOrHeight = 0;
    // The scaler has to run now, because the layout below reads the canvas's scale factor. A 720 x
    // 1440 screen gives scale 2 and a height of 720 units.
    scaler->Handle();
    // In reference units: the canvas is 360 wide and (screen height / scale) high.
    const float s = root->GetComponent<ui::Canvas>()->scaleFactor();
    const float h = static_cast<float>(engine::Device::screenHeight()) / s;
    auto sprite = FramedSprite();
    AddImage(Rect("background", root, {360, h}), {0.1f, 0.12f, 0.2f, 1});
    // Half of the bar's own height is taken off so that it ends at the screen's edge: with h at
    // 720 its centre is 330 and it covers 300 to 360. The bottom bar mirrors this with 40.
    AddImage(Rect("top bar", root, {360, 60}, {0, h / 2 - 30}), {0.9f, 0.5f, 0.2f, 1});
    AddImage(Rect("bottom bar", root, {360, 80}, {0, -h / 2 + 40}), {0.2f, 0.6f, 0.9f, 1});
    AddImage(Rect("card", root, {280, 200}, {0, 40}), {1, 1, 1, 1}, sprite, ImageType::Sliced);
    AddImage(Rect("button", root, {160, 48}, {0, -120}), {0.4f, 1, 0.5f, 1}, sprite, ImageType::Sliced);
    return root;
}

engine::SceneObject* BuildSafeArea() {
    auto* root = RootCanvas("SafeArea");
    const float w = static_cast<float>(engine::Device::screenWidth()), h = static_cast<float>(engine::Device::screenHeight());
    const engine::Rect safe = engine::Device::safeArea();
    // Red fills the whole screen and the green panel covers the safe area, so what stays red is
    // the part outside it.
    AddImage(Rect("screen", root, {w, h}), {0.8f, 0.2f, 0.2f, 1});
    // The canvas's origin is the screen's centre (scale 1): the safe area relative to it.
    const engine::Vector2 centre{safe.x + safe.width / 2 - w / 2, safe.y + safe.height / 2 - h / 2};
    // The centre takes the safe area from corner coordinates to the canvas origin. On a screen 200
    // high, a safe area from y 10 with height 170 has its centre at 10 + 85 - 100 = -5.
    auto* panel = Rect("safe", root, {safe.width, safe.height}, centre);
    AddImage(panel, {0.2f, 0.7f, 0.3f, 1});
    // A child of the panel, so it moves with the safe area. It keeps 4 units from the panel's top
    // and sides: its centre is 12 below the top and its half height is 8.
    AddImage(Rect("title", panel, {safe.width - 8, 16}, {0, safe.height / 2 - 12}), {1, 1, 1, 1}, FramedSprite(), ImageType::Sliced);
    return root;
}

std::shared_ptr<const content::Sprite> DiscSprite() {
    std::vector<std::uint8_t> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Distances are measured from the pixel's centre to the middle of the texture at 16,
            // which keeps the disc symmetrical.
            const float dx = static_cast<float>(x) + 0.5f - 16, dy = static_cast<float>(y) + 0.5f - 16;
            std::uint8_t* p = px.data() + (y * 32 + x) * 4;
            p[0] = p[1] = p[2] = 255;
            // The edge is hard, either opaque or clear. Pixel (0, 16) lies at (-15.5, 0.5), whose
            // square sum of 240.5 is just above 240.25, so it stays clear, while (1, 16) is
            // opaque.
            p[3] = dx * dx + dy * dy <= 15.5f * 15.5f ? 255 : 0;
        }
    auto s = std::make_shared<content::Sprite>(std::make_shared<content::Texture2D>(32, 32, std::move(px)), engine::Rect{0, 0, 32, 32},
                                               engine::Vector2{0.5f, 0.5f});
    s->SetName("disc");
    return s;
}

engine::SceneObject* BuildNestedMasks() {
    auto* root = RootCanvas("NestedMasks");
    AddImage(Rect("background", root, {96, 96}), {0.15f, 0.15f, 0.18f, 1});
    // Left: a disc of 44 that shows itself, stripes clipped to it, and inside a rectangle mask
    // that hides itself and lets a red square through only where both allow.
    auto* disc = Rect("disc mask", root, {44, 44}, {-22, 0});
    AddImage(disc, {0.9f, 0.9f, 0.6f, 1}, DiscSprite());
    // The mask takes its shape from the disc image on the same object, so the transparent corners
    // of the sprite cut the children too.
    disc->AddComponent<ui::Mask>();
    // Six stripes 4 wide with gaps of 4, from -20 to 20. They are 96 tall, far beyond the disc, so
    // any failure to clip shows at once.
    for (int i = 0; i < 6; ++i)
        AddImage(Rect("stripe", disc, {4, 96}, {-20.0f + 8 * static_cast<float>(i), 0}), {0.2f, 0.4f, 0.9f, 1});
    // Reaches past the disc on purpose: seen from the disc's centre it covers x from 4 to 24,
    // while the disc ends at 22.
    auto* inner = Rect("inner mask", disc, {20, 40}, {14, 10});
    AddImage(inner, {1, 1, 1, 1});
    inner->AddComponent<ui::Mask>()->SetShowMaskGraphic(false);
    // Wider than the inner mask on both sides, so its left and right limits in the picture come
    // from the masks and not from the square itself.
    AddImage(Rect("red", inner, {60, 16}, {0, 10}), {0.9f, 0.2f, 0.2f, 1});
    // Drawn after the masks: unaffected by them.
    AddImage(Rect("after", root, {8, 8}, {-44, -40}), {0.3f, 0.9f, 0.3f, 1});
    // Right: two nested clip rectangles; the image inside shows only where both overlap.
    auto* outer = Rect("outer clip", root, {36, 36}, {24, 8});
    AddImage(outer, {0.3f, 0.3f, 0.35f, 1});
    outer->AddComponent<ui::RectMask2D>();
    // Shifted by (12, -12) from a parent of the same size, which leaves a common area of 24 x 24.
    // This object has no image, so it clips without drawing anything.
    auto* innerClip = Rect("inner clip", outer, {36, 36}, {12, -12});
    innerClip->AddComponent<ui::RectMask2D>();
    // At 60 x 60 the image is larger than the common area on all sides, so the clip rectangles
    // alone decide what is seen.
    AddImage(Rect("clipped", innerClip, {60, 60}), {1, 0.7f, 0.2f, 1}, FramedSprite(), ImageType::Sliced);
    return root;
}

}  // namespace uitest
