// Image and RawImage geometry as vertex tables worked out by hand: sliced (with and without the
// centre, from an atlas rectangle), filled horizontally and radially at chosen amounts, tiled,
// aspect kept, native size; and what bad sprites and amounts do.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/content/assets.h"
#include "platform/content/sprite_atlas.h"
#include "platform/content/sprite_atlas_manager.h"
#include "platform/engine/node.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/raw_image.h"
#include "ui_fixture.h"

namespace {

using ui::FillMethod;
using ui::Image;
using ui::ImageType;

struct Vert {
    float x, y, u, v;
};

std::shared_ptr<content::Texture2D> Texture(int w, int h) {
    return std::make_shared<content::Texture2D>(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 255));
}

class ImageTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        canvas = MakeCanvas();
    }
    // A 100 x 60 image with its pivot at the bottom-left corner, so local = (0..100, 0..60).
    Image* MakeImage(std::shared_ptr<const content::Sprite> sprite, ImageType type) {
        auto* o = MakeRect("image", &canvas->sceneObject(), {100, 60});
        o->rectNode()->pivot = {0, 0};
        auto* img = o->AddComponent<Image>();
        img->SetSprite(std::move(sprite));
        img->SetType(type);
        return img;
    }
    std::vector<Vert> Table(const Image* img) {
        Frames(1);
        std::vector<Vert> out;
        const render::Mesh& m = img->mesh();
        for (int i = 0; i < m.vertexCount(); ++i) {
            const auto k = static_cast<std::size_t>(i);
            out.push_back({m.vertices()[k].x, m.vertices()[k].y, m.uv(0)[k].x, m.uv(0)[k].y});
        }
        return out;
    }
    static void ExpectTable(const std::vector<Vert>& actual, const std::vector<Vert>& expected, int from = 0) {
        ASSERT_GE(actual.size(), expected.size() + static_cast<std::size_t>(from));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Vert& a = actual[i + static_cast<std::size_t>(from)];
            const Vert& e = expected[i];
            EXPECT_NEAR(a.x, e.x, 1e-4) << "vertex " << i + from;
            EXPECT_NEAR(a.y, e.y, 1e-4) << "vertex " << i + from;
            EXPECT_NEAR(a.u, e.u, 1e-5) << "vertex " << i + from;
            EXPECT_NEAR(a.v, e.v, 1e-5) << "vertex " << i + from;
        }
    }
    ui::Canvas* canvas = nullptr;
};

TEST_F(ImageTest, SlicedKeepsBordersAndStretchesTheMiddle) {
    // An atlas rectangle x 16..48 of a 64 x 32 texture with 8-pixel borders all round.
    auto sprite = std::make_shared<content::Sprite>(Texture(64, 32), engine::Rect{16, 0, 32, 32}, engine::Vector2{0.5f, 0.5f},
                                                    engine::Vector4{8, 8, 8, 8});
    Image* img = MakeImage(sprite, ImageType::Sliced);
    const std::vector<Vert> all = Table(img);
    ASSERT_EQ(all.size(), 36u);
    EXPECT_EQ(img->mesh().triangleCount(), 18);
    // Columns x 0, 8, 92, 100 (u 0.25, 0.375, 0.625, 0.75); rows y 0, 8, 52, 60 (v 0, 0.25, 0.75, 1).
    ExpectTable(all, {{0, 0, 0.25f, 0}, {0, 8, 0.25f, 0.25f}, {8, 8, 0.375f, 0.25f}, {8, 0, 0.375f, 0}});  // bottom-left
    ExpectTable(all, {{8, 8, 0.375f, 0.25f}, {8, 52, 0.375f, 0.75f}, {92, 52, 0.625f, 0.75f}, {92, 8, 0.625f, 0.25f}}, 16);  // centre
    ExpectTable(all, {{92, 52, 0.625f, 0.75f}, {92, 60, 0.625f, 1}, {100, 60, 0.75f, 1}, {100, 52, 0.75f, 0.75f}}, 32);  // top-right

    img->SetFillCenter(false);
    const std::vector<Vert> hollow = Table(img);
    ASSERT_EQ(hollow.size(), 32u);
    ExpectTable(hollow, {{8, 52, 0.375f, 0.75f}, {8, 60, 0.375f, 1}, {92, 60, 0.625f, 1}, {92, 52, 0.625f, 0.75f}}, 16);  // top middle

    // The canvas's reference pixels per unit measures the borders: at 200, 8 sprite pixels are 16 units.
    canvas->SetReferencePixelsPerUnit(200);
    ExpectTable(Table(img), {{16, 44, 0.375f, 0.75f}, {16, 60, 0.375f, 1}, {84, 60, 0.625f, 1}, {84, 44, 0.625f, 0.75f}}, 16);
    canvas->SetReferencePixelsPerUnit(100);

    // Borders wider than the rectangle shrink together: a 10-high image keeps 5 + 5.
    img->rectTransform()->sizeDelta = {100, 10};
    const std::vector<Vert> thin = Table(img);
    ExpectTable(thin, {{0, 0, 0.25f, 0}, {0, 5, 0.25f, 0.25f}, {8, 5, 0.375f, 0.25f}, {8, 0, 0.375f, 0}});
}

