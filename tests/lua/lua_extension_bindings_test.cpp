// The extension helpers as the scripts call them.
#include <gtest/gtest.h>

#include "assets/asset_bindings.h"
#include "lua/lua_component.h"
#include "lua/lua_manager.h"
#include "platform/content/assets.h"
#include "lua_loading_fixture.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/tween.h"
#include "platform/lua/binding.h"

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

// The tween of DORotateLoop, a texture as PNG bytes, and a reference container's lists, as copies.
TEST_F(LuaExtensionBindingsTest, TweensTexturesAndReferenceListsReachTheScripts) {
    RegisterAssetBindings();  // Engine.Texture2D
    LuaManager* host = StartHost(MAIN);
    engine::SceneObject* o = engine::SceneObject::Create("o");
    engine::SceneObject* target = engine::SceneObject::Create("target");
    auto* container = o->AddComponent<ReferenceContainer>();
    container->m_objectReference.push_back({"target", engine::Ref<engine::Object>(target)});
    container->m_strings.push_back({"title", "Hello"});
    container->m_toggles.push_back({"sound", true});
    content::Texture2D texture(2, 1, {255, 0, 0, 255, 0, 0, 255, 128});
    host->luaEnv()->SetGlobal("o", o);
    host->luaEnv()->SetGlobal("container", container);
    host->luaEnv()->SetGlobal("texture", &texture);
    Run(host, R"lua(
        spin = TransformExt.DORotateLoop(o.node, 1)
        active = spin:IsActive()
        spin:Kill()
        png = OrvoEngineObjectExtention.EncodeToPNGData(texture)
        refs, strings, toggles = container.ObjReferences, container.Strings, container.Toggles
    )lua");
    EXPECT_TRUE(Eval<bool>(host, "active and not spin:IsActive()"));
    EXPECT_EQ(engine::Tweens::ActiveCount(), 0);
    EXPECT_EQ(Eval<std::string>(host, "png:sub(1, 8)"), "\x89PNG\r\n\x1a\n");
    const std::string decoded = Eval<std::string>(host, "png");
    const auto back = content::Texture2D::Decode(std::span(reinterpret_cast<const std::uint8_t*>(decoded.data()), decoded.size()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixels(), texture.pixels());
    EXPECT_TRUE(Eval<bool>(host, "#refs == 1 and refs[1].name == 'target' and refs[1].value.name == 'target'"));
    EXPECT_TRUE(Eval<bool>(host, "#strings == 1 and strings[1].name == 'title' and strings[1].value == 'Hello'"));
    EXPECT_TRUE(Eval<bool>(host, "#toggles == 1 and toggles[1].name == 'sound' and toggles[1].isOn == true"));
    // Lists are copies: a script cannot change the component's configuration through them.
    EXPECT_NE(Eval<std::string>(host, "select(2, pcall(function() strings[1].value = 'x' end))").find("read-only"), std::string::npos);
    EXPECT_EQ(container->m_strings[0].value, "Hello");
    // A wrong argument names the class and the member.
    EXPECT_NE(Eval<std::string>(host, "select(2, pcall(OrvoEngineObjectExtention.EncodeToPNGData, o))").find("OrvoEngineObjectExtention.EncodeToPNGData"),
              std::string::npos);
    lua::Bindings::Unregister("assets");
}

}  // namespace
}  // namespace luaload
