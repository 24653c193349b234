// Bad input to the UI core: rectangles and positions that are not numbers, zero sizes, sprites and
// atlases that are missing, graphics destroyed while the rebuild runs, bad scale factors and
// uv rectangles. Each is logged with "[UI]" (or the atlas's "[SpriteAtlas]"), draws nothing wrong
// and leaves the rest of the canvas drawing.
#include <gtest/gtest.h>

#include <limits>

#include "platform/content/assets.h"
#include "platform/content/sprite_atlas_manager.h"
#include "platform/engine/node.h"
#include "platform/render/graphics.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/mesh_modifier.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/vertex_helper.h"
#include "ui_fixture.h"

namespace {

using ui::Image;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

engine::Color32 Pixel(int x, int yFromTop) {
    const std::uint8_t* p = render::Screen::buffer().pixel(x, yFromTop);
    return {p[0], p[1], p[2], p[3]};
}

constexpr engine::Color32 BLACK{0, 0, 0, 255}, GREEN{0, 255, 0, 255};

class UiBadInput : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        canvas = MakeCanvas();
        // A green square at the screen's centre that must keep drawing whatever the others do.
        witness = Add("witness", {8, 8}, {0, 0}, {0, 1, 0, 1});
    }
    Image* Add(const char* name, engine::Vector2 size, engine::Vector2 pos, engine::Color c) {
        auto* img = MakeRect(name, &canvas->sceneObject(), size, pos)->AddComponent<Image>();
        img->SetColor(c);
        return img;
    }
    // Nothing but the witness and the black background on the screen.
    void ExpectOnlyTheWitness() {
        for (int y = 0; y < 64; y += 3)
            for (int x = 0; x < 64; x += 3) {
                const bool inWitness = x >= 28 && x < 36 && y >= 28 && y < 36;
                EXPECT_EQ(Pixel(x, y), inWitness ? GREEN : BLACK) << x << "," << y;
            }
    }
    ui::Canvas* canvas = nullptr;
    Image* witness = nullptr;
};

TEST_F(UiBadInput, RectanglesAndPositionsThatAreNotNumbersDrawNothing) {
    struct Case {
        const char* name;
        engine::Vector2 size, position;
    };
    const Case cases[] = {
        {"nan size", {NaN, 10}, {0, 20}},
        {"infinite size", {10, Inf}, {0, 20}},
        {"nan position", {10, 10}, {NaN, 20}},
        {"infinite position", {10, 10}, {20, -Inf}},
        {"zero size", {0, 0}, {20, 20}},
        {"zero width", {0, 30}, {-20, -20}},
    };
    for (const Case& c : cases) Add(c.name, c.size, c.position, {1, 0, 0, 1});
    Frames(2);
    ExpectOnlyTheWitness();
    for (const char* name : {"nan size", "infinite size", "nan position", "infinite position"})
        EXPECT_TRUE(LoggedContains(engine::LogType::Warning, std::string("[UI] Image ") + name + ": rectangle or position is not a finite number"))
            << name;
    // Reported once, not every frame.
    EXPECT_EQ(Logged(engine::LogType::Warning).size(), 4u);
}

TEST_F(UiBadInput, AGraphicMovedToANanPositionAfterBuildingDrawsNowhere) {
    Image* mover = Add("mover", {10, 10}, {20, 20}, {1, 0, 0, 1});
    Frames(1);
    EXPECT_EQ(Pixel(52, 12), (engine::Color32{255, 0, 0, 255}));
    mover->rectTransform()->SetAnchoredPosition({NaN, 20});
    Frames(1);
    ExpectOnlyTheWitness();
    mover->rectTransform()->SetAnchoredPosition({20, 20});
    Frames(1);
    EXPECT_EQ(Pixel(52, 12), (engine::Color32{255, 0, 0, 255}));
}

TEST_F(UiBadInput, MissingSpritesAndAtlasesKeepWhatWasThere) {
    content::SpriteAtlasManager::ResetForTests();
    Image* img = Add("icon", {10, 10}, {20, 20}, {1, 1, 1, 1});
    img->SetSprite(std::make_shared<content::Sprite>(nullptr, engine::Rect{0, 0, 4, 4}, engine::Vector2{}));
    img->SetSpriteFromAtlas("Nowhere", "icon");  // nothing listens for atlas requests
    Frames(1);
    ExpectOnlyTheWitness();
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[SpriteAtlas] atlas \"Nowhere\" requested, but nothing listens"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[UI] Image icon: sprite \"icon\" of atlas \"Nowhere\" is missing"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[UI] Image icon: sprite \"\" has no texture; nothing drawn"));
    content::SpriteAtlasManager::ResetForTests();
}

TEST_F(UiBadInput, AGraphicDestroyedByAnotherDuringTheRebuildIsNotTouched) {
    struct DestroyOther : engine::Behaviour, ui::IMeshModifier {
        void ModifyMesh(ui::VertexHelper&) override {
            if (victim) engine::DestroyImmediate(victim.Get());
        }
        engine::Ref<engine::SceneObject> victim;
    };
    Image* first = Add("first", {4, 4}, {-20, -20}, {1, 0, 0, 1});
    Image* victim = Add("victim", {4, 4}, {20, 20}, {1, 0, 0, 1});
    auto* killer = first->sceneObject().AddComponent<DestroyOther>();
    killer->victim = &victim->sceneObject();
    Frames(2);  // ASan would catch a call on the freed graphic
    EXPECT_FALSE(killer->victim);
    EXPECT_EQ(Pixel(12, 52), (engine::Color32{255, 0, 0, 255}));  // the first still draws
    EXPECT_EQ(Pixel(52, 12), BLACK);
}

TEST_F(UiBadInput, BadFactorsAndUvRectsAreRefused) {
    canvas->SetScaleFactor(0);
    canvas->SetScaleFactor(NaN);
    EXPECT_EQ(canvas->scaleFactor(), 1.0f);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[UI] Canvas Canvas: scale factor must be a positive number"));
    auto* raw = MakeRect("raw", &canvas->sceneObject(), {4, 4}, {20, 20})->AddComponent<ui::RawImage>();
    raw->SetUVRect({NaN, 0, 1, 1});
    EXPECT_EQ(raw->uvRect(), (engine::Rect{0, 0, 1, 1}));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[UI] RawImage raw: uv rectangle is not finite; kept"));
    Frames(1);
    EXPECT_EQ(Pixel(32, 32), GREEN);
    EXPECT_EQ(Pixel(52, 12), (engine::Color32{255, 255, 255, 255}));  // drawn white with its kept uv rectangle
}

TEST_F(UiBadInput, ATinyTileIsStretchedInsteadOfMillionsOfTiles) {
    auto tex = std::make_shared<content::Texture2D>(2, 2, std::vector<std::uint8_t>(16, 255));
    Image* tiled = Add("tiled", {10, 10}, {20, 20}, {1, 0, 0, 1});
    tiled->SetType(ui::ImageType::Tiled);
    // A billion sprite pixels per unit: tiles of 2e-9 canvas units.
    tiled->SetSprite(std::make_shared<content::Sprite>(tex, engine::Rect{0, 0, 2, 2}, engine::Vector2{0.5f, 0.5f}, engine::Vector4{}, 1e9f));
    Frames(1);
    EXPECT_EQ(tiled->mesh().vertexCount(), 4);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[UI] Image tiled: too many tiles; the inside is stretched instead"));
    EXPECT_EQ(Pixel(52, 12), (engine::Color32{255, 0, 0, 255}));
}

}  // namespace
