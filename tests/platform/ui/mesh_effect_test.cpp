// Mesh and material modifiers on a graphic's object, in component order; Shadow and Outline
// streams as data; changing an effect rebuilds its graphic only.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine/node.h"
#include "platform/render/material.h"
#include "platform/ui/base_mesh_effect.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/vertex_helper.h"
#include "ui_fixture.h"

namespace {

using ui::Image;

// Moves every vertex right by `dx`, and records the order it ran in.
struct Nudge : engine::Behaviour, ui::IMeshModifier {
    // The log is borrowed, not owned: the vector has to outlive the component, which writes to it
    // on each mesh rebuild.
    explicit Nudge(float d, std::vector<int>* log, int id) : dx(d), order(log), me(id) {}
    void ModifyMesh(ui::VertexHelper& vh) override {
        order->push_back(me);
        for (int i = 0; i < vh.currentVertCount(); ++i) {
            ui::UIVertex v;
            // The vertex is worked on as a local copy, so nothing changes in the mesh until
            // SetUIVertex writes it back.
            vh.PopulateUIVertex(v, i);
            v.position.x = v.position.x * scale + dx;
            vh.SetUIVertex(v, i);
        }
    }
    float dx;
    // A factor other than 1 makes the order of two modifiers visible in the result, since two
    // plain shifts would add up to the same sum either way.
    float scale = 1;
    std::vector<int>* order;
    int me;
};

// Keeps the material it was handed and returns its own, so a test can check both what went into
// the modifier and what the graphic ends up drawing with.
struct Swap : engine::Behaviour, ui::IMaterialModifier {
    std::shared_ptr<render::Material> GetModifiedMaterial(const std::shared_ptr<render::Material>& base) override {
        seen = base;
        return replacement;
    }
    std::shared_ptr<render::Material> seen, replacement = std::make_shared<render::Material>("UI/Default");
};

class MeshEffectTest : public uitest::UiTest {
protected:
    // The pivot at the lower left makes the quad's vertices run from 0 to 10 on both axes, which
    // the expected coordinates rely on. The half alpha lets the shadow test tell multiplied alpha
    // from plain alpha. It also sets canvas, so a test must call this before it adds further
    // objects there.
    Image* MakeQuad() {
        canvas = MakeCanvas();
        auto* o = MakeRect("quad", &canvas->sceneObject(), {10, 10});
        o->rectNode()->pivot = {0, 0};
        Image* img = o->AddComponent<Image>();
        img->SetColor({1, 1, 1, 0.5f});
        return img;
    }
    ui::Canvas* canvas = nullptr;
};

TEST_F(MeshEffectTest, ModifiersRunInComponentOrderAndDisabledOnesAreSkipped) {
    Image* img = MakeQuad();
    std::vector<int> order;
    auto* first = img->sceneObject().AddComponent<Nudge>(1.0f, &order, 1);
    first->scale = 2;
    img->sceneObject().AddComponent<Nudge>(100.0f, &order, 2);
    auto* swap = img->sceneObject().AddComponent<Swap>();
    Frames(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Vertex 3 has x = 10, so component order gives 10 * 2 + 1 + 100 = 121; the other order would
    // give (10 + 100) * 2 + 1 = 221.
    EXPECT_EQ(img->mesh().vertices()[3].x, 10 * 2 + 1 + 100.0f);  // (x * 2 + 1) + 100, not (x + 100) * 2 + 1
    EXPECT_EQ(img->materialForRendering(), swap->replacement);
    EXPECT_EQ(swap->seen, img->material());

    first->SetEnabled(false);
    // Asks for a new mesh, as Nudge itself does nothing to mark its graphic. The log is cleared so
    // that it holds the next rebuild alone.
    img->SetVerticesDirty();
    order.clear();
    Frames(1);
    EXPECT_EQ(order, std::vector<int>{2});
    EXPECT_EQ(img->mesh().vertices()[3].x, 110.0f);
}

TEST_F(MeshEffectTest, ShadowCopiesTheTrianglesFirstInItsColour) {
    Image* img = MakeQuad();
    auto* shadow = img->sceneObject().AddComponent<ui::Shadow>();
    shadow->SetEffectDistance({2, -3});
    shadow->SetEffectColor({0, 0, 1, 0.8f});
    Frames(1);
    const render::Mesh& m = img->mesh();
    // The effect works on a triangle stream, where the quad is two triangles of three vertices.
    // The shadow takes 0 to 5 and so is drawn beneath the original, which takes 6 to 11; index 8
    // is therefore the original of index 2.
    ASSERT_EQ(m.vertexCount(), 12);  // 6 stream vertices, doubled
    // Stream vertex 2 of the quad is its top-right corner (10, 10): its shadow at (12, 7).
    EXPECT_EQ(m.vertices()[2], (engine::Vector3{12, 7, 0}));
    EXPECT_EQ(m.vertices()[8], (engine::Vector3{10, 10, 0}));
    // 0.8 alpha (204) times the graphic's 0.5 (128): 102.
    EXPECT_EQ(m.colors()[2], (engine::Color32{0, 0, 255, 102}));
    EXPECT_EQ(m.colors()[8], (engine::Color32{255, 255, 255, 128}));
    shadow->SetUseGraphicAlpha(false);
    Frames(1);
    // Without the graphic's alpha the effect colour counts alone: 0.8 * 255 = 204.
    EXPECT_EQ(img->mesh().colors()[2].a, 204);
    // Each axis is limited to the range -600 to 600 when it is set, so no frame is needed to see
    // it.
    shadow->SetEffectDistance({9999, -9999});
    EXPECT_EQ(shadow->effectDistance(), (engine::Vector2{600, -600}));
}

TEST_F(MeshEffectTest, OutlineAddsFourCopiesAndChangesRebuildOnlyItsGraphic) {
    Image* img = MakeQuad();
    auto* other = MakeRect("other", &canvas->sceneObject(), {4, 4})->AddComponent<Image>();
    auto* outline = img->sceneObject().AddComponent<ui::Outline>();
    outline->SetEffectDistance({1, 2});
    Frames(1);
    const render::Mesh& m = img->mesh();
    ASSERT_EQ(m.vertexCount(), 30);
    const engine::Vector3 topRight{10, 10, 0};
    // The corner (10, 10) moved by each sign combination of (1, 2), with the untouched original
    // last so that it is drawn on top. Each copy is 6 vertices long, which puts the same corner at
    // 6 * k + 2 and makes 5 * 6 = 30 vertices.
    const engine::Vector3 expected[5] = {{11, 12, 0}, {11, 8, 0}, {9, 12, 0}, {9, 8, 0}, topRight};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(m.vertices()[static_cast<std::size_t>(6 * k + 2)], expected[k]) << "copy " << k;

    // Taken after the first frame, so a rise could only come from the outline's change spilling
    // over to a graphic on the same canvas.
    const int before = other->populateCountForTests();
    outline->SetEffectDistance({3, 3});
    Frames(1);
    EXPECT_EQ(other->populateCountForTests(), before);
    EXPECT_EQ(img->mesh().vertices()[2], (engine::Vector3{13, 13, 0}));
    outline->SetEnabled(false);
    Frames(1);
    // Switching the effect off rebuilds the graphic without a SetVerticesDirty call, and the mesh
    // is the plain quad of 4 shared vertices again.
    EXPECT_EQ(img->mesh().vertexCount(), 4);
}

}  // namespace
