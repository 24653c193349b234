// Registrations of the render layer's classes (see render_bindings.h for what scripts get).
#include "platform/render/bind/render_bindings.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/content/assets.h"
#include "platform/engine/animation_curve.h"
#include "platform/engine/color32.h"
#include "platform/engine/gradient.h"
#include "platform/engine/log.h"
#include "platform/engine/matrix4x4.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/smooth_damp.h"
#include "platform/engine/time.h"
#include "platform/lua/binding.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/material_asset.h"
#include "platform/render/material_property_block.h"
#include "platform/render/mesh.h"
#include "platform/render/render_texture.h"
#include "platform/render/renderer.h"
#include "platform/render/sorting_layer.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/bind/shared_converters.h"

namespace render {
namespace {

using engine::Color;
using engine::Color32;
using engine::Matrix4x4;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// Registers the small types that scripts handle as values. The lambdas give the binder one
// concrete signature per script name, which works the same whether the C++ side is a member, a
// static function or a free operator.
void BindValues(lua::Binder& b) {
    // zero runs its lambda and returns a new Vector4, so a script that changes the result cannot
    // alter a shared constant. The __mul signature takes the vector first and the number second,
    // as in v * 2.
    b.Class<Vector4>("Engine.Vector4")
        .ValueType()
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w)
        .StaticProperty("zero", [] { return Vector4{}; })
        .StaticFunction("Dot", [](const Vector4& a, const Vector4& c) { return Dot(a, c); })
        .StaticFunction("Lerp", [](const Vector4& a, const Vector4& c, float t) { return Lerp(a, c, t); })
        .Meta("__add", [](const Vector4& a, const Vector4& c) { return a + c; })
        .Meta("__sub", [](const Vector4& a, const Vector4& c) { return a - c; })
        .Meta("__mul", [](const Vector4& a, float s) { return a * s; });

    // Channels are unsigned bytes, 0 to 255, in the constructor and the fields alike. FromColor
    // and ToColor are the way to and from the float based engine::Color that materials take.
    b.Class<Color32>("Engine.Color32")
        .ValueType()
        .Constructor<>()
        .Constructor<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>()
        .Field("r", &Color32::r)
        .Field("g", &Color32::g)
        .Field("b", &Color32::b)
        .Field("a", &Color32::a)
        .StaticFunction("FromColor", [](const Color& c) { return Color32::FromColor(c); })
        .StaticFunction("Lerp", [](const Color32& a, const Color32& c, float t) { return Color32::Lerp(a, c, t); })
        .Method("ToColor", &Color32::ToColor);

    // inverse, transpose, determinant and isIdentity are getters without setters; a script changes
    // single elements through Set. GetColumn and GetRow mask their index with & 3 instead of
    // raising an error, so 5 gives column 1 and -1 gives column 3. The two __mul entries are told
    // apart by the right operand: another matrix, or a Vector4.
    b.Class<Matrix4x4>("Engine.Matrix4x4")
        .ValueType()
        .Constructor<>()
        .StaticProperty("identity", [] { return Matrix4x4::Identity(); })
        .StaticProperty("zero", [] { return Matrix4x4{}; })
        .StaticFunction("TRS", [](const Vector3& p, const engine::Quaternion& q, const Vector3& s) { return Matrix4x4::TRS(p, q, s); })
        .StaticFunction("Translate", [](const Vector3& t) { return Matrix4x4::Translate(t); })
        .StaticFunction("Rotate", [](const engine::Quaternion& q) { return Matrix4x4::Rotate(q); })
        .StaticFunction("Scale", [](const Vector3& s) { return Matrix4x4::Scale(s); })
        .StaticFunction("Perspective", &Matrix4x4::Perspective)
        .StaticFunction("Ortho", &Matrix4x4::Ortho)
        .Property("inverse", &Matrix4x4::Inverse)
        .Property("transpose", &Matrix4x4::Transposed)
        .Property("determinant", &Matrix4x4::Determinant)
        .Property("isIdentity", &Matrix4x4::IsIdentity)
        .Method("Get", [](const Matrix4x4& m, int row, int column) {
            // The array is indexed directly below, so this check is what keeps a row of 4 or -1
            // from reading outside it. Indices count from 0, unlike Lua tables, and the error
            // carries argument number 2 whichever index is out of range.
            if (row < 0 || row > 3 || column < 0 || column > 3) throw lua::detail::ArgError(2, "row and column must be 0 to 3");
            return m.m[row][column];
        })
        .Method("Set", [](Matrix4x4& m, int row, int column, float v) {
            // Same limits as Get. The throw comes before the write, so a rejected call leaves the
            // matrix as it was.
            if (row < 0 || row > 3 || column < 0 || column > 3) throw lua::detail::ArgError(2, "row and column must be 0 to 3");
            m.m[row][column] = v;
        })
        .Method("GetColumn", [](const Matrix4x4& m, int i) { return m.GetColumn(i & 3); })
        .Method("GetRow", [](const Matrix4x4& m, int i) { return m.GetRow(i & 3); })
        .Method("MultiplyPoint", &Matrix4x4::MultiplyPoint)
        .Method("MultiplyPoint3x4", &Matrix4x4::MultiplyPoint3x4)
        .Method("MultiplyVector", &Matrix4x4::MultiplyVector)
        .Meta("__mul", [](const Matrix4x4& a, const Matrix4x4& c) { return a * c; })
        .Meta("__mul", [](const Matrix4x4& a, const Vector4& v) { return a * v; });

