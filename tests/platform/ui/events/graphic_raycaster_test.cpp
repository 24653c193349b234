// The graphic raycaster on real canvases and graphics: topmost hit first (canvas sorting order,
// then draw order), raycast targets only, raycast filters on the object and its parents (a Lua
// one through real Lua), blocking graphics, and a raycaster that lost its canvas.
#include <string>
#include <vector>

#include "event_fixture.h"
#include "lua/lua_canvas_raycast_filter.h"
#include "lua/lua_host_bindings.h"
#include "platform/engine/log.h"
#include "platform/lua/lua_env.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/graphic_raycaster.h"
#include "platform/ui/maskable_graphic.h"

namespace uitest {
namespace {

// Accepts points in the right half of the 400 pixel screen: x = 200 passes, x = 199 does not.
// Being a Behaviour it can be switched off, which the filter test uses to show that a disabled
// filter no longer counts.
struct RightHalfOnly : engine::Behaviour, engine::ICanvasRaycastFilter {
    bool IsRaycastLocationValid(engine::Vector2 p, engine::Component*) override { return p.x >= 200; }
};

class GraphicRaycasterTest : public EventFixture {
protected:
    ui::Graphic* AddGraphic(const std::string& name, engine::SceneObject* parent, engine::Vector2 size, engine::Vector2 center = {}) {
        return MakeRect(name, parent, size, center)->AddComponent<ui::MaskableGraphic>();
    }
    // Calls RaycastAll directly, without the input module, so no handler runs and the names come
    // back in the order the event system sorted the hits. A hit whose object is gone reads "?".
    std::vector<std::string> HitsAt(engine::Vector2 p) {
        ui::PointerEventData data;
        data.position = p;
        std::vector<ui::RaycastResult> hits;
        system->RaycastAll(data, hits);
        std::vector<std::string> names;
        for (const auto& h : hits) names.push_back(h.sceneObject ? h.sceneObject->name() : "?");
        return names;
    }
    // A button over the left half of the screen's middle band (0..200 x 150..250).
    ui::Button* MakeButton(engine::SceneObject* parent, int* clicks) {
        ui::Graphic* g = AddGraphic("button", parent, {200, 100}, {-100, 0});
        auto* b = g->sceneObject().AddComponent<ui::Button>();
        // The listener keeps the raw counter pointer, so no click may reach the button once the
        // test's local counter has gone out of scope.
        b->onClick.AddListener([clicks] { ++*clicks; });
        return b;
    }
};

using Names = std::vector<std::string>;

// Centred on the 400 pixel screen, "back" covers 100..300 on both axes, "front" 150..250 and
// "high" 175..225. So 200 lies in all three, 160 in the two larger ones, 110 in "back" alone and
// 10 in none.
TEST_F(GraphicRaycasterTest, TopmostFirstByCanvasOrderThenDrawOrder) {
    ui::Canvas* a = MakeCanvas("A", 0);
    ui::Canvas* b = MakeCanvas("B", 5);
    AddGraphic("back", &a->sceneObject(), {200, 200});
    AddGraphic("front", &a->sceneObject(), {100, 100});  // a later sibling: drawn over "back"
    AddGraphic("high", &b->sceneObject(), {50, 50});
    EXPECT_EQ(HitsAt({200, 200}), (Names{"high", "front", "back"}));
    EXPECT_EQ(HitsAt({160, 160}), (Names{"front", "back"}));
    EXPECT_EQ(HitsAt({110, 110}), (Names{"back"}));
    EXPECT_EQ(HitsAt({10, 10}), (Names{}));
    // Raising A from 0 to 10 puts it over B's 5. Its graphics move ahead of "high" together and
    // keep their own draw order.
    a->SetSortingOrder(10);
    EXPECT_EQ(HitsAt({200, 200}), (Names{"front", "back", "high"}));
    // Results carry where they sort.
    ui::PointerEventData data;
    data.position = {200, 200};
    std::vector<ui::RaycastResult> hits;
    system->RaycastAll(data, hits);
    // An ASSERT, because the lines below index three hits and must not run with fewer.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].sortingOrder, 10);
    EXPECT_EQ(hits[0].depth, 1);
    EXPECT_EQ(hits[1].depth, 0);
    EXPECT_EQ(hits[2].sortingOrder, 5);
    EXPECT_EQ(hits[0].module.Get(), a->sceneObject().GetComponent<ui::GraphicRaycaster>());
}

TEST_F(GraphicRaycasterTest, OnlyEnabledRaycastTargetsAreHit) {
    ui::Canvas* c = MakeCanvas();
    ui::Graphic* back = AddGraphic("back", &c->sceneObject(), {200, 200});
    ui::Graphic* front = AddGraphic("front", &c->sceneObject(), {100, 100});
    front->SetRaycastTarget(false);
    EXPECT_EQ(HitsAt({200, 200}), (Names{"back"}));
    front->SetRaycastTarget(true);
    // "front" is a target again by now, so switching "back" off leaves exactly one hit.
    back->SetEnabled(false);
    EXPECT_EQ(HitsAt({200, 200}), (Names{"front"}));
    front->sceneObject().SetActive(false);
    EXPECT_EQ(HitsAt({200, 200}), (Names{}));
    c->sceneObject().GetComponent<ui::GraphicRaycaster>()->SetEnabled(false);
    // "back" is made hittable again, so the empty result can only come from the disabled
    // raycaster.
    back->SetEnabled(true);
    EXPECT_EQ(HitsAt({200, 200}), (Names{}));
}

TEST_F(GraphicRaycasterTest, FiltersOnTheObjectAndItsParentsAreHonoured) {
    ui::Canvas* c = MakeCanvas();
    // The panel gets no graphic, so it is never a hit itself; it only carries the filter for its
    // two children.
    engine::SceneObject* panel = MakeRect("panel", &c->sceneObject(), {400, 400});
    int clicks = 0;
    MakeButton(panel, &clicks);
    AddGraphic("right", panel, {200, 100}, {100, 0});
    panel->AddComponent<RightHalfOnly>();
    // (100, 200) is inside the button, but the parent's filter refuses x below 200. (300, 200)
    // passes it and lands on "right", which covers 200..400.
    EXPECT_EQ(HitsAt({100, 200}), (Names{}));
    EXPECT_EQ(HitsAt({300, 200}), (Names{"right"}));
    Tap({100, 200});
    EXPECT_EQ(clicks, 0);
    panel->GetComponent<RightHalfOnly>()->SetEnabled(false);
    Tap({100, 200});
    EXPECT_EQ(clicks, 1);
}

TEST_F(GraphicRaycasterTest, ALuaFilterDecidesThroughRealLua) {
    ui::Canvas* c = MakeCanvas();
    int clicks = 0;
    ui::Button* button = MakeButton(&c->sceneObject(), &clicks);
    auto* filter = button->sceneObject().AddComponent<LuaCanvasRaycastFilter>();
    lua::EnvOptions options;
    options.bindings.push_back(&BindLuaHost);
    // The environment is a local of the test and ends before TearDown runs, while the filter stays
    // on the scene until then. The filter is disposed further down, inside the environment's
    // lifetime.
    lua::LuaEnv env(options);
    env.SetGlobal("filter", filter);
    // Both taps that follow lie on the button (0..200), so only the script's limit of 100 tells
    // them apart. The camera has to be nil, or even the second tap would be refused.
    env.DoString(R"(
        asked = 0
        filter.OnLuaIsRaycastLocationValid = function(p, camera)
            asked = asked + 1
            return p.x >= 100 and camera == nil
        end)");
    Tap({50, 200});  // the left part is refused by the script
    EXPECT_EQ(clicks, 0);
    Tap({150, 200});
    EXPECT_EQ(clicks, 1);
    // Two taps make at least four frames with a pointer, a press and a release each. The count is
    // a lower bound, since a frame may ask more than once.
    EXPECT_GE(env.GetGlobal<int>("asked"), 4);
    // A script error in the filter ends that frame's event processing; it is logged, nothing breaks.
    env.DoString("filter.OnLuaIsRaycastLocationValid = function() error('filter broke') end");
    Tap({150, 200});
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(Joined().find("filter broke"), std::string::npos) << Joined();
    // Disposed (as when the Lua host goes away): the default answer again.
    filter->LuaDispose();
    Tap({150, 200});
    EXPECT_EQ(clicks, 2);
    // With no script function left the answer is defaultValid alone, so turning it off makes the
    // button unreachable.
    filter->defaultValid = false;
    Tap({150, 200});
    EXPECT_EQ(clicks, 2);
}

TEST_F(GraphicRaycasterTest, AGraphicAboveBlocksTheButtonBelow) {
    ui::Canvas* c = MakeCanvas();
    int clicks = 0;
    MakeButton(&c->sceneObject(), &clicks);
    AddGraphic("blocker", &c->sceneObject(), {50, 50}, {-50, 0});  // over the button's right part (125..175)
    // The blocker is a later sibling, so it is hit first. It has no click handler, and a search
    // for one climbs from it to the canvas, never sideways to the button beneath.
    Tap({150, 200});
    EXPECT_EQ(clicks, 0);
    Tap({50, 200});
    EXPECT_EQ(clicks, 1);
    c->sceneObject().node().Find("blocker")->sceneObject().GetComponent<ui::Graphic>()->SetRaycastTarget(false);
    Tap({150, 200});
    EXPECT_EQ(clicks, 2);
}

TEST_F(GraphicRaycasterTest, ARaycasterWhoseCanvasIsGoneHitsNothingAndSaysSoOnce) {
    ui::Canvas* c = MakeCanvas();
    int clicks = 0;
    MakeButton(&c->sceneObject(), &clicks);
    TouchDown({50, 200});
    // Only the canvas component goes, in the middle of a press. The release then finds nothing
    // under the pointer, so the press that began normally must not become a click.
    engine::DestroyImmediate(c);  // the raycaster stays on the object
    TouchUp({50, 200});
    Tap({50, 200});
    Tap({50, 200});
    EXPECT_EQ(clicks, 0);
    const std::string logged = Joined();
    const auto first = logged.find("has no enabled canvas");
    ASSERT_NE(first, std::string::npos) << logged;
    // The release and the two taps each raycast without a canvas, so searching on from just past
    // the first match proves that the message is not repeated.
    EXPECT_EQ(logged.find("has no enabled canvas", first + 1), std::string::npos) << logged;
}

}  // namespace
}  // namespace uitest
