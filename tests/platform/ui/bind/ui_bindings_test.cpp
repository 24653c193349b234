// The UI core as scripts use it, through a real Lua environment: a canvas built from Lua draws,
// its images and effects answer to their properties, raycasts and rectangle conversions work,
// and a late-bound atlas is provided by a Lua listener.
#include <gtest/gtest.h>

#include <memory>

#include "platform/content/assets.h"
#include "platform/content/sprite_atlas.h"
#include "platform/content/sprite_atlas_manager.h"
#include "platform/engine/device.h"
#include "platform/lua/binding.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/lua_exception.h"
#include "platform/render/bind/render_bindings.h"
#include "platform/render/bind/shared_converters.h"
#include "platform/render/graphics.h"
#include "platform/ui/bind/ui_bindings.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/image.h"
#include "support/engine_fixture.h"

namespace {

// Drives the UI bindings from Lua scripts in a fresh environment for each test. A script builds
// the scene and leaves its results in globals; the test runs frames where drawing matters, then
// reads those globals and the screen's pixels from C++. The canvas registry, atlas manager and
// screen size are static state, so they are reset around each test. Wrong arguments must come back
// as Lua exceptions, and an atlas may be provided long after it was asked for.
class UiBindingsTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        testsupport::EngineTest::SetUp();
        ui::CanvasUpdateRegistry::ResetForTests();
        content::SpriteAtlasManager::ResetForTests();
        engine::Device::SetScreenSize(64, 64);
        lua::EnvOptions options;
        // The environment gets the bindings listed here: a few asset classes, the renderer and the
        // UI.
        options.registeredBindings = false;
        // The asset layer binds these in the client; these tests bind them themselves.
        options.bindings = {[](lua::Binder& b) {
                                // Texture2D and Sprite name Asset as their base, so this one
                                // property also answers icon.sprite.name in the atlas test.
                                b.Class<content::Asset>("Engine.Asset").Property("name", &content::Asset::name);
                                b.Class<content::Texture2D>("Engine.Texture2D").Base<content::Asset>();
                                b.Class<content::Sprite>("Engine.Sprite").Base<content::Asset>();
                                b.Function("TestAtlas", [] {
                                    // 8 by 8 pixels of 4 bytes make 256 bytes, all 255: an opaque
                                    // white page.
                                    auto page = std::make_shared<content::Texture2D>(8, 8, std::vector<std::uint8_t>(256, 255));
                                    auto s = std::make_shared<content::Sprite>(page, engine::Rect{0, 0, 4, 4}, engine::Vector2{0.5f, 0.5f});
                                    // Scripts ask the atlas for this name, so it must match the
                                    // "star" they pass.
                                    s->SetName("star");
                                    return std::make_shared<content::SpriteAtlas>(
                                        "Icons", std::vector<std::shared_ptr<const content::Texture2D>>{page},
                                        std::vector<std::shared_ptr<const content::Sprite>>{s});
                                });
                            },
                            render::BindRender, ui::BindUi};
        env = std::make_unique<lua::LuaEnv>(options);
    }
    void TearDown() override {
        // The Lua state closes first, while the scene and managers its scripts used still exist;
        // the static state is cleared after it.
        env.reset();
        content::SpriteAtlasManager::ResetForTests();
        testsupport::EngineTest::TearDown();
        ui::CanvasUpdateRegistry::ResetForTests();
        engine::Device::ResetForTests();
    }
    // A Lua error leaves here as a LuaException. Locals end with their script, so whatever a later
    // Run or GetGlobal needs must be a global.
    void Run(const char* code) { env->DoString(code); }
    std::unique_ptr<lua::LuaEnv> env;
};

TEST_F(UiBindingsTest, ACanvasBuiltFromLuaDraws) {
    // The 64-pixel screen over the 128-unit reference gives a factor of 0.5 on both axes, so the
    // 100 by 40 bar covers 50 by 20 pixels around the centre: x 7 to 57, y 22 to 42. Point (32,
    // 32) is therefore inside it and (1, 1) outside.
    Run(R"(
        local root = Engine.SceneObject.CreateRect("Canvas", nil)
        canvas = Engine.UI.Canvas.Add(root)
        local scaler = Engine.UI.CanvasScaler.Add(root)
        scaler.uiScaleMode = Engine.UI.CanvasScalerScaleMode.ScaleWithScreenSize
        scaler.referenceResolution = Engine.Vector2(128, 128)
        local go = Engine.SceneObject.CreateRect("Bar", root.node)
        go.rectNode.sizeDelta = Engine.Vector2(100, 40)
        image = Engine.UI.Image.Add(go)
        image.color = Engine.Color(1, 0, 0, 1)
        image.type = Engine.UI.ImageType.Filled
        image.fillMethod = Engine.UI.FillMethod.Horizontal
        image.fillAmount = 0.5
        shadow = Engine.UI.Shadow.Add(go)
        shadow.effectDistance = Engine.Vector2(2, -2)
        found = Engine.SceneObject.Find("Canvas/Bar") == go
        willRender = 0
        Engine.UI.Canvas.AddWillRenderCanvasesListener(function() willRender = willRender + 1 end)
    )");
    Frames(1);
    // The factor and depth are read after a frame, once the canvas has been scaled and drawn.
    // Screen x 42 is 10 pixels right of the centre, which at factor 0.5 is 20 canvas units, the
    // localX expected below.
    Run(R"(
        factor = canvas.scaleFactor
        inside = image:Raycast(Engine.Vector2(32, 32))
        outside = image:Raycast(Engine.Vector2(1, 1))
        local ok, p = Engine.UI.RectTransformUtility.ScreenPointToLocalPointInRectangle(image.rectTransform, Engine.Vector2(42, 32))
        localX = p.x
        converted = ok
        depth = image.depth
    )");
    EXPECT_TRUE(env->GetGlobal<bool>("found"));
    EXPECT_EQ(env->GetGlobal<int>("willRender"), 1);  // once in the frame, before the canvases drew
    EXPECT_FLOAT_EQ(env->GetGlobal<float>("factor"), 0.5f);
    EXPECT_TRUE(env->GetGlobal<bool>("inside"));
    EXPECT_FALSE(env->GetGlobal<bool>("outside"));
    EXPECT_TRUE(env->GetGlobal<bool>("converted"));
    EXPECT_FLOAT_EQ(env->GetGlobal<float>("localX"), 20);
    // Depth counts from 0, and the bar is the only graphic on its canvas.
    EXPECT_EQ(env->GetGlobal<int>("depth"), 0);
    // Half of a 50-pixel bar in red, from its left edge (screen x 7..57): x 7..32 red.
    const std::uint8_t* red = render::Screen::buffer().pixel(20, 32);
    // Inside the bar's rectangle but past the filled half. The shadow's offset of 2 units is 1
    // pixel here, so it ends near x 33 and does not reach this point.
    const std::uint8_t* empty = render::Screen::buffer().pixel(45, 30);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(empty[0], 0);
}

