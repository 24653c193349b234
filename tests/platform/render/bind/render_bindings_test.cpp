// The render classes as scripts use them, through a real Lua environment.
#include <gtest/gtest.h>

#include <memory>

#include "platform/content/assets.h"
#include "platform/lua/binding.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/lua_exception.h"
#include "platform/render/bind/render_bindings.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/render_texture.h"
#include "support/engine_fixture.h"

namespace {

// Each test gets its own Lua environment, created after the engine fixture is set up. A test runs
// a chunk of script with Run, then reads the results back as typed values with Global. Results
// have to be left in Lua globals, because a chunk's locals can't be reached once it has ended.
class RenderBindingsTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        testsupport::EngineTest::SetUp();
        lua::EnvOptions options;
        options.registeredBindings = false;
        // The asset layer binds Engine.Texture2D in the client; these tests bind it themselves.
        options.bindings = {[](lua::Binder& b) {
                                // Textures get just width and height here. The camera test reads
                                // width from the texture that ToTexture2D returns, so the class
                                // must be bound under this name.
                                b.Class<content::Texture2D>("Engine.Texture2D")
                                    .Property("width", &content::Texture2D::width)
                                    .Property("height", &content::Texture2D::height);
                                b.Class<content::Sprite>("Engine.Sprite");
                            },
                            render::BindRender};
        env = std::make_unique<lua::LuaEnv>(options);
    }
    void TearDown() override {
        // The environment goes while the engine from the base fixture still exists. Left to the
        // member's own destructor it would outlive the base TearDown, along with the cameras,
        // materials and textures its scripts still refer to.
        env.reset();
        // This comes after the environment is gone, so a temporary render texture held by a script
        // has been let go by then. The call is static, so whatever it left behind would carry over
        // into the next test.
        render::RenderTexture::ReleaseUnusedTemporaries();
        testsupport::EngineTest::TearDown();
    }
    void Run(const char* code) { env->DoString(code); }
    template <class T>
    T Global(const char* name) {
        return env->GetGlobal<T>(name);
    }
    std::unique_ptr<lua::LuaEnv> env;
};