TEST_F(ImageTest, FilledAtChosenAmounts) {
    Image* img = MakeImage(content::Sprite::Whole(Texture(16, 16)), ImageType::Filled);
    img->SetFillMethod(FillMethod::Horizontal);
    img->SetFillAmount(0.25f);
    ExpectTable(Table(img), {{0, 0, 0, 0}, {0, 60, 0, 1}, {25, 60, 0.25f, 1}, {25, 0, 0.25f, 0}});
    img->SetFillOrigin(1);  // from the right
    ExpectTable(Table(img), {{75, 0, 0.75f, 0}, {75, 60, 0.75f, 1}, {100, 60, 1, 1}, {100, 0, 1, 0}});
    img->SetFillMethod(FillMethod::Vertical);
    img->SetFillOrigin(1);  // from the top
    img->SetFillAmount(0.5f);
    ExpectTable(Table(img), {{0, 30, 0, 0.5f}, {0, 60, 0, 1}, {100, 60, 1, 1}, {100, 30, 1, 0.5f}});

    // A quarter turn about the bottom-left corner, counter-clockwise from the bottom edge, half
    // way: the triangle below the diagonal.
    img->SetFillMethod(FillMethod::Radial90);
    img->SetFillClockwise(false);
    const std::vector<Vert> r90 = Table(img);
    ASSERT_EQ(r90.size(), 3u);
    ExpectTable(r90, {{0, 0, 0, 0}, {100, 0, 1, 0}, {100, 60, 1, 1}});
    // Clockwise starts from the left edge instead: the triangle above the diagonal.
    img->SetFillClockwise(true);
    ExpectTable(Table(img), {{0, 0, 0, 0}, {0, 60, 0, 1}, {100, 60, 1, 1}});

    // Full turn from the bottom, clockwise, 3/8 of the way: the whole lower-left quarter, then half
    // of the upper-left quarter.
    img->SetFillMethod(FillMethod::Radial360);
    img->SetFillAmount(0.375f);
    const std::vector<Vert> r360 = Table(img);
    ASSERT_EQ(r360.size(), 7u);
    ExpectTable(r360, {{50, 30, 0.5f, 0.5f}, {50, 0, 0.5f, 0}, {0, 0, 0, 0}, {0, 30, 0, 0.5f},
                       {50, 30, 0.5f, 0.5f}, {0, 30, 0, 0.5f}, {0, 60, 0, 1}});
    EXPECT_EQ(img->mesh().triangleCount(), 3);

    // Half turn about the bottom middle, counter-clockwise, a quarter of the way: half of the right half.
    img->SetFillMethod(FillMethod::Radial180);
    img->SetFillClockwise(false);
    img->SetFillAmount(0.25f);
    ExpectTable(Table(img), {{50, 0, 0.5f, 0}, {100, 0, 1, 0}, {100, 60, 1, 1}});

    img->SetFillAmount(0);
    EXPECT_EQ(Table(img).size(), 0u);
    img->SetFillAmount(std::numeric_limits<float>::quiet_NaN());  // refused
    EXPECT_EQ(img->fillAmount(), 0.0f);
    img->SetFillAmount(7);
    EXPECT_EQ(img->fillAmount(), 1.0f);
}

TEST_F(ImageTest, TiledRepeatsAndCutsTheLastTile) {
    Image* img = MakeImage(content::Sprite::Whole(Texture(40, 60)), ImageType::Tiled);  // tiles of 40 x 60
    const std::vector<Vert> t = Table(img);
    ASSERT_EQ(t.size(), 12u);
    ExpectTable(t, {{40, 0, 0, 0}, {40, 60, 0, 1}, {80, 60, 1, 1}, {80, 0, 1, 0}}, 4);
    ExpectTable(t, {{80, 0, 0, 0}, {80, 60, 0, 1}, {100, 60, 0.5f, 1}, {100, 0, 0.5f, 0}}, 8);
}

