// The event system and the selectables as scripts use them, through a real Lua environment with
// the Lua host's classes (Engine.PointerEventData, LuaEventTrigger) beside them.
#include <memory>
#include <string>

#include "event_fixture.h"
#include "lua/lua_event_trigger.h"
#include "lua/lua_host_bindings.h"
#include "platform/content/assets.h"
#include "platform/lua/binding.h"
#include "platform/lua/lua_env.h"
#include "platform/render/bind/render_bindings.h"
#include "platform/ui/bind/ui_bindings.h"
#include "platform/ui/bind/ui_event_bindings.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/maskable_graphic.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"
#include "platform/ui/toggle_group.h"

namespace uitest {
namespace {

// Adds a Lua environment and a screen-sized canvas to the event fixture. Tests place controls from
// C++, hand them to scripts as globals, send touches through the real input path and read the
// outcome back from Lua globals.
class UiEventBindingsTest : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        lua::EnvOptions options;
        options.registeredBindings = false;
        // Asset is declared before Texture2D and Sprite, which name it as their base, and the
        // asset classes come before the render and UI bindings in the list.
        options.bindings = {[](lua::Binder& b) {  // the asset layer's, as the client has them
                                b.Class<content::Asset>("Engine.Asset");
                                b.Class<content::Texture2D>("Engine.Texture2D").Base<content::Asset>();
                                b.Class<content::Sprite>("Engine.Sprite").Base<content::Asset>();
                            },
                            render::BindRender, ui::BindUi, ui::BindUiEvents, &BindLuaHost};
        env = std::make_unique<lua::LuaEnv>(options);
        canvas = MakeCanvas();
    }
    void TearDown() override {
        // The environment goes first, while the engine still exists, because scripts hold
        // references to scene objects and the base class destroys the engine.
        env.reset();
        EventFixture::TearDown();
    }
    // Makes a rectangle with a graphic on it, which gives the canvas's raycaster something to hit.
    // The centre is measured from the middle of the 400 x 400 canvas, so screen position is 200
    // plus the offset: {-150, 0} with size 100 covers x 0..100 and y 150..250.
    engine::SceneObject* Control(const std::string& name, engine::Vector2 size, engine::Vector2 center) {
        engine::SceneObject* o = MakeRect(name, &canvas->sceneObject(), size, center);
        o->AddComponent<ui::MaskableGraphic>();
        return o;
    }
    // An error in the script, a failed Lua assert included, comes out as a C++ exception and so
    // fails the test unless the test expects it.
    void Run(const std::string& code) { env->DoString(code); }
    template <class T>
    T Global(const char* name) {
        return env->GetGlobal<T>(name);
    }
    std::unique_ptr<lua::LuaEnv> env;
    ui::Canvas* canvas = nullptr;
};