    // center and extents are the writable state; min and max have no setters, so a script moves or
    // resizes a box through the two fields.
    b.Class<Bounds>("Engine.Bounds")
        .ValueType()
        .Constructor<>()
        .Constructor<Vector3, Vector3>()
        .Field("center", &Bounds::center)
        .Field("extents", &Bounds::extents)
        .Property("min", &Bounds::min)
        .Property("max", &Bounds::max);
}

// Registers curves, gradients and the damping helper. AnimationCurve and Gradient are not marked
// as value types, whereas the gradient keys are.
void BindCurves(lua::Binder& b) {
    b.Enum<engine::WrapMode>("Engine.WrapMode")
        .Value("Clamp", engine::WrapMode::Clamp)
        .Value("Loop", engine::WrapMode::Loop)
        .Value("PingPong", engine::WrapMode::PingPong);
    // AddKey has two forms chosen by argument count: (time, value), or (time, value, in, out),
    // which builds the whole key. Three arguments fit neither. Evaluate reads the curve, and
    // length has no setter, so the number of keys changes only through AddKey and RemoveKey.
    b.Class<engine::AnimationCurve>("Engine.AnimationCurve")
        .Constructor<>()
        .Field("preWrapMode", &engine::AnimationCurve::preWrapMode)
        .Field("postWrapMode", &engine::AnimationCurve::postWrapMode)
        .StaticFunction("Linear", [](float t0, float v0, float t1, float v1) { return engine::AnimationCurve::Linear(t0, v0, t1, v1); })
        .StaticFunction("EaseInOut", [](float t0, float v0, float t1, float v1) { return engine::AnimationCurve::EaseInOut(t0, v0, t1, v1); })
        .StaticFunction("Constant", [](float t0, float t1, float v) { return engine::AnimationCurve::Constant(t0, t1, v); })
        .Method("AddKey", [](engine::AnimationCurve& c, float t, float v) { return c.AddKey(t, v); })
        .Method("AddKey", [](engine::AnimationCurve& c, float t, float v, float in, float out) { return c.AddKey({t, v, in, out}); })
        .Method("RemoveKey", &engine::AnimationCurve::RemoveKey)
        .Method("Evaluate", &engine::AnimationCurve::Evaluate)
        .Property("length", &engine::AnimationCurve::length);

    b.Enum<engine::GradientMode>("Engine.GradientMode").Value("Blend", engine::GradientMode::Blend).Value("Fixed", engine::GradientMode::Fixed);
    // The key constructors take the value first and the time second, here (color, time) and below
    // (alpha, time). That is the reverse of AnimationCurve.AddKey, which starts with the time.
    b.Class<engine::GradientColorKey>("Engine.GradientColorKey")
        .ValueType()
        .Constructor<Color, float>()
        .Field("color", &engine::GradientColorKey::color)
        .Field("time", &engine::GradientColorKey::time);
    b.Class<engine::GradientAlphaKey>("Engine.GradientAlphaKey")
        .ValueType()
        .Constructor<float, float>()
        .Field("alpha", &engine::GradientAlphaKey::alpha)
        .Field("time", &engine::GradientAlphaKey::time);
    // colorKeys and alphaKeys can be read but not assigned. Scripts replace keys through SetKeys,
    // which takes both lists in one call, so changing only the colors means passing the current
    // alpha keys along.
    b.Class<engine::Gradient>("Engine.Gradient")
        .Constructor<>()
        .Field("mode", &engine::Gradient::mode)
        .Property("colorKeys", &engine::Gradient::colorKeys)
        .Property("alphaKeys", &engine::Gradient::alphaKeys)
        .Method("SetKeys", [](engine::Gradient& g, std::vector<engine::GradientColorKey> c, std::vector<engine::GradientAlphaKey> a) {
            g.SetKeys(c, a);
        })
        .Method("Evaluate", &engine::Gradient::Evaluate);

    // The C++ function updates velocity in place, but a Lua number cannot be passed by reference.
    // The new velocity is therefore a second result that the script must store and pass in next
    // time, as in: pos, vel = Engine.Mathf.SmoothDamp(pos, target, vel, 0.3). Dropping it would
    // feed the same old velocity into every step.
    b.Function("Engine.Mathf.SmoothDamp", [](float current, float target, float velocity, float smoothTime,
                                             std::optional<float> maxSpeed, std::optional<float> deltaTime) {
        // Scripts pass maxSpeed before deltaTime while the engine function takes them the other
        // way round, so the two are swapped here. A missing deltaTime means the current frame's,
        // and a missing maxSpeed means no limit; to give only deltaTime a script passes nil for
        // maxSpeed.
        const float v = engine::SmoothDamp(current, target, velocity, smoothTime, deltaTime.value_or(engine::Time::deltaTime()),
                                           maxSpeed.value_or(std::numeric_limits<float>::infinity()));
        // velocity is the lambda's own parameter, and by now it holds what SmoothDamp wrote into
        // it.
        return std::make_tuple(v, velocity);
    });
}

// The setters and getters materials and blocks share.
template <class T>
void BindPropertyAccess(lua::ClassBuilder<T>& c) {
    // Adds to the builder the caller holds, so these members land on the same script class as the
    // caller's own. The int overloads take an id from Shader.PropertyToID, which spares the name
    // lookup on repeated calls. They exist for SetFloat, SetColor, SetVector and GetFloat; the
    // other members take names only. Each T must offer all the C++ members used here, so a new
    // entry has to exist on both Material and MaterialPropertyBlock.
    c.Method("SetFloat", [](T& s, std::string n, float v) { s.SetFloat(n, v); })
        .Method("SetFloat", [](T& s, int id, float v) { s.SetFloat(id, v); })
        .Method("SetInt", [](T& s, std::string n, int v) { s.SetInt(n, v); })
        .Method("SetColor", [](T& s, std::string n, const Color& v) { s.SetColor(n, v); })
        .Method("SetColor", [](T& s, int id, const Color& v) { s.SetColor(id, v); })
        .Method("SetVector", [](T& s, std::string n, const Vector4& v) { s.SetVector(n, v); })
        .Method("SetVector", [](T& s, int id, const Vector4& v) { s.SetVector(id, v); })
        .Method("SetMatrix", [](T& s, std::string n, const Matrix4x4& v) { s.SetMatrix(n, v); })
        .Method("SetTexture", [](T& s, std::string n, TextureRef t) { s.SetTexture(n, std::move(t)); })
        // How this slot samples the texture (a content texture defaults to bilinear, repeating).
        .Method("SetTexture", [](T& s, std::string n, TextureRef t, FilterMode filter, std::optional<TextureWrapMode> wrap) {
            // t is the lambda's own copy of the reference, so the filter and wrap set here apply
            // to this slot and leave other users of the same texture alone.
            t.filter = filter;
            // Without a wrap argument the mode that came with the reference stays. Passing just
            // FilterMode.Point, for example, changes the filter and nothing else.
            if (wrap) t.wrap = *wrap;
            s.SetTexture(n, std::move(t));
        })
        .Method("GetFloat", [](const T& s, std::string n) { return s.GetFloat(n); })
        .Method("GetFloat", [](const T& s, int id) { return s.GetFloat(id); })
        .Method("GetInt", [](const T& s, std::string n) { return s.GetInt(n); })
        .Method("GetColor", [](const T& s, std::string n) { return s.GetColor(n); })
        .Method("GetVector", [](const T& s, std::string n) { return s.GetVector(n); })
        .Method("GetMatrix", [](const T& s, std::string n) { return s.GetMatrix(n); })
        .Method("GetTexture", [](const T& s, std::string n) { return s.GetTexture(n); })
        .Method("SetTextureScale", [](T& s, std::string n, const Vector2& v) { s.SetTextureScale(n, v); })
        .Method("SetTextureOffset", [](T& s, std::string n, const Vector2& v) { s.SetTextureOffset(n, v); })
        .Method("GetTextureScale", [](const T& s, std::string n) { return s.GetTextureScale(n); })
        .Method("GetTextureOffset", [](const T& s, std::string n) { return s.GetTextureOffset(n); });
}

// Registers shaders, then the materials built on them, then property blocks. Materials and blocks
// get their common accessors from BindPropertyAccess, so both offer the same names to scripts.
void BindMaterials(lua::Binder& b) {
    // Shader has no constructor or factory; scripts obtain one from Find, TryFind or a material's
    // shader property. The const_casts are there because the class is bound as non-const. They do
    // no harm as long as the members registered here only read the shader, so a member that writes
    // to it would break that. The SetGlobal and keyword functions are static and change state
    // shared by all shaders, not one object. isSupported answers true without looking at the
    // shader.
    b.Class<Shader>("Engine.Shader")
        .StaticFunction("Find", [](std::string name) { return const_cast<Shader*>(Shader::Find(name)); })
        .StaticFunction("TryFind", [](std::string name) { return const_cast<Shader*>(Shader::TryFind(name)); })
        .StaticFunction("PropertyToID", [](std::string name) { return PropertyToID(name); })
        .StaticFunction("SetGlobalFloat", [](std::string n, float v) { Shader::SetGlobalFloat(n, v); })
        .StaticFunction("SetGlobalVector", [](std::string n, const Vector4& v) { Shader::SetGlobalVector(n, v); })
        .StaticFunction("SetGlobalColor", [](std::string n, const Color& v) { Shader::SetGlobalColor(n, v); })
        .StaticFunction("SetGlobalMatrix", [](std::string n, const Matrix4x4& v) { Shader::SetGlobalMatrix(n, v); })
        .StaticFunction("SetGlobalTexture", [](std::string n, TextureRef t) { Shader::SetGlobalTexture(n, std::move(t)); })
        .StaticFunction("GetGlobalFloat", [](std::string n) { return Shader::GetGlobalFloat(n); })
        .StaticFunction("GetGlobalVector", [](std::string n) { return Shader::GetGlobalVector(n); })
        .StaticFunction("EnableKeyword", [](std::string k) { Shader::EnableKeyword(k); })
        .StaticFunction("DisableKeyword", [](std::string k) { Shader::DisableKeyword(k); })
        .StaticFunction("IsKeywordEnabled", [](std::string k) { return Shader::IsKeywordEnabled(k); })
        .Property("name", &Shader::name)
        .Property("renderQueue", &Shader::renderQueue)
        .Property("passCount", &Shader::passCount)
        .Property("isSupported", [](const Shader&) { return true; })
        .ToString([](const Shader& s) { return "Shader(" + s.name() + ")"; });

    // The builder is kept in a variable because BindPropertyAccess has to extend this same class
    // once the chain below is done.
    auto material = b.Class<Material>("Engine.Material");
    material.Factory([](Shader* s) {
                // A script can call the constructor with a shader or with a material to copy. A
                // nil could be meant as either, which is why both factories check for it and name
                // both types in the error.
                if (!s) throw lua::detail::ArgError(1, "Engine.Shader or Engine.Material expected, got nil");
                return std::make_shared<Material>(s);
            })
        .Factory([](std::shared_ptr<Material> source) {
            // Must come before Instantiate, which is given the dereferenced pointer. The copy is a
            // new Material, so the script does not end up sharing the source object.
            if (!source) throw lua::detail::ArgError(1, "Engine.Material or Engine.Shader expected, got nil");
            return Material::Instantiate(*source);
        })
        .Property("name", [](const Material& m) { return m.name(); }, [](Material& m, std::string n) { m.SetName(std::move(n)); })
        .Property("shader", [](const Material& m) { return const_cast<Shader*>(m.shader()); },
                  [](Material& m, Shader* s) { m.SetShader(s); })
        .Property("color", [](const Material& m) { return m.color(); }, [](Material& m, const Color& c) { m.SetColor(c); })
        .Property("mainTexture", &Material::mainTexture, [](Material& m, TextureRef t) { m.SetMainTexture(std::move(t)); })
        .Property("mainTextureScale", &Material::mainTextureScale, &Material::SetMainTextureScale)
        .Property("mainTextureOffset", &Material::mainTextureOffset, &Material::SetMainTextureOffset)
        .Property("renderQueue", &Material::renderQueue, &Material::SetRenderQueue)
        .Property("shaderKeywords", &Material::shaderKeywords, &Material::SetShaderKeywords)
        .Property("passCount", &Material::passCount)
        .Method("HasProperty", [](const Material& m, std::string n) { return m.HasProperty(n); })
        .Method("EnableKeyword", [](Material& m, std::string k) { m.EnableKeyword(k); })
        .Method("DisableKeyword", [](Material& m, std::string k) { m.DisableKeyword(k); })
        .Method("IsKeywordEnabled", [](const Material& m, std::string k) { return m.IsKeywordEnabled(k); })
        .Method("CopyPropertiesFromMaterial", [](Material& m, const Material& other) { m.CopyPropertiesFromMaterial(other); })
        // Binds the textures a material asset names by address; callback(ok) runs while the
        // script's environment lives.
        .StaticFunction("LoadTextures", [](std::shared_ptr<Material> m, std::optional<lua::Function> callback) {
            // Raises the error in the calling script right away, before a load is started for a
            // material that does not exist.
            if (!m) throw lua::detail::ArgError(1, "Engine.Material expected, got nil");
            // The callback is moved into the closure, since the load may finish after this
            // function has returned and its parameters are gone.
            LoadMaterialTextures(m, [callback = std::move(callback)](bool ok) {
                // Checked when the load ends, not when it starts, because the script's environment
                // may have been torn down in between. The empty test has to come first: the
                // callback is optional, and an empty optional must not be dereferenced.
                if (!callback || !callback->IsAlive()) return;
                try {  // a raising callback is logged as the loaders log it; the load goes on
                    callback->Call(ok);
                } catch (const std::exception& e) {
                    engine::Log::Error(std::string("LuaException: ") + e.what());
                }
            });
        })
        .ToString([](const Material& m) { return "Material(" + m.name() + ")"; });
    // The material's own chain ends with ToString, so the shared accessors are added in a separate
    // step on the same builder.
    BindPropertyAccess(material);

    // Unlike Material, a block is created empty and without a shader. The Has functions let a
    // script ask whether a value was set in the block before it relies on the matching getter.
    auto block = b.Class<MaterialPropertyBlock>("Engine.MaterialPropertyBlock");
    block.Constructor<>()
        .Property("isEmpty", &MaterialPropertyBlock::isEmpty)
        .Method("Clear", &MaterialPropertyBlock::Clear)
        .Method("HasFloat", [](const MaterialPropertyBlock& s, std::string n) { return s.HasFloat(n); })
        .Method("HasColor", [](const MaterialPropertyBlock& s, std::string n) { return s.HasColor(n); })
        .Method("HasVector", [](const MaterialPropertyBlock& s, std::string n) { return s.HasVector(n); })
        .Method("HasTexture", [](const MaterialPropertyBlock& s, std::string n) { return s.HasTexture(n); })
        .Method("HasMatrix", [](const MaterialPropertyBlock& s, std::string n) { return s.HasMatrix(n); });
    BindPropertyAccess(block);
}

// Registers the sampling enums, render textures and the two Blit forms. The enums are also the
// argument types of the SetTexture overload that picks a filter and wrap mode.
void BindTextures(lua::Binder& b) {
    b.Enum<FilterMode>("Engine.FilterMode").Value("Point", FilterMode::Point).Value("Bilinear", FilterMode::Bilinear);
    b.Enum<TextureWrapMode>("Engine.TextureWrapMode").Value("Repeat", TextureWrapMode::Repeat).Value("Clamp", TextureWrapMode::Clamp);
    // Both ways to create a texture default depth to 0 when it is left out. Textures from
    // GetTemporary are handed back with ReleaseTemporary, and isTemporary tells the two kinds
    // apart. width, height and depth have no setters, so another size takes another texture.
    // filterMode is a plain field, written with no further code running.
    b.Class<RenderTexture>("Engine.RenderTexture")
        .Factory([](int w, int h, std::optional<int> depth) { return RenderTexture::Create(w, h, depth.value_or(0)); })
        .StaticFunction("GetTemporary", [](int w, int h, std::optional<int> depth) { return RenderTexture::GetTemporary(w, h, depth.value_or(0)); })
        .StaticFunction("ReleaseTemporary", [](std::shared_ptr<RenderTexture> rt) { RenderTexture::ReleaseTemporary(rt); })
        .StaticFunction("ReleaseUnusedTemporaries", &RenderTexture::ReleaseUnusedTemporaries)
        .StaticProperty("active", &RenderTexture::active, [](std::shared_ptr<RenderTexture> rt) { RenderTexture::SetActive(std::move(rt)); })
        .Property("width", &RenderTexture::width)
        .Property("height", &RenderTexture::height)
        .Property("depth", &RenderTexture::depth)
        .Property("isTemporary", &RenderTexture::isTemporary)
        .Property("name", &RenderTexture::name, [](RenderTexture& rt, std::string n) { rt.SetName(std::move(n)); })
        .Field("filterMode", &RenderTexture::filterMode)
        .Method("EncodeToPNG", &RenderTexture::EncodeToPNG)
        .Method("ToTexture2D", &RenderTexture::ToTexture2D);

    // Blit with a material. The shared_ptr parameters keep the destination and the material alive
    // for the whole call, while Graphics::Blit only sees raw pointers. A nil destination or
    // material arrives there as a null pointer.
    b.Function("Engine.Graphics.Blit", [](TextureRef source, std::shared_ptr<RenderTexture> dest, std::shared_ptr<Material> material,
                                          std::optional<int> pass) {
        // A missing pass is sent on as -1, which is distinct from pass 0, the first one.
        Graphics::Blit(source, dest.get(), material.get(), pass.value_or(-1));
    });
    // The form without a material calls the two-argument C++ overload instead of passing a null
    // material to the longer one.
    b.Function("Engine.Graphics.Blit", [](TextureRef source, std::shared_ptr<RenderTexture> dest) { Graphics::Blit(source, dest.get()); });
}

// Registers meshes and the components that draw them, sorting layers and cameras. Renderer comes
// ahead of MeshRenderer and SpriteRenderer, which name it as their base.
void BindScene(lua::Binder& b) {
    // The setters take whole lists, so a script builds a table and assigns it in one go. The
    // triangles property covers submesh 0 only; other submeshes go through SetTriangles and
    // GetTriangles with an index, which counts from 0 and defaults to 0. The explicit span types
    // select the C++ overload: Color32 for colors32, Color for SetColors, and Vector2 or Vector4
    // for SetUVs.
    b.Class<Mesh>("Engine.Mesh")
        .Factory([] { return std::make_shared<Mesh>(); })
        .Property("name", &Mesh::name, [](Mesh& m, std::string n) { m.SetName(std::move(n)); })
        .Property("vertexCount", &Mesh::vertexCount)
        .Property("subMeshCount", &Mesh::subMeshCount, &Mesh::SetSubMeshCount)
        .Property("vertices", &Mesh::vertices, [](Mesh& m, std::vector<Vector3> v) { m.SetVertices(v); })
        .Property("colors32", &Mesh::colors, [](Mesh& m, std::vector<Color32> c) { m.SetColors(std::span<const Color32>(c)); })
        .Property("triangles", [](const Mesh& m) { auto t = m.GetTriangles(0); return std::vector<std::int32_t>(t.begin(), t.end()); },
                  [](Mesh& m, std::vector<std::int32_t> t) { m.SetTriangles(t, 0); })
        .Property("bounds", &Mesh::bounds)
        .Method("SetColors", [](Mesh& m, std::vector<Color> c) { m.SetColors(std::span<const Color>(c)); })
        .Method("SetUVs", [](Mesh& m, int channel, std::vector<Vector2> uv) { return m.SetUVs(channel, std::span<const Vector2>(uv)); })
        .Method("SetUVs", [](Mesh& m, int channel, std::vector<Vector4> uv) { return m.SetUVs(channel, std::span<const Vector4>(uv)); })
        .Method("SetTriangles", [](Mesh& m, std::vector<std::int32_t> t, std::optional<int> sub) { return m.SetTriangles(t, sub.value_or(0)); })
        .Method("GetTriangles", [](const Mesh& m, std::optional<int> sub) {
            auto t = m.GetTriangles(sub.value_or(0));
            // The indices are copied into a new vector, so editing the list in a script leaves the
            // mesh unchanged until it is passed to SetTriangles.
            return std::vector<std::int32_t>(t.begin(), t.end());
        })
        .Method("RecalculateBounds", &Mesh::RecalculateBounds)
        .Method("Clear", &Mesh::Clear);

    // mesh and sharedMesh share one setter and differ only when read. mesh() is called on a
    // non-const filter, so even a read through it may change the component; sharedMesh is the one
    // to use for just looking.
    auto filter = b.Class<MeshFilter>("Engine.MeshFilter");
    filter.Base<engine::Component>()
        .Property("sharedMesh", &MeshFilter::sharedMesh, [](MeshFilter& f, std::shared_ptr<Mesh> m) { f.SetSharedMesh(std::move(m)); })
        .Property("mesh", [](MeshFilter& f) { return f.mesh(); }, [](MeshFilter& f, std::shared_ptr<Mesh> m) { f.SetSharedMesh(std::move(m)); });
    // Each concrete component class here gets this call: MeshFilter, MeshRenderer, SpriteRenderer
    // and Camera. The Renderer base does not.
    lua::ComponentAccess(filter);

    // What is registered here reaches mesh and sprite renderers through Base, so neither repeats
    // it. Assigning material does the same as assigning sharedMaterial, but the two getters
    // differ. GetPropertyBlock returns nothing: it fills the block the script passes in, so the
    // usual sequence is to create a block, fill it from the renderer, change it and hand it back
    // with SetPropertyBlock. The index overloads address a single material slot instead of the
    // whole renderer.
    b.Class<Renderer>("Engine.Renderer")
        .Base<engine::Behaviour>()
        .Property("sharedMaterial", &Renderer::sharedMaterial, [](Renderer& r, std::shared_ptr<Material> m) { r.SetSharedMaterial(std::move(m)); })
        .Property("sharedMaterials", &Renderer::sharedMaterials,
                  [](Renderer& r, std::vector<std::shared_ptr<Material>> m) { r.SetSharedMaterials(std::move(m)); })
        .Property("material", [](Renderer& r) { return r.material(); }, [](Renderer& r, std::shared_ptr<Material> m) { r.SetSharedMaterial(std::move(m)); })
        .Property("sortingLayerID", &Renderer::sortingLayerID, &Renderer::SetSortingLayerID)
        .Property("sortingLayerName", &Renderer::sortingLayerName, [](Renderer& r, std::string n) { r.SetSortingLayerName(n); })
        .Property("sortingOrder", &Renderer::sortingOrder, &Renderer::SetSortingOrder)
        .Method("SetPropertyBlock", [](Renderer& r, const MaterialPropertyBlock& block) { r.SetPropertyBlock(block); })
        .Method("SetPropertyBlock", [](Renderer& r, const MaterialPropertyBlock& block, int index) { r.SetPropertyBlock(block, index); })
        .Method("GetPropertyBlock", [](const Renderer& r, MaterialPropertyBlock& block) { r.GetPropertyBlock(block); })
        .Method("GetPropertyBlock", [](const Renderer& r, MaterialPropertyBlock& block, int index) { r.GetPropertyBlock(block, index); })
        .Method("HasPropertyBlock", &Renderer::HasPropertyBlock);
    // Adds no members of its own; a mesh renderer offers scripts exactly what Renderer registers.
    auto meshRenderer = b.Class<MeshRenderer>("Engine.MeshRenderer");
    meshRenderer.Base<Renderer>();
    lua::ComponentAccess(meshRenderer);

    // sprite() hands out a pointer to a const sprite, while scripts know the class as non-const,
    // hence the cast. The cast pointer shares ownership with the original and refers to the same
    // sprite, not a copy, so a write through it would show wherever that sprite is used.
    auto spriteRenderer = b.Class<SpriteRenderer>("Engine.SpriteRenderer");
    spriteRenderer.Base<Renderer>()
        .Property("sprite", [](const SpriteRenderer& r) { return std::const_pointer_cast<content::Sprite>(r.sprite()); },
                  [](SpriteRenderer& r, std::shared_ptr<content::Sprite> s) { r.SetSprite(std::move(s)); })
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY);
    lua::ComponentAccess(spriteRenderer);