TEST_F(ImageTest, SimpleWithAspectKeptAndNativeSize) {
    Image* img = MakeImage(content::Sprite::Whole(Texture(20, 10)), ImageType::Simple);
    img->rectTransform()->sizeDelta = {100, 100};
    img->rectTransform()->pivot = {0.5f, 0.5f};
    img->SetPreserveAspect(true);
    ExpectTable(Table(img), {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}});
    canvas->SetReferencePixelsPerUnit(200);  // sprites at 100 per unit: two canvas units per sprite pixel
    img->SetNativeSize();
    EXPECT_EQ(img->rectTransform()->sizeDelta, (engine::Vector2{40, 20}));
    EXPECT_FLOAT_EQ(img->preferredWidth(), 40);
}

TEST_F(ImageTest, NoSpriteDrawsItsColourAndASpriteWithoutTextureDrawsNothing) {
    Image* plain = MakeImage(nullptr, ImageType::Sliced);
    plain->SetColor({1, 0, 0, 1});
    EXPECT_EQ(Table(plain).size(), 4u);
    EXPECT_EQ(plain->mesh().colors()[0], (engine::Color32{255, 0, 0, 255}));

    auto broken = std::make_shared<content::Sprite>(nullptr, engine::Rect{0, 0, 8, 8}, engine::Vector2{});
    broken->SetName("lost");
    plain->SetSprite(broken);
    EXPECT_EQ(Table(plain).size(), 0u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "Image image: sprite \"lost\" has no texture; nothing drawn"));
}

TEST_F(ImageTest, RawImageDrawsThroughItsUvRect) {
    auto* o = MakeRect("raw", &canvas->sceneObject(), {10, 10});
    o->rectNode()->pivot = {0, 0};
    auto* raw = o->AddComponent<ui::RawImage>();
    raw->SetTexture(render::TextureRef(Texture(8, 4)));
    raw->SetUVRect({0.5f, 0, 2, 1});
    Frames(1);
    const render::Mesh& m = raw->mesh();
    ASSERT_EQ(m.vertexCount(), 4);
    EXPECT_EQ(m.uv(0)[2].x, 2.5f);
    EXPECT_EQ(m.uv(0)[2].y, 1.0f);
    raw->SetUVRect({std::numeric_limits<float>::infinity(), 0, 1, 1});
    EXPECT_EQ(raw->uvRect().x, 0.5f);
    raw->SetNativeSize();
    EXPECT_EQ(o->rectNode()->sizeDelta, (engine::Vector2{16, 4}));
}

TEST_F(ImageTest, LateBoundAtlasSpriteArrivesWhenProvided) {
    content::SpriteAtlasManager::ResetForTests();
    std::vector<content::SpriteAtlasManager::Provide> providers;
    content::SpriteAtlasManager::AddAtlasRequestedListener(
        [&](const std::string&, content::SpriteAtlasManager::Provide p) { providers.push_back(std::move(p)); });
    auto page = Texture(8, 8);
    auto icon = std::make_shared<content::Sprite>(page, engine::Rect{0, 0, 4, 4}, engine::Vector2{0.5f, 0.5f});
    icon->SetName("icon");
    auto atlas = std::make_shared<content::SpriteAtlas>("Icons", std::vector<std::shared_ptr<const content::Texture2D>>{page},
                                                        std::vector<std::shared_ptr<const content::Sprite>>{icon});
    Image* waiting = MakeImage(nullptr, ImageType::Simple);
    Image* overtaken = MakeImage(nullptr, ImageType::Simple);
    Image* gone = MakeImage(nullptr, ImageType::Simple);
    Image* missing = MakeImage(nullptr, ImageType::Simple);
    waiting->SetSpriteFromAtlas("Icons", "icon");
    overtaken->SetSpriteFromAtlas("Icons", "icon");
    gone->SetSpriteFromAtlas("Icons", "icon");
    missing->SetSpriteFromAtlas("Icons", "nope");
    ASSERT_EQ(providers.size(), 1u);  // one request for the tag
    auto plain = content::Sprite::Whole(Texture(2, 2));
    overtaken->SetSprite(plain);
    engine::DestroyImmediate(&gone->sceneObject());
    providers[0](atlas);
    EXPECT_EQ(waiting->sprite(), icon);
    EXPECT_EQ(overtaken->sprite(), plain);
    EXPECT_EQ(missing->sprite(), nullptr);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "sprite \"nope\" of atlas \"Icons\" is missing"));
    EXPECT_EQ(Table(waiting).size(), 4u);
    content::SpriteAtlasManager::ResetForTests();
}

}  // namespace