TEST_F(RenderBindingsTest, ValuesCurvesAndDamping) {
    Run(R"(
        local m = Engine.Matrix4x4.TRS(Engine.Vector3(1, 2, 3), Engine.Quaternion.identity, Engine.Vector3(2, 2, 2))
        local p = m:MultiplyPoint3x4(Engine.Vector3(1, 1, 1))
        px = p.x
        back = m.inverse:MultiplyPoint(p).z
        v4 = (m * Engine.Vector4(1, 0, 0, 1)).x
        c32 = Engine.Color32.FromColor(Engine.Color(1, 0.5, 0, 1)).g
        lerped = Engine.Color32.Lerp(Engine.Color32(255, 0, 0, 255), Engine.Color32(0, 0, 255, 255), 0.5).r
        eased = Engine.AnimationCurve.Linear(0, 0, 1, 10):Evaluate(0.25)
        local looping = Engine.AnimationCurve.Linear(0, 0, 1, 1)
        looping.postWrapMode = Engine.WrapMode.Loop
        looped = looping:Evaluate(1.25)
        local g = Engine.Gradient()
        g:SetKeys({Engine.GradientColorKey(Engine.Color(1, 0, 0, 1), 0), Engine.GradientColorKey(Engine.Color(0, 0, 1, 1), 1)},
                  {Engine.GradientAlphaKey(1, 0)})
        grad = g:Evaluate(0.5).b
        damped, velocity = Engine.Mathf.SmoothDamp(0, 10, 0, 0.3, nil, 0.1)
    )");
    // TRS scales first and then moves: (1, 1, 1) becomes (2, 2, 2) and then (3, 4, 5), so x is 3.
    EXPECT_FLOAT_EQ(Global<float>("px"), 3);
    // The inverse takes z from 5 back to (5 - 3) / 2 = 1.
    EXPECT_NEAR(Global<float>("back"), 1, 1e-5);
    // Multiplying a Vector4 with w = 1 includes the translation: 2 * 1 + 1 = 3.
    EXPECT_FLOAT_EQ(Global<float>("v4"), 3);
    // 0.5 * 255 is 127.5. Converting a Color rounds it up to 128, while Color32.Lerp between 255
    // and 0 cuts the same 127.5 down to 127, so the two expectations differ on purpose.
    EXPECT_EQ(Global<int>("c32"), 128);
    EXPECT_EQ(Global<int>("lerped"), 127);
    EXPECT_FLOAT_EQ(Global<float>("eased"), 2.5f);
    // Loop wraps the time 1.25 to 0.25, and the line from (0, 0) to (1, 1) gives 0.25 there.
    EXPECT_NEAR(Global<float>("looped"), 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(Global<float>("grad"), 0.5f);
    // SmoothDamp returns two results to Lua, the new value and the new velocity. The test checks
    // just that both have started moving from 0 towards 10.
    EXPECT_GT(Global<float>("damped"), 0);
    EXPECT_GT(Global<float>("velocity"), 0);
}

TEST_F(RenderBindingsTest, MaterialsBlocksAndShaders) {
    Run(R"(
        local mat = Engine.Material(Engine.Shader.Find("UI/Default"))
        mat.color = Engine.Color(1, 0, 0, 1)
        mat:SetFloat("_Stencil", 2)
        mat:EnableKeyword("GRADIENT_TEX")
        mat.mainTextureScale = Engine.Vector2(2, 3)
        local copy = Engine.Material(mat)
        copy:SetFloat("_Stencil", 7)
        copy:DisableKeyword("GRADIENT_TEX")
        stencil, copyStencil = mat:GetFloat("_Stencil"), copy:GetFloat("_Stencil")
        keyword, copyKeyword = mat:IsKeywordEnabled("GRADIENT_TEX"), copy:IsKeywordEnabled("GRADIENT_TEX")
        scaleY = copy.mainTextureScale.y
        shaderName = copy.shader.name
        missing = Engine.Shader.Find("Nope/Nothing").name
        quiet = Engine.Shader.TryFind("Nope/Nothing")
        local block = Engine.MaterialPropertyBlock()
        block:SetVector("_MainTex_ST", Engine.Vector4(1, 1, 0.5, 0))
        hasVector, hasColor = block:HasVector("_MainTex_ST"), block:HasColor("_MainTex_ST")
        id = Engine.Shader.PropertyToID("_Color")
        texture = mat.mainTexture
        kept = mat
    )");
    // The copy is written to after it was made, and none of that reaches the source: mat keeps 2
    // and its keyword, while the copy has 7 and no keyword. The texture scale was set before
    // copying, so the copy carries it.
    EXPECT_EQ(Global<float>("stencil"), 2);
    EXPECT_EQ(Global<float>("copyStencil"), 7);
    EXPECT_TRUE(Global<bool>("keyword"));
    EXPECT_FALSE(Global<bool>("copyKeyword"));
    EXPECT_EQ(Global<float>("scaleY"), 3);
    EXPECT_EQ(Global<std::string>("shaderName"), "UI/Default");
    // Find doesn't return nil for an unknown name: it logs an error and hands back the error
    // shader. TryFind is the variant that gives nil.
    EXPECT_EQ(Global<std::string>("missing"), "Hidden/InternalErrorShader");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "Shader \"Nope/Nothing\" not found"));
    EXPECT_TRUE(Global<lua::Value>("quiet").IsNil());
    // A block remembers the type a value was set with, so a property set as a vector isn't
    // reported as a color.
    EXPECT_TRUE(Global<bool>("hasVector"));
    EXPECT_FALSE(Global<bool>("hasColor"));
    // Scripts and C++ must get the same id for a name, or ids passed between them would address
    // different properties.
    EXPECT_EQ(Global<int>("id"), render::PropertyToID("_Color"));
    EXPECT_TRUE(Global<lua::Value>("texture").IsNil());
    // The script shares the material: it lives while Lua holds it.
    Run("collectgarbage() collectgarbage()");
    // The first collection has already removed the chunk's unreachable locals, such as the copied
    // material. The baseline therefore still counts the material in kept, and the drop of one
    // below can come from that one alone.
    const int live = render::Material::liveCount();
    Run("kept = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(render::Material::liveCount(), live - 1);
}

