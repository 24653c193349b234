// The layout classes as scripts use them, through a real Lua environment: a script builds a list
// in a scroll view, reads the laid-out rows, scrolls and hears the value change.
#include <gtest/gtest.h>

#include <memory>

#include "layout_fixture.h"
#include "platform/engine/pointer_event.h"
#include "platform/lua/binding.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/lua_exception.h"
#include "platform/ui/bind/ui_layout_bindings.h"
#include "platform/ui/scroll_rect.h"

namespace {

// Script and test trade values through Lua globals: SetGlobal hands scene objects in, DoString
// runs a chunk, GetGlobal reads the results. Globals outlive a chunk, so a later DoString in the
// same test still finds scroll and listener. Each test gets a new environment.
class LayoutBindings : public layouttest::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        lua::EnvOptions options;
        // The bindings are named one by one here instead of taken from the registered ones.
        // PointerEventData is bound by hand because the scroll script builds one and passes it to
        // OnScroll.
        options.registeredBindings = false;
        options.bindings = {[](lua::Binder& b) {
                                b.Class<engine::PointerEventData>("Engine.PointerEventData")
                                    .Constructor<>()
                                    .Field("position", &engine::PointerEventData::position)
                                    .Field("scrollDelta", &engine::PointerEventData::scrollDelta);
                            },
                            ui::BindUiLayout};
        env = std::make_unique<lua::LuaEnv>(options);
    }
    void TearDown() override {
        // Reverse order of SetUp: the environment, whose globals refer to scene objects, goes
        // before the base fixture is torn down.
        env.reset();
        LayoutTest::TearDown();
    }
    std::unique_ptr<lua::LuaEnv> env;
};

TEST_F(LayoutBindings, AScriptBuildsAScrollListAndScrollsIt) {
    engine::RectNode& view = MakeRect("Scroll", nullptr, {200, 300});
    engine::RectNode& content = MakeRect("Content", &view, {200, 10});
    // With the pivot on its top edge the content grows downwards only. 150 is half the view's
    // height of 300, so the content's top edge starts on the view's top edge.
    content.pivot = {0.5f, 1};
    content.SetAnchoredPosition({0, 150});
    // The rows get no size of their own; the script gives each one a LayoutElement with a
    // preferred height of 50.
    for (int i = 0; i < 10; ++i) MakeRect("Row" + std::to_string(i), &content);
    env->SetGlobal("scrollObject", &view.sceneObject());
    env->SetGlobal("content", &content);
    // The script forces the rebuild before it reads content.rect, so the height is there within
    // the same chunk, without a UI frame in between. Only after that is the scroll view added,
    // which needs the final height to know where the bottom is.
    env->DoString(R"(
        local UI = Engine.UI
        local list = UI.VerticalLayoutGroup.Add(content.sceneObject)
        list.padding = UI.RectOffset(5, 5, 10, 10)
        list.spacing = 4
        list.childForceExpandHeight = false
        list.childAlignment = UI.TextAnchor.UpperCenter
        for i = 0, content.childCount - 1 do
            local e = UI.LayoutElement.Add(content:GetChild(i).sceneObject)
            e.preferredHeight = 50
        end
        local fit = UI.ContentSizeFitter.Add(content.sceneObject)
        fit.verticalFit = UI.ContentSizeFitter.FitMode.PreferredSize
        UI.LayoutRebuilder.ForceRebuildLayoutImmediate(content)
        contentHeight = content.rect.height
        preferred = UI.LayoutUtility.GetPreferredHeight(content)

        scroll = UI.ScrollRect.Add(scrollObject)
        scroll.content = content
        scroll.horizontal = false
        scroll.movementType = UI.ScrollRect.MovementType.Clamped
        heard = -1
        listener = function(v) heard = v.y end
        scroll.onValueChanged:AddListener(listener)
        scroll.verticalNormalizedPosition = 0
        atBottom = content.anchoredPosition.y
    )");
    // 20 padding + 10 x 50 + 9 x 4 = 556 high; scrolled to the bottom: 150 + 556 - 300 = 406.
    EXPECT_FLOAT_EQ(env->GetGlobal<float>("contentHeight"), 556);
    EXPECT_FLOAT_EQ(env->GetGlobal<float>("preferred"), 556);
    EXPECT_NEAR(env->GetGlobal<float>("atBottom"), 406, 1e-3);
    UiFrame();
    // heard starts at -1, so 0 shows that the listener ran and was given the bottom position.
    EXPECT_NEAR(env->GetGlobal<float>("heard"), 0, 1e-5);

    // The view already stands at the bottom, so the wheel step must leave it at 406. The listener
    // is removed before the position is set to 1; if it were still attached, heard would become 1.
    env->DoString(R"(
        local e = Engine.PointerEventData()
        e.scrollDelta = Engine.Vector2(0, -20)  -- wheel down past the bottom: clamped
        scroll:OnScroll(e)
        clamped = content.anchoredPosition.y
        removed = scroll.onValueChanged:RemoveListener(listener)
        scroll.verticalNormalizedPosition = 1
    )");
    EXPECT_NEAR(env->GetGlobal<float>("clamped"), 406, 1e-3);
    EXPECT_TRUE(env->GetGlobal<bool>("removed"));
    UiFrame();
    EXPECT_NEAR(env->GetGlobal<float>("heard"), 0, 1e-5);  // the listener was removed
    // The content did go back to the top, so the unchanged heard above comes from the removal and
    // not from a view that stayed where it was.
    EXPECT_NEAR(content.anchoredPosition().y, 150, 1e-3);

    // A listener that raises is logged; the view goes on.
    env->DoString(R"(
        scroll.onValueChanged:AddListener(function() error("listener boom") end)
        scroll.verticalNormalizedPosition = 0.5
    )");
    UiFrame();
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "listener boom"));
    // The component that the script added is found from C++ and moved again, with the raising
    // listener still attached. Reaching 406 shows that the error did not stop the scrolling.
    view.sceneObject().GetComponent<ui::ScrollRect>()->SetVerticalNormalizedPosition(0);
    UiFrame();
    EXPECT_NEAR(content.anchoredPosition().y, 406, 1e-3);
}