TEST_F(UiBindingsTest, ALuaListenerProvidesALateBoundAtlas) {
    // The image's request finds no atlas, so the listener is called with the tag and a provide
    // function, which the script keeps. The sprite stays nil until pending hands over the atlas,
    // and then the waiting image gets it. The later RequestSprite is served from the provided
    // atlas, so the listener is asked once in total.
    Run(R"(
        asked = {}
        Engine.SpriteAtlasManager.AddAtlasRequestedListener(function(tag, provide)
            asked[#asked + 1] = tag
            pending = provide
        end)
        local go = Engine.SceneObject.CreateRect("Icon", Engine.UI.Canvas.Add(Engine.SceneObject.CreateRect("C", nil)).node)
        icon = Engine.UI.Image.Add(go)
        icon:SetSpriteFromAtlas("Icons", "star")
        before = icon.sprite
        pending(TestAtlas())
        after = icon.sprite.name
        Engine.SpriteAtlasManager.RequestSprite("Icons", "star", function(s) again = s and s.name end)
    )");
    EXPECT_EQ(env->GetGlobal<std::string>("after"), "star");
    // No frame runs in this test, so both sprites must have arrived while the script was still
    // running.
    EXPECT_EQ(env->GetGlobal<std::string>("again"), "star");
    // The nil comparison is made in Lua and handed over as a boolean, because GetGlobal reads a
    // value of a given type.
    Run("count = #asked; beforeNil = before == nil");
    EXPECT_EQ(env->GetGlobal<int>("count"), 1);
    EXPECT_TRUE(env->GetGlobal<bool>("beforeNil"));
}

TEST_F(UiBindingsTest, BadArgumentsAreLuaErrorsNotCrashes) {
    EXPECT_THROW(Run("Engine.UI.Image.Add(nil)"), lua::LuaException);
    EXPECT_THROW(Run("Engine.SpriteAtlasManager.AddAtlasRequestedListener(nil)"), lua::LuaException);
    // The triangle names vertices 0, 1 and 2 while only vertex 0 exists. FillMesh must answer
    // false instead of reading past the end, and the one vertex stays counted.
    Run(R"(
        local vh = Engine.UI.VertexHelper()
        vh:AddVert(Engine.Vector3(0, 0, 0), Engine.Color32(255, 255, 255, 255), Engine.Vector4(0, 0, 0, 0))
        vh:AddTriangle(0, 1, 2)
        filled = vh:FillMesh(Engine.Mesh())
        vertices = vh.currentVertCount
    )");
    EXPECT_FALSE(env->GetGlobal<bool>("filled"));
    EXPECT_EQ(env->GetGlobal<int>("vertices"), 1);
}

// The README's example, as written there.
TEST_F(UiBindingsTest, TheReadmeProgressBarRuns) {
    // Accepts the request and never provides the atlas, so "Common" stays pending and the bar has
    // to cope without its sprite.
    content::SpriteAtlasManager::AddAtlasRequestedListener([](const std::string&, content::SpriteAtlasManager::Provide) {});
    Run(R"(
        local UI = Engine.UI
        local root = Engine.SceneObject.CreateRect("Canvas", nil)
        UI.Canvas.Add(root)
        local scaler = UI.CanvasScaler.Add(root)
        scaler.uiScaleMode = UI.CanvasScalerScaleMode.ScaleWithScreenSize
        scaler.referenceResolution = Engine.Vector2(1080, 1920)
        local bar = UI.Image.Add(Engine.SceneObject.CreateRect("Bar", root.node))
        bar.rectTransform.sizeDelta = Engine.Vector2(800, 40)
        bar.type = UI.ImageType.Filled
        bar.fillMethod = UI.FillMethod.Horizontal
        bar.fillAmount = 0.25
        bar:SetSpriteFromAtlas("Common", "bar")
        width = bar.rectTransform.rect.width
    )");
    Frames(1);
    // The width is in canvas units, so fitting a 1080 by 1920 reference onto a 64-pixel screen
    // does not change it.
    EXPECT_FLOAT_EQ(env->GetGlobal<float>("width"), 800);
    EXPECT_TRUE(content::SpriteAtlasManager::IsPending("Common"));
}

}  // namespace