TEST_F(UiEventBindingsTest, ScriptsListenToButtonsTogglesAndSliders) {
    engine::SceneObject* go = Control("button", {100, 100}, {-150, 0});  // 0..100 x 150..250
    env->SetGlobal("go", go);
    // onClick is a global because a later script has to name the same function value to remove it;
    // an anonymous listener could not be named again. The second listener raises an error on
    // purpose, after the first has counted the click.
    Run(R"(
        clicks = 0
        local button = Engine.UI.Button.Add(go)
        function onClick() clicks = clicks + 1 end
        button.onClick:AddListener(onClick)
        button.onClick:AddListener(function() error("listener broke") end)
        count = button.onClick.listenerCount
    )");
    EXPECT_EQ(Global<int>("count"), 2);
    Tap({50, 200});
    EXPECT_EQ(Global<int>("clicks"), 1);
    EXPECT_NE(Joined().find("listener broke"), std::string::npos);  // logged; the event system goes on
    Run("Engine.UI.Button.Get(go).onClick:RemoveListener(onClick)");
    Tap({50, 200});
    EXPECT_EQ(Global<int>("clicks"), 1);
    // Scripts see these enum values as plain numbers, so the numbers are part of what scripts may
    // rely on. A change in the C++ order of the enums would show up here.
    Run(R"(
        assert(Engine.UI.Selectable.Transition.ColorTint == 1 and Engine.UI.Selectable.SelectionState.Disabled == 4)
        assert(Engine.UI.Slider.Direction.TopToBottom == 3 and Engine.UI.Scrollbar.Direction.RightToLeft == 1)
        assert(Engine.UI.Toggle.ToggleTransition.Fade == 1 and Engine.UI.Navigation.Mode.None == 0)
        assert(Engine.EventSystems.EventTriggerType.Cancel == 16)
    )");
    // The script never set a target graphic: the button took the graphic that Control had put on
    // the same object.
    Run("same = Engine.UI.Button.Get(go).targetGraphicObject == go and Engine.UI.Button.Get(go).targetGraphic.sceneObject == go");
    EXPECT_TRUE(Global<bool>("same"));
    Run("Engine.UI.Button.Get(go).interactable = false  state = Engine.UI.Button.Get(go).currentSelectionState");
    EXPECT_EQ(Global<int>("state"), static_cast<int>(ui::Selectable::SelectionState::Disabled));

    engine::SceneObject* a = Control("a", {100, 100}, {0, 0});     // 150..250
    engine::SceneObject* b = Control("b", {100, 100}, {150, 0});   // 300..400
    engine::SceneObject* s = Control("slider", {400, 20}, {0, -150});  // y 40..60
    // The area has no size of its own and gets anchors from {0, 0} to {1, 1}, so it stretches over
    // the whole slider, 400 wide. The handle is also of zero size, which leaves the full 400
    // pixels as its travel.
    engine::SceneObject* handle = MakeRect("handle", MakeRect("area", s, {0, 0}), {0, 0});
    handle->node().parent()->sceneObject().rectNode()->anchorMin = {0, 0};
    handle->node().parent()->sceneObject().rectNode()->anchorMax = {1, 1};
    env->SetGlobal("a", a);
    env->SetGlobal("b", b);
    env->SetGlobal("s", s);
    env->SetGlobal("canvasObject", &canvas->sceneObject());
    env->SetGlobal("handle", handle->rectNode());
    // b is switched off quietly before it joins the group, so the group starts with a alone
    // switched on. The listeners are added after that, which keeps the setup out of changes.
    Run(R"(
        changes = ""
        local group = Engine.UI.ToggleGroup.Add(canvasObject)
        local ta, tb = Engine.UI.Toggle.Add(a), Engine.UI.Toggle.Add(b)
        tb:SetIsOnWithoutNotify(false)
        ta.group = group
        tb.group = group
        ta.onValueChanged:AddListener(function(on) changes = changes .. "a" .. tostring(on) .. " " end)
        tb.onValueChanged:AddListener(function(on) changes = changes .. "b" .. tostring(on) .. " " end)
        local slider = Engine.UI.Slider.Add(s)
        slider.handleRect = handle
        slider.maxValue = 100
        slider.wholeNumbers = true
        slider.onValueChanged:AddListener(function(v) last = v end)
    )");
    // The tap lands on b, at x 300..400. The group switches a off before b reports its new value,
    // hence "afalse" ahead of "btrue".
    Tap({350, 200});
    EXPECT_EQ(Global<std::string>("changes"), "afalse btrue ");
    // The slider spans x 0..400 and its values run from 0 to 100, so a tap at x 100 gives 100 /
    // 400 * 100 = 25.
    Tap({100, 50});
    EXPECT_EQ(Global<int>("last"), 25);
    // The value moves to 60 while last keeps the 25 from the tap, which shows that the listener
    // was not called.
    Run("Engine.UI.Slider.Get(s):SetValueWithoutNotify(60) now = Engine.UI.Slider.Get(s).value");
    EXPECT_EQ(Global<int>("now"), 60);
    EXPECT_EQ(Global<int>("last"), 25);
}

