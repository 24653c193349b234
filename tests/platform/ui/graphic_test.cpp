// Graphics on a canvas: their canvas, dirty flags and rebuild counts, raycasts with filters, the
// draw colour fades, and bad rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine/event_trigger.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/material.h"
#include "platform/ui/builtin_resources.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/graphic_registry.h"
#include "platform/ui/maskable_graphic.h"
#include "ui_fixture.h"

namespace {

using ui::Canvas;
using ui::CanvasUpdateRegistry;
using ui::Graphic;

class HalfFilter : public engine::Behaviour, public engine::ICanvasRaycastFilter {
public:
    // Only the left half of the screen.
    bool IsRaycastLocationValid(engine::Vector2 sp, engine::Component* camera) override {
        // The tests read these two fields to learn whether the filter was asked and with which
        // camera.
        ++calls;
        sawCamera = camera;
        return sp.x < 32;
    }
    int calls = 0;
    // A non-null marker that is never dereferenced. It lets a test tell "called with a null
    // camera" from "never called".
    engine::Component* sawCamera = reinterpret_cast<engine::Component*>(1);
};

class GraphicTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        canvas = MakeCanvas();
        // Centred at (32, 32) with size 64, the canvas covers 0..64 on both axes, so a child at
        // position zero has its centre at screen (32, 32).
        canvas->sceneObject().node().SetPosition({32, 32, 0});
        canvas->sceneObject().rectNode()->sizeDelta = {64, 64};
    }
    Graphic* AddGraphic(const std::string& name, engine::SceneObject* parent, engine::Vector2 size, engine::Vector2 pos = {}) {
        return MakeRect(name, parent, size, pos)->AddComponent<ui::MaskableGraphic>();
    }
    Canvas* canvas = nullptr;
};

TEST_F(GraphicTest, BelongsToTheNearestEnabledCanvas) {
    auto* panel = MakeRect("panel", &canvas->sceneObject(), {40, 40});
    Graphic* g = AddGraphic("g", panel, {10, 10});
    EXPECT_EQ(g->canvas(), canvas);
    // The graphic must follow canvas changes at once: no frame runs between these steps and the
    // checks.
    Canvas* nested = panel->AddComponent<Canvas>();
    EXPECT_EQ(g->canvas(), nested);
    EXPECT_FALSE(nested->isRootCanvas());
    EXPECT_EQ(nested->rootCanvas(), canvas);
    nested->SetEnabled(false);
    EXPECT_EQ(g->canvas(), canvas);

    std::vector<Graphic*> listed;
    ui::GraphicRegistry::GetGraphicsForCanvas(canvas, listed);
    EXPECT_EQ(listed, std::vector<Graphic*>{g});
    nested->SetEnabled(true);
    // The list still holds g from the first query, so an empty result proves two things: g moved
    // to the nested canvas, and the call replaces the list's contents instead of appending.
    ui::GraphicRegistry::GetGraphicsForCanvas(canvas, listed);
    EXPECT_TRUE(listed.empty());
}

TEST_F(GraphicTest, ChangingOneColourRebuildsOnlyThatGraphic) {
    std::vector<Graphic*> graphics;
    for (int i = 0; i < 5; ++i) graphics.push_back(AddGraphic("g" + std::to_string(i), &canvas->sceneObject(), {8, 8}));
    Frames(1);
    // The stats describe the latest update only, so they are read after each frame. This first
    // frame builds all five and sets the baseline of one populate each.
    EXPECT_EQ(CanvasUpdateRegistry::lastUpdateStats().graphicRebuilds, 5);
    for (Graphic* g : graphics) EXPECT_EQ(g->populateCountForTests(), 1);

    Frames(1);  // nothing changed: nothing rebuilt
    EXPECT_EQ(CanvasUpdateRegistry::lastUpdateStats().graphicRebuilds, 0);

    graphics[2]->SetColor({1, 0, 0, 1});
    graphics[2]->SetColor({1, 0, 0, 1});  // the same colour again adds nothing
    Frames(1);
    EXPECT_EQ(CanvasUpdateRegistry::lastUpdateStats().graphicRebuilds, 1);
    EXPECT_EQ(graphics[2]->populateCountForTests(), 2);
    EXPECT_EQ(graphics[1]->populateCountForTests(), 1);
    EXPECT_EQ(graphics[2]->mesh().colors()[0], (engine::Color32{255, 0, 0, 255}));
}

TEST_F(GraphicTest, BaseGraphicIsAQuadOverItsRectangle) {
    Graphic* g = AddGraphic("g", &canvas->sceneObject(), {20, 10});
    // With the pivot at the bottom-left corner, local coordinates run from (0, 0) to the size,
    // which makes vertex 2 the opposite corner at (20, 10).
    g->rectTransform()->pivot = {0, 0};
    Frames(1);
    const render::Mesh& m = g->mesh();
    ASSERT_EQ(m.vertexCount(), 4);
    EXPECT_EQ(m.vertices()[0], (engine::Vector3{0, 0, 0}));
    EXPECT_EQ(m.vertices()[2], (engine::Vector3{20, 10, 0}));
    EXPECT_EQ(m.triangleCount(), 2);
    EXPECT_EQ(g->materialForRendering(), ui::BuiltinResources::DefaultUIMaterial());
    EXPECT_EQ(g->materialForRendering()->shader()->name(), "UI/Default");
}