    // Only static functions, so scripts use this as a lookup table and never hold a SortingLayer.
    // NameToID yields the kind of id that Renderer.sortingLayerID takes.
    b.Class<SortingLayer>("Engine.SortingLayer")
        .StaticFunction("NameToID", [](std::string n) { return SortingLayer::NameToID(n); })
        .StaticFunction("IDToName", &SortingLayer::IDToName)
        .StaticFunction("GetLayerValueFromID", &SortingLayer::GetLayerValueFromID);

    b.Enum<CameraClearFlags>("Engine.CameraClearFlags")
        .Value("Skybox", CameraClearFlags::Skybox)
        .Value("SolidColor", CameraClearFlags::SolidColor)
        .Value("Depth", CameraClearFlags::Depth)
        .Value("Nothing", CameraClearFlags::Nothing);
    // The plain fields are written straight into the camera with no setter running. The view and
    // projection matrices have no setters, so scripts steer them through the fields, the aspect
    // and the camera's placement. An aspect assigned by a script can be given up again with
    // ResetAspect. allCamerasCount asks for the camera list on each read and casts its size to the
    // int that scripts receive.
    auto camera = b.Class<Camera>("Engine.Camera");
    camera.Base<engine::Behaviour>()
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("depth", &Camera::depth)
        .Field("rect", &Camera::rect)
        .Property("targetTexture", &Camera::targetTexture, [](Camera& c, std::shared_ptr<RenderTexture> t) { c.SetTargetTexture(std::move(t)); })
        .Property("aspect", &Camera::aspect, &Camera::SetAspect)
        .Property("pixelWidth", &Camera::pixelWidth)
        .Property("pixelHeight", &Camera::pixelHeight)
        .Property("worldToCameraMatrix", &Camera::worldToCameraMatrix)
        .Property("projectionMatrix", &Camera::projectionMatrix)
        .Method("ResetAspect", &Camera::ResetAspect)
        .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
        .Method("Render", &Camera::Render)
        .StaticProperty("main", &Camera::main)
        .StaticProperty("allCameras", &Camera::allCameras)
        .StaticProperty("allCamerasCount", [] { return static_cast<int>(Camera::allCameras().size()); });
    lua::ComponentAccess(camera);
}

}  // namespace

// The entry point for one Binder: each group adds its classes to the same b, so a new group has to
// be called from here to become visible to scripts.
void BindRender(lua::Binder& b) {
    BindValues(b);
    BindCurves(b);
    BindMaterials(b);
    BindTextures(b);
    BindScene(b);
}

// Hands over the function under the name "render"; the binding work itself is done when BindRender
// is called with a Binder.
void RegisterRenderBindings() { lua::Bindings::Register("render", BindRender); }

}  // namespace render