TEST_F(RenderBindingsTest, CamerasRenderScriptBuiltMeshesIntoRenderTextures) {
    // The camera is rendered directly with cam:Render(), without running a frame. Its orthographic
    // size of 4 is half the view height, so 8 units fill 8 pixels and the quad from -2 to 2 covers
    // the middle 4 by 4 pixels.
    Run(R"(
        target = Engine.RenderTexture(8, 8)
        local cam = Engine.Camera.Add(Engine.SceneObject.Create("cam"))
        cam.orthographic = true
        cam.orthographicSize = 4
        cam.backgroundColor = Engine.Color(0, 0, 0, 1)
        cam.targetTexture = target
        cam.node.position = Engine.Vector3(0, 0, -5)
        local go = Engine.SceneObject.Create("quad")
        local mesh = Engine.Mesh()
        mesh.vertices = {Engine.Vector3(-2, -2, 0), Engine.Vector3(2, -2, 0), Engine.Vector3(2, 2, 0), Engine.Vector3(-2, 2, 0)}
        mesh.triangles = {0, 1, 2, 0, 2, 3}
        Engine.MeshFilter.Add(go).sharedMesh = mesh
        local r = Engine.MeshRenderer.Add(go)
        local mat = Engine.Material(Engine.Shader.Find("Unlit/Color"))
        mat.color = Engine.Color(0, 1, 0, 1)
        r.sharedMaterial = mat
        cam:Render()
        png = target:EncodeToPNG()
        tex = target:ToTexture2D()
        texWidth = tex.width
        isMain = Engine.Camera.main == nil
        cameras = Engine.Camera.allCamerasCount
        listed = #Engine.Camera.allCameras
        sameCamera = Engine.Camera.allCameras[1] == cam and Engine.Camera.Get(cam.sceneObject) == cam
        local copy = Engine.RenderTexture.GetTemporary(8, 8)
        Engine.Graphics.Blit(tex, copy, Engine.Material(Engine.Shader.Find("Hidden/BlitCopy")), 0)
        Engine.RenderTexture.ReleaseTemporary(copy)
        refused = Engine.RenderTexture(0, 8)
        local sampled = Engine.Material(Engine.Shader.Find("UI/Default"))
        sampled:SetTexture("_MainTex", tex, Engine.FilterMode.Point, Engine.TextureWrapMode.Clamp)
        sampledMaterial = sampled
        local sr = Engine.SpriteRenderer.Add(Engine.SceneObject.Create("sprite"))
        sr.flipX = true
        sr.color = Engine.Color(1, 0, 0, 1)
        spriteShader = sr.sharedMaterial.shader.name
        noSprite = sr.sprite
    )");
    // The script keeps target and sampledMaterial as globals, not locals, so Lua still holds both
    // objects while the raw pointers are used here.
    auto* target = Global<render::RenderTexture*>("target");
    ASSERT_TRUE(target);
    const std::uint8_t* centre = target->buffer().pixel(4, 4);
    // The bytes of a pixel are in the order red, green, blue, alpha, so index 1 is the green of
    // the material.
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(target->buffer().pixel(0, 0)[1], 0) << "outside the quad: the background";
    // A PNG signature alone takes 8 bytes, so a larger size means that image data follows it.
    EXPECT_GT(Global<std::string>("png").size(), 8u);
    EXPECT_EQ(Global<int>("texWidth"), 8);
    // Despite its name, the global is true when Camera.main is nil.
    EXPECT_TRUE(Global<bool>("isMain")) << "no camera is tagged MainCamera";
    EXPECT_EQ(Global<int>("cameras"), 1);
    EXPECT_EQ(Global<int>("listed"), 1);
    // The list is a Lua table that starts at 1. Its entry and the result of Camera.Get must both
    // compare equal to the object that Camera.Add returned.
    EXPECT_TRUE(Global<bool>("sameCamera")) << "one Lua object per camera";
    // A size of 0 doesn't raise a Lua error: the constructor gives nil, and the reason goes to the
    // log, which is checked at the end.
    EXPECT_TRUE(Global<lua::Value>("refused").IsNil());
    EXPECT_EQ(Global<std::string>("spriteShader"), "Sprites/Default");
    auto* sampled = Global<render::Material*>("sampledMaterial");
    ASSERT_TRUE(sampled);
    // The filter and wrap modes given to SetTexture are kept with the material's reference to the
    // texture, beside the texture itself.
    EXPECT_EQ(sampled->mainTexture().filter, render::FilterMode::Point);
    EXPECT_EQ(sampled->mainTexture().wrap, render::TextureWrapMode::Clamp);
    EXPECT_EQ(sampled->mainTexture().width(), 8);
    EXPECT_TRUE(Global<lua::Value>("noSprite").IsNil());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "RenderTexture of 0x8 refused"));
}

TEST_F(RenderBindingsTest, WrongArgumentsRaiseLuaErrors) {
    // A wrong argument becomes a Lua error, which DoString passes on to C++ as a LuaException.
    EXPECT_THROW(Run("Engine.Material(nil)"), lua::LuaException);
    // Rows of a 4x4 matrix run from 0 to 3, so 4 is the first index out of range.
    EXPECT_THROW(Run("Engine.Matrix4x4.identity:Get(4, 0)"), lua::LuaException);
    EXPECT_THROW(Run("Engine.Material(Engine.Shader.Find('UI/Default')):SetTexture('_MainTex', 5)"), lua::LuaException);
    EXPECT_THROW(Run("Engine.Camera.Add(nil)"), lua::LuaException);
    EXPECT_THROW(Run("Engine.Material.LoadTextures(nil)"), lua::LuaException);
}

TEST_F(RenderBindingsTest, LoadTexturesOfAMaterialWithoutAddressesCallsBackAtOnce) {
    Run(R"(
        local mat = Engine.Material(Engine.Shader.Find("UI/Default"))
        Engine.Material.LoadTextures(mat, function(ok) loaded = ok end)
        Engine.Material.LoadTextures(mat, function(ok) error("from the callback") end)
    )");
    // No frame is run between the script and this check, so the callback must have been called
    // inside LoadTextures, with ok set to true.
    EXPECT_TRUE(Global<bool>("loaded"));
    // The second callback raises an error. It must end up in the log and not leave Run, where the
    // exception would fail the test.
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "LuaException: "));
}

}  // namespace