TEST_F(GraphicTest, RaycastHonoursRectPaddingAndFiltersUpTheHierarchy) {
    auto* panel = MakeRect("panel", &canvas->sceneObject(), {64, 64});
    Graphic* g = AddGraphic("g", panel, {40, 20});  // x 12..52, y 22..42 on screen
    EXPECT_TRUE(g->Raycast({20, 30}, nullptr));
    EXPECT_TRUE(g->Raycast({50, 30}, nullptr));
    EXPECT_FALSE(g->Raycast({10, 30}, nullptr));
    EXPECT_FALSE(g->Raycast({20, std::numeric_limits<float>::quiet_NaN()}, nullptr));
    // The third padding value trims the right side: the edge moves from 52 to 47, so x 50 now
    // misses.
    g->SetRaycastPadding({0, 0, 5, 0});
    EXPECT_FALSE(g->Raycast({50, 30}, nullptr));
    g->SetRaycastPadding({});

    // The filter sits on the parent, not on the graphic, and can still veto a hit: x 40 is inside
    // the rectangle but not below 32.
    auto* filter = panel->AddComponent<HalfFilter>();
    EXPECT_TRUE(g->Raycast({20, 30}, nullptr));
    EXPECT_FALSE(g->Raycast({40, 30}, nullptr));
    EXPECT_EQ(filter->sawCamera, nullptr);
    // A disabled filter has no say, so the same point hits again.
    filter->SetEnabled(false);
    EXPECT_TRUE(g->Raycast({40, 30}, nullptr));
}

TEST_F(GraphicTest, CrossFadeReachesTheTargetOverTimeWithoutRebuilding) {
    Graphic* g = AddGraphic("g", &canvas->sceneObject(), {8, 8});
    Frames(1);
    g->CrossFadeColor({0, 0, 0, 0.5f}, 1.0f, true, false);
    // Half of the one-second fade from 1 to 0 gives about 0.5; the tolerance of 0.05 covers a
    // frame or two of 1/60 s either way.
    Frames(30, 1.0f / 60);
    EXPECT_NEAR(g->canvasRendererColor().r, 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(g->canvasRendererColor().a, 1.0f);  // alpha not asked for
    // 70 frames in total run past the 60 the fade needs, so the target must be reached exactly.
    Frames(40, 1.0f / 60);
    EXPECT_FLOAT_EQ(g->canvasRendererColor().r, 0.0f);
    // The fade changes the renderer's colour and not the vertex colours, so the mesh from the
    // first frame is still in use.
    EXPECT_EQ(g->populateCountForTests(), 1);
    // A zero duration applies immediately, without a frame, and leaves the faded red, green and
    // blue alone.
    g->CrossFadeAlpha(0.25f, 0, true);
    EXPECT_FLOAT_EQ(g->canvasRendererColor().a, 0.25f);
    EXPECT_FLOAT_EQ(g->canvasRendererColor().r, 0.0f);
}

TEST_F(GraphicTest, NotFiniteRectangleIsLoggedAndDrawsNothing) {
    // Only the width is NaN; one bad component is enough to reject the whole rectangle.
    Graphic* g = AddGraphic("bad", &canvas->sceneObject(), {std::numeric_limits<float>::quiet_NaN(), 10});
    Graphic* zero = AddGraphic("zero", &canvas->sceneObject(), {0, 0});
    Frames(1);
    EXPECT_EQ(g->mesh().vertexCount(), 0);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "bad: rectangle or position is not a finite number"));
    EXPECT_EQ(zero->mesh().vertexCount(), 4);  // degenerate, nothing covered
}

TEST_F(GraphicTest, GraphicDestroyedByAModifierDuringItsRebuildDrawsNothing) {
    struct Destroyer : engine::Behaviour, ui::IMeshModifier {
        // Runs in the middle of the graphic's own rebuild, so the object is freed while the update
        // is still working on it.
        void ModifyMesh(ui::VertexHelper&) override { engine::DestroyImmediate(&sceneObject()); }
    };
    Graphic* g = AddGraphic("g", &canvas->sceneObject(), {8, 8});
    Graphic* other = AddGraphic("other", &canvas->sceneObject(), {8, 8});
    g->sceneObject().AddComponent<Destroyer>();
    // From here g dangles and must not be touched. The other graphic, due in the same update, must
    // still get its quad.
    Frames(1);
    EXPECT_EQ(other->mesh().vertexCount(), 4);
    Frames(1);  // the freed graphic is gone from every queue
    // Getting here is the check: a stale pointer left in a queue would be used by the second
    // frame.
    SUCCEED();
}

}  // namespace