TEST_F(UiEventBindingsTest, ScriptsRaycastExecuteAndPassEvents) {
    // Both objects are siblings under the canvas and cover the point (200, 200). The later one is
    // drawn on top and so has the greater depth, 1 against 0, and comes first in the raycast
    // result.
    engine::SceneObject* below = Control("below", {200, 200}, {0, 0});  // 100..300
    engine::SceneObject* above = Control("above", {100, 100}, {0, 0});  // 150..250, drawn over it
    // The handlers go on the lower object and the upper one has none, so the script can tell a
    // direct call on an object from an event handed on to what lies behind it.
    auto* trigger = below->AddComponent<LuaEventTrigger>();
    env->SetGlobal("below", below);
    env->SetGlobal("above", above);
    env->SetGlobal("trigger", trigger);
    // Execute looks at the given object alone, so it finds nothing on above. GetEventHandler finds
    // no scroll handler from above either, since below is a sibling and not a parent. PassEvent
    // takes the position in data and reaches below, the next object under that point.
    Run(R"(
        local ES = Engine.EventSystems
        got = ""
        trigger.OnLuaBeginDrag = function(d) got = got .. "begin@" .. d.position.x .. " " end
        trigger.OnLuaPointerClick = function(d) got = got .. "click " end
        local data = Engine.PointerEventData()
        data.position = Engine.Vector2(200, 200)
        local hits = ES.EventSystem.current:RaycastAll(data)
        names = ""
        for _, h in ipairs(hits) do names = names .. h.sceneObject.name .. "/" .. h.depth .. " " end
        handled = ES.ExecuteEvents.Execute(below, data, ES.ExecuteEvents.pointerClickHandler)
        nothing = ES.ExecuteEvents.Execute(above, data, ES.ExecuteEvents.pointerClickHandler)
        handler = ES.ExecuteEvents.GetEventHandler(above, ES.EventTriggerType.Scroll)
        receiver = ES.ExecuteEvents.PassEvent(above, data, ES.ExecuteEvents.beginDragHandler)
        over = ES.EventSystem.current:IsPointerOverObject()
    )");
    EXPECT_EQ(Global<std::string>("names"), "above/1 below/0 ");
    EXPECT_TRUE(Global<bool>("handled"));
    EXPECT_FALSE(Global<bool>("nothing"));
    EXPECT_EQ(Global<engine::SceneObject*>("handler"), nullptr);
    EXPECT_EQ(Global<engine::SceneObject*>("receiver"), below);
    // The click comes from Execute and the drag from PassEvent, in script order. The x coordinate
    // is a Lua float, so it prints as 200.0.
    EXPECT_EQ(Global<std::string>("got"), "click begin@200.0 ");
    // Handing on from nothing is logged and hands nothing.
    Run("r = Engine.EventSystems.ExecuteEvents.PassEvent(nil, Engine.PointerEventData(), Engine.EventSystems.EventTriggerType.Drag)");
    EXPECT_NE(Joined().find("PassEvent failed, go = null"), std::string::npos);
    // PassEvent does not take Submit and raises an error in the script, whereas a nil object is
    // merely logged.
    EXPECT_THROW(Run("Engine.EventSystems.ExecuteEvents.PassEvent(above, Engine.PointerEventData(), Engine.EventSystems.EventTriggerType.Submit)"),
                 std::exception);
    // The threshold is read back from Lua and from C++, so the script is shown to change the event
    // system itself and not a copy.
    Run("Engine.EventSystems.EventSystem.current.pixelDragThreshold = 25 t = Engine.EventSystems.EventSystem.current.pixelDragThreshold");
    EXPECT_EQ(Global<int>("t"), 25);
    EXPECT_EQ(system->pixelDragThreshold(), 25);
}

// A whole little screen made by a script: a canvas with a raycaster, an image with a button; a tap
// from the input reaches the script's listener.
TEST_F(UiEventBindingsTest, AScriptBuiltButtonTakesATap) {
    // The button is 120 x 60 in the middle of the 400 x 400 screen, so it covers x 140..260 and y
    // 170..230. The tap at (200, 200) is inside, the one at (20, 20) outside, and taps ends at 1.
    Run(R"(
        local root = Engine.SceneObject.CreateRect("Screen", nil)
        Engine.UI.Canvas.Add(root)
        Engine.UI.GraphicRaycaster.Add(root)
        local go = Engine.SceneObject.CreateRect("Play", root.node)
        go.rectNode.sizeDelta = Engine.Vector2(120, 60)
        Engine.UI.Image.Add(go)
        local play = Engine.UI.Button.Add(go)
        taps = 0
        play.onClick:AddListener(function() taps = taps + 1 end)
        tinted = play.targetGraphic ~= nil and play.image ~= nil
    )");
    EXPECT_TRUE(Global<bool>("tinted"));
    Frame();  // the overlay canvas takes the screen's place
    Tap({200, 200});
    Tap({20, 20});  // beside it
    EXPECT_EQ(Global<int>("taps"), 1);
}

}  // namespace
}  // namespace uitest