TEST_F(LayoutBindings, GridEnumsAndBadArgumentsAreClearErrors) {
    engine::RectNode& grid = MakeRect("Grid", nullptr, {300, 300});
    env->SetGlobal("gridObject", &grid.sceneObject());
    env->DoString(R"(
        local G = Engine.UI.GridLayoutGroup
        local g = G.Add(gridObject)
        g.startCorner = G.Corner.LowerRight
        g.constraint = G.Constraint.FixedColumnCount
        g.constraintCount = 0
        count = g.constraintCount
        corner = g.startCorner == G.Corner.LowerRight
    )");
    // The script wrote 0; the group holds the count at 1 or more, so 1 is read back.
    EXPECT_EQ(env->GetGlobal<int>("count"), 1);
    EXPECT_TRUE(env->GetGlobal<bool>("corner"));
    // Both kinds of bad argument must surface as a LuaException: a nil rect here, and below it an
    // axis of 2, where 0 and 1 are the axes.
    EXPECT_THROW(env->DoString("Engine.UI.LayoutUtility.GetMinSize(nil, 0)"), lua::LuaException);
    EXPECT_THROW(env->DoString("Engine.UI.LayoutUtility.GetMinSize(gridObject.node, 2)"), lua::LuaException);
    // An object from plain Create is refused by LayoutElement.Add, while the objects from MakeRect
    // were accepted.
    env->DoString("plain = Engine.SceneObject.Create('Plain')");
    EXPECT_THROW(env->DoString("Engine.UI.LayoutElement.Add(plain)"), lua::LuaException);
    env->DoString("Engine.UI.LayoutRebuilder.MarkLayoutForRebuild(nil)");  // nothing to do, no error
}

}  // namespace
