// The extension helpers as the scripts call them.
#include <gtest/gtest.h>

#include "lua/lua_manager.h"
#include "lua_loading_fixture.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/tween.h"

namespace luaload {
namespace {

// Adds nothing to the base fixture; the separate type gives these tests their own suite name.
class LuaExtensionBindingsTest : public LuaLoadingTest {};

TEST_F(LuaExtensionBindingsTest, HelpersAreCallableFromLua) {
    LuaManager* host = StartHost(MAIN);
    engine::SceneObject* o = engine::SceneObject::Create("o");
    engine::SceneObject::CreateOptions child;
    // Both children hang below the object's node, so RemoveChildren at the end of the script has
    // two nodes to remove.
    child.parent = &o->node();
    engine::SceneObject::Create("c1", child);
    engine::SceneObject::Create("c2", child);
    host->luaEnv()->SetGlobal("o", o);
    Run(host, R"lua(
        local n = o.node
        TransformExt.SetPosX(n, 3)
        TransformExt.SetLocalPosY(n, 4)
        TransformExt.SetLocalScale(n, 2)
        TransformExt.SetLocalRotationZ(n, 90)
        TransformExt.SetLayerRecursively(n, 7)
        TransformExt.DORotateLoop(n, 1)
        x, y, z = OrvoEngineObjectExtention.GetPos(o)
        md5 = StringHelper.GetMD5('abc')
        order = StringHelper.StringComparerEx('item2', 'item10')
        value = EnumExt.GetValue(5)
        OrvoEngineObjectExtention.RemoveChildren(o)
    )lua");
    // The object has no parent, so its world and local positions agree: setting x through one
    // helper and local y through the other gives (3, 4, 0).
    EXPECT_EQ(o->node().position().x, 3);
    EXPECT_EQ(o->node().localPosition().y, 4);
    EXPECT_EQ(o->node().localScale().z, 2);
    EXPECT_NEAR(o->node().localEulerAngles().z, 90, 1e-3);
    EXPECT_EQ(o->layer(), 7);
    // The endless rotation is the one tween started here, and it is still running after the
    // children are removed.
    EXPECT_EQ(engine::Tweens::ActiveCount(), 1);
    EXPECT_TRUE(Eval<bool>(host, "x == 3 and y == 4 and z == 0"));
    EXPECT_EQ(Eval<std::string>(host, "md5"), "900150983cd24fb0d6963f7d28e17f72");
    // Plain text order would put 'item10' first because '1' sorts before '2'. The result -1 shows
    // item 2 placed before item 10.
    EXPECT_EQ(Eval<int>(host, "order"), -1);
    EXPECT_EQ(Eval<int>(host, "value"), 5);
    EXPECT_EQ(o->node().ChildCount(), 0);
}

}  // namespace
}  // namespace luaload
