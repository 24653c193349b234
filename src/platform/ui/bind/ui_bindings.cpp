// Registrations of the UI core's classes (see ui_bindings.h for what scripts get).
#include "platform/ui/bind/ui_bindings.h"

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/content/sprite_atlas.h"
#include "platform/content/sprite_atlas_manager.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "platform/render/bind/shared_converters.h"
#include "platform/render/camera.h"
#include "platform/ui/base_mesh_effect.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_scaler.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/image.h"
#include "platform/ui/mask.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/rect_transform_utility.h"
#include "platform/ui/vertex_helper.h"

namespace ui {
namespace {

using engine::Color;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// The image and atlas getters give sprites as pointers to const, while the bindings below hand
// scripts a non-const Sprite. Only the pointer's type changes: the result shares ownership with
// the argument, null stays null, and a script holds the very sprite that others use, so a change
// made through it would show everywhere.
std::shared_ptr<content::Sprite> Mutable(const std::shared_ptr<const content::Sprite>& s) { return std::const_pointer_cast<content::Sprite>(s); }

// Binds the canvas and its scaler, with the enums their members use. The quoted names are what
// scripts write, so renaming one breaks the scripts that use it, even when the C++ name stays the
// same.
void BindCanvas(lua::Binder& b) {
    b.Enum<RenderMode>("Engine.UI.RenderMode")
        .Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
        .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
        .Value("WorldSpace", RenderMode::WorldSpace);
    // Scripts see these constants without their C++ prefix: ShaderChannelTexCoord1 is TexCoord1
    // inside the enum.
    b.Enum<AdditionalCanvasShaderChannels>("Engine.UI.AdditionalCanvasShaderChannels")
        .Value("None", ShaderChannelNone)
        .Value("TexCoord1", ShaderChannelTexCoord1)
        .Value("TexCoord2", ShaderChannelTexCoord2)
        .Value("TexCoord3", ShaderChannelTexCoord3)
        .Value("Normal", ShaderChannelNormal)
        .Value("Tangent", ShaderChannelTangent);
    // The class object is kept in a variable because ComponentAccess needs it again after the
    // chain of members. The same pattern recurs for the other classes here that get component
    // access.
    auto canvas = b.Class<Canvas>("Engine.UI.Canvas");
    // A Property with two functions can be read and written through the canvas's own setter; one
    // with a single function, such as isRootCanvas or pixelRect, has no setter. Of takes a node
    // and returns null for a null node, so a script need not test it first.
    canvas.Base<engine::Behaviour>()
        .Property("renderMode", &Canvas::renderMode, &Canvas::SetRenderMode)
        .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::SetSortingOrder)
        .Property("sortingLayerID", &Canvas::sortingLayerID, &Canvas::SetSortingLayerID)
        .Property("overrideSorting", &Canvas::overrideSorting, &Canvas::SetOverrideSorting)
        .Property("worldCamera", &Canvas::worldCamera, &Canvas::SetWorldCamera)
        .Property("planeDistance", &Canvas::planeDistance, &Canvas::SetPlaneDistance)
        .Property("scaleFactor", &Canvas::scaleFactor, &Canvas::SetScaleFactor)
        .Property("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit, &Canvas::SetReferencePixelsPerUnit)
        .Property("pixelPerfect", &Canvas::pixelPerfect, &Canvas::SetPixelPerfect)
        .Property("additionalShaderChannels", &Canvas::additionalShaderChannels, &Canvas::SetAdditionalShaderChannels)
        .Property("isRootCanvas", &Canvas::isRootCanvas)
        .Property("rootCanvas", &Canvas::rootCanvas)
        .Property("pixelRect", &Canvas::pixelRect)
        .StaticFunction("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases)
        .StaticFunction("AddWillRenderCanvasesListener", [](std::function<void()> listener) {
            // An empty std::function would throw only when it is called, far from the script line
            // that passed it. Checking here reports the mistake at the call, as an error on
            // argument 1, before anything is registered. Whatever the registry returns for the
            // listener goes back to the script.
            if (!listener) throw lua::detail::ArgError(1, "a function expected");
            return CanvasUpdateRegistry::AddWillRenderCanvasesListener(std::move(listener));
        })
        .Params({"listener"})
        .StaticFunction("RemoveWillRenderCanvasesListener", &CanvasUpdateRegistry::RemoveWillRenderCanvasesListener)
        .StaticFunction("Of", [](const engine::Node* n) { return n ? Canvas::Of(*n) : nullptr; });
    lua::ComponentAccess(canvas);

    using Scaler = CanvasScaler;
    // Enums nested in CanvasScaler get flat script names, with the class name as a prefix:
    // CanvasScaler::ScaleMode becomes CanvasScalerScaleMode.
    b.Enum<Scaler::ScaleMode>("Engine.UI.CanvasScalerScaleMode")
        .Value("ConstantPixelSize", Scaler::ScaleMode::ConstantPixelSize)
        .Value("ScaleWithScreenSize", Scaler::ScaleMode::ScaleWithScreenSize)
        .Value("ConstantPhysicalSize", Scaler::ScaleMode::ConstantPhysicalSize);
    b.Enum<Scaler::ScreenMatchMode>("Engine.UI.CanvasScalerScreenMatchMode")
        .Value("MatchWidthOrHeight", Scaler::ScreenMatchMode::MatchWidthOrHeight)
        .Value("Expand", Scaler::ScreenMatchMode::Expand)
        .Value("Shrink", Scaler::ScreenMatchMode::Shrink);
    b.Enum<Scaler::Unit>("Engine.UI.CanvasScalerUnit")
        .Value("Centimeters", Scaler::Unit::Centimeters)
        .Value("Millimeters", Scaler::Unit::Millimeters)
        .Value("Inches", Scaler::Unit::Inches)
        .Value("Points", Scaler::Unit::Points)
        .Value("Picas", Scaler::Unit::Picas);
    auto scaler = b.Class<Scaler>("Engine.UI.CanvasScaler");
    // These are plain fields, unlike the canvas's properties: a script's write goes straight to
    // the member and runs no setter, so nothing in the scaler reacts at the moment of the write.
    // Handle is bound as a method next to them.
    scaler.Base<engine::Behaviour>()
        .Field("uiScaleMode", &Scaler::uiScaleMode)
        .Field("referencePixelsPerUnit", &Scaler::referencePixelsPerUnit)
        .Field("scaleFactor", &Scaler::scaleFactor)
        .Field("referenceResolution", &Scaler::referenceResolution)
        .Field("screenMatchMode", &Scaler::screenMatchMode)
        .Field("matchWidthOrHeight", &Scaler::matchWidthOrHeight)
        .Field("physicalUnit", &Scaler::physicalUnit)
        .Field("fallbackScreenDPI", &Scaler::fallbackScreenDPI)
        .Field("defaultSpriteDPI", &Scaler::defaultSpriteDPI)
        .Method("Handle", &Scaler::Handle);
    lua::ComponentAccess(scaler);
}

// Binds what is drawn and what changes the drawing: graphics, images, masks and mesh effects. Each
// class of this function that serves as a base is registered before those that name it in Base:
// Graphic, then MaskableGraphic, then Image and RawImage; BaseMeshEffect, then Shadow, then
// Outline.
void BindGraphics(lua::Binder& b) {
    // Members bound here reach images through the Base chain, so they are not repeated there. In
    // Raycast the camera is optional: left out, it is passed on as null. The names given to Params
    // stand in the order of the script's arguments and leave out the object itself, which is why
    // the lambda's first parameter has no name there.
    b.Class<Graphic>("Engine.UI.Graphic")
        .Base<engine::Behaviour>()
        .Property("color", &Graphic::color, &Graphic::SetColor)
        .Property("raycastTarget", &Graphic::raycastTarget, &Graphic::SetRaycastTarget)
        .Property("raycastPadding", &Graphic::raycastPadding, &Graphic::SetRaycastPadding)
        .Property("material", &Graphic::material, [](Graphic& g, std::shared_ptr<render::Material> m) { g.SetMaterial(std::move(m)); })
        .Property("defaultMaterial", &Graphic::defaultMaterial)
        .Property("materialForRendering", [](const Graphic& g) { return g.materialForRendering(); })
        .Property("mainTexture", &Graphic::mainTexture)
        .Property("canvas", &Graphic::canvas)
        .Property("depth", &Graphic::depth)
        .Property("rectTransform", &Graphic::rectTransform)
        .Property("canvasRendererColor", &Graphic::canvasRendererColor)
        .Method("SetAllDirty", &Graphic::SetAllDirty)
        .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
        .Method("SetMaterialDirty", &Graphic::SetMaterialDirty)
        .Method("SetLayoutDirty", &Graphic::SetLayoutDirty)
        .Method("SetNativeSize", &Graphic::SetNativeSize)
        .Method("GetPixelAdjustedRect", &Graphic::GetPixelAdjustedRect)
        .Method("Raycast", [](const Graphic& g, Vector2 p, std::optional<render::Camera*> cam) { return g.Raycast(p, cam.value_or(nullptr)); })
        .Params({"screenPoint", "eventCamera"})
        .Method("CrossFadeColor", [](Graphic& g, Color c, float duration, bool ignoreTimeScale, bool useAlpha, std::optional<bool> useRGB) {
            // A script may leave out useRGB, which then counts as true. An explicit false is kept,
            // since value_or replaces only a missing value. The other four arguments have no
            // default.
            g.CrossFadeColor(c, duration, ignoreTimeScale, useAlpha, useRGB.value_or(true));
        })
        .Params({"targetColor", "duration", "ignoreTimeScale", "useAlpha", "useRGB"})
        .Method("CrossFadeAlpha", &Graphic::CrossFadeAlpha)
        .Params({"alpha", "duration", "ignoreTimeScale"});

    // Adds masking to what Graphic offers. Scripts can switch maskable, but isCulled and
    // stencilValue are bound without a setter.
    b.Class<MaskableGraphic>("Engine.UI.MaskableGraphic")
        .Base<Graphic>()
        .Property("maskable", &MaskableGraphic::maskable, &MaskableGraphic::SetMaskable)
        .Property("isCulled", &MaskableGraphic::isCulled)
        .Property("stencilValue", &MaskableGraphic::stencilValue)
        .Method("RecalculateMasking", &MaskableGraphic::RecalculateMasking);

    b.Enum<ImageType>("Engine.UI.ImageType")
        .Value("Simple", ImageType::Simple)
        .Value("Sliced", ImageType::Sliced)
        .Value("Tiled", ImageType::Tiled)
        .Value("Filled", ImageType::Filled);
    // Each fill method has an origin enum of its own below: two for the straight fills and three
    // for the radial ones. A new method needs its name here as well as in C++, or scripts cannot
    // choose it.
    b.Enum<FillMethod>("Engine.UI.FillMethod")
        .Value("Horizontal", FillMethod::Horizontal)
        .Value("Vertical", FillMethod::Vertical)
        .Value("Radial90", FillMethod::Radial90)
        .Value("Radial180", FillMethod::Radial180)
        .Value("Radial360", FillMethod::Radial360);
    // The origin enums share names such as Left, Right, Top and Bottom, but they are separate
    // types. A script should take the name from the enum that belongs to the current fill method,
    // as nothing here makes the same name equal in two enums.
    b.Enum<OriginHorizontal>("Engine.UI.OriginHorizontal").Value("Left", OriginHorizontal::Left).Value("Right", OriginHorizontal::Right);
    b.Enum<OriginVertical>("Engine.UI.OriginVertical").Value("Bottom", OriginVertical::Bottom).Value("Top", OriginVertical::Top);
    b.Enum<Origin90>("Engine.UI.Origin90")
        .Value("BottomLeft", Origin90::BottomLeft)
        .Value("TopLeft", Origin90::TopLeft)
        .Value("TopRight", Origin90::TopRight)
        .Value("BottomRight", Origin90::BottomRight);
    b.Enum<Origin180>("Engine.UI.Origin180")
        .Value("Bottom", Origin180::Bottom)
        .Value("Left", Origin180::Left)
        .Value("Top", Origin180::Top)
        .Value("Right", Origin180::Right);
    // Right comes before Left here, and the other way round in Origin180. Each name is tied to its
    // own enumerator, so the order of these lines does not decide a value.
    b.Enum<Origin360>("Engine.UI.Origin360")
        .Value("Bottom", Origin360::Bottom)
        .Value("Right", Origin360::Right)
        .Value("Top", Origin360::Top)
        .Value("Left", Origin360::Left);

    auto image = b.Class<Image>("Engine.UI.Image");
    // The sprite getters pass through Mutable, so an image without a sprite gives a null pointer
    // and not an error. The setters take ownership by move. alphaHitTestMinimumThreshold is a
    // plain field, written without a setter, while the preferred sizes, pixelsPerUnit and
    // hasBorder are bound for reading only.
    image.Base<MaskableGraphic>()
        .Property("sprite", [](const Image& i) { return Mutable(i.sprite()); }, [](Image& i, std::shared_ptr<content::Sprite> s) { i.SetSprite(std::move(s)); })
        .Property("overrideSprite", [](const Image& i) { return Mutable(i.overrideSprite()); },
                  [](Image& i, std::shared_ptr<content::Sprite> s) { i.SetOverrideSprite(std::move(s)); })
        .Property("type", &Image::type, &Image::SetType)
        .Property("preserveAspect", &Image::preserveAspect, &Image::SetPreserveAspect)
        .Property("fillCenter", &Image::fillCenter, &Image::SetFillCenter)
        .Property("fillMethod", &Image::fillMethod, &Image::SetFillMethod)
        .Property("fillOrigin", &Image::fillOrigin, &Image::SetFillOrigin)
        .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount)
        .Property("fillClockwise", &Image::fillClockwise, &Image::SetFillClockwise)
        .Property("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier, &Image::SetPixelsPerUnitMultiplier)
        .Field("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold)
        .Property("pixelsPerUnit", &Image::pixelsPerUnit)
        .Property("hasBorder", &Image::hasBorder)
        .Property("preferredWidth", &Image::preferredWidth)
        .Property("preferredHeight", &Image::preferredHeight)
        .Method("SetSpriteFromAtlas", &Image::SetSpriteFromAtlas)
        .Params({"atlasTag", "spriteName"});
    lua::ComponentAccess(image);

    auto raw = b.Class<RawImage>("Engine.UI.RawImage");
    // The texture setter takes its reference by value and moves it on, so the image gets a
    // reference of its own whatever the script does with its variable.
    raw.Base<MaskableGraphic>()
        .Property("texture", &RawImage::texture, [](RawImage& r, render::TextureRef t) { r.SetTexture(std::move(t)); })
        .Property("uvRect", &RawImage::uvRect, &RawImage::SetUVRect);
    lua::ComponentAccess(raw);

    auto mask = b.Class<Mask>("Engine.UI.Mask");
    mask.Base<engine::Behaviour>()
        .Property("showMaskGraphic", &Mask::showMaskGraphic, &Mask::SetShowMaskGraphic)
        .Property("graphic", &Mask::graphic)
        .Method("MaskEnabled", &Mask::MaskEnabled);
    lua::ComponentAccess(mask);
    auto rectMask = b.Class<RectMask2D>("Engine.UI.RectMask2D");
    // padding is written directly into the mask, with no setter to notice the change; canvasRect
    // can only be read.
    rectMask.Base<engine::Behaviour>().Field("padding", &RectMask2D::padding).Property("canvasRect", &RectMask2D::canvasRect);
    lua::ComponentAccess(rectMask);

    // Binds only what all mesh effects share, the graphic on the same object, which is null when
    // there is none.
    b.Class<BaseMeshEffect>("Engine.UI.BaseMeshEffect").Base<engine::Behaviour>().Property("graphic", &BaseMeshEffect::graphic);
    auto shadow = b.Class<Shadow>("Engine.UI.Shadow");
    // Writes go through the setters, so a change marks the graphic's vertices dirty. What a script
    // reads back can differ from what it wrote: an effectDistance of (700, -2) is stored as (600,
    // -2), and a component that is not finite becomes 0.
    shadow.Base<BaseMeshEffect>()
        .Property("effectColor", &Shadow::effectColor, &Shadow::SetEffectColor)
        .Property("effectDistance", &Shadow::effectDistance, &Shadow::SetEffectDistance)
        .Property("useGraphicAlpha", &Shadow::useGraphicAlpha, &Shadow::SetUseGraphicAlpha);
    lua::ComponentAccess(shadow);
    auto outline = b.Class<Outline>("Engine.UI.Outline");
    // No members of its own: colour, distance and alpha use come from Shadow, and only the mesh it
    // builds differs.
    outline.Base<Shadow>();
    lua::ComponentAccess(outline);
}

// Binds the tools for building and reading meshes from scripts, the rectangle helpers and the
// rebuild queries. C++ functions that fill an output argument are wrapped so that scripts get the
// output as a return value.
void BindMeshBuilding(lua::Binder& b) {
    b.Class<UIVertex>("Engine.UI.UIVertex")
        .ValueType()
        .Constructor<>()
        .Field("position", &UIVertex::position)
        .Field("color", &UIVertex::color)
        .Field("uv0", &UIVertex::uv0)
        .Field("uv1", &UIVertex::uv1)
        .Field("uv2", &UIVertex::uv2)
        .Field("uv3", &UIVertex::uv3)
        .Field("normal", &UIVertex::normal)
        .Field("tangent", &UIVertex::tangent)
        .StaticProperty("simpleVert", [] { return UIVertex::simpleVert(); });

    // AddVert is bound twice under one name: with a whole vertex, or with position, colour and
    // uv0. Vertex lists are taken by value, so the helper works on a copy of the script's list.
    // FillMesh with a null mesh returns false and touches nothing.
    b.Class<VertexHelper>("Engine.UI.VertexHelper")
        .Factory([] { return std::make_shared<VertexHelper>(); })
        .Property("currentVertCount", &VertexHelper::currentVertCount)
        .Property("currentIndexCount", &VertexHelper::currentIndexCount)
        .Method("Clear", &VertexHelper::Clear)
        .Method("AddVert", [](VertexHelper& vh, const UIVertex& v) { vh.AddVert(v); })
        .Method("AddVert", [](VertexHelper& vh, Vector3 p, engine::Color32 c, Vector4 uv0) { vh.AddVert(p, c, uv0); })
        .Method("AddTriangle", &VertexHelper::AddTriangle)
        .Method("PopulateUIVertex", [](const VertexHelper& vh, int i) {
            // The script gets a copy of vertex i. Changing it leaves the mesh as it was until
            // SetUIVertex writes it back with the same index.
            UIVertex v;
            vh.PopulateUIVertex(v, i);
            return v;
        })
        .Method("SetUIVertex", [](VertexHelper& vh, const UIVertex& v, int i) { vh.SetUIVertex(v, i); })
        .Method("AddUIVertexTriangleStream", [](VertexHelper& vh, std::vector<UIVertex> s) { vh.AddUIVertexTriangleStream(s); })
        .Method("GetUIVertexStream", [](const VertexHelper& vh) {
            // A new list on each call, separate from the helper's own data. To replace the mesh
            // with an edited stream, call Clear first and then AddUIVertexTriangleStream, the
            // order the C++ effects use.
            std::vector<UIVertex> s;
            vh.GetUIVertexStream(s);
            return s;
        })
        .Method("FillMesh", [](const VertexHelper& vh, std::shared_ptr<render::Mesh> m) { return m && vh.FillMesh(*m); });

    b.Class<RectTransformUtility>("Engine.UI.RectTransformUtility")
        .StaticFunction("ScreenPointToLocalPointInRectangle", [](const engine::RectNode* r, Vector2 p, std::optional<render::Camera*> cam) {
            // Scripts get two results: whether the point could be converted, and the local point.
            // With a null rect the conversion is not called, the first result is false and the
            // point keeps its initial value, so scripts must test the first before using the
            // second.
            Vector2 local;
            const bool ok = r && RectTransformUtility::ScreenPointToLocalPointInRectangle(*r, p, cam.value_or(nullptr), local);
            return std::make_tuple(ok, local);
        })
        .StaticFunction("RectangleContainsScreenPoint", [](const engine::RectNode* r, Vector2 p, std::optional<render::Camera*> cam) {
            // A null rect contains no point: the test stops before the pointer is used and gives
            // false. A camera left out is passed as null, as in the function above.
            return r && RectTransformUtility::RectangleContainsScreenPoint(*r, p, cam.value_or(nullptr));
        })
        .StaticFunction("WorldToScreenPoint", [](std::optional<render::Camera*> cam, Vector3 w) {
            // Here too a missing camera and an explicit null come to the same thing.
            return RectTransformUtility::WorldToScreenPoint(cam.value_or(nullptr), w);
        });
    // Only the two questions are bound here. The registry's listener functions are reached through
    // Engine.UI.Canvas instead.
    b.Class<CanvasUpdateRegistry>("Engine.UI.CanvasUpdateRegistry")
        .StaticFunction("IsRebuildingLayout", &CanvasUpdateRegistry::IsRebuildingLayout)
        .StaticFunction("IsRebuildingGraphics", &CanvasUpdateRegistry::IsRebuildingGraphics);
}

// Binds atlases and their manager. The manager deals in pointers to const, so its answers are cast
// on the way to the script, and script callbacks are wrapped to fit the C++ signatures.
void BindAtlases(lua::Binder& b) {
    using content::SpriteAtlas;
    using content::SpriteAtlasManager;
    // tag and spriteCount are bound without setters. GetSprite passes a null result on as null,
    // and CanBindTo answers false for a null sprite without asking the atlas.
    b.Class<SpriteAtlas>("Engine.SpriteAtlas")
        .Base<content::Asset>()
        .Property("tag", &SpriteAtlas::tag)
        .Property("spriteCount", &SpriteAtlas::spriteCount)
        .Method("GetSprite", [](const SpriteAtlas& a, std::string name) { return Mutable(a.GetSprite(name)); })
        .Method("GetSprites", [](const SpriteAtlas& a) {
            // The list is built anew, in the atlas's order. A script may add to it or remove from
            // it without changing the atlas, but the sprites in it are the shared ones.
            std::vector<std::shared_ptr<content::Sprite>> out;
            for (const auto& s : a.sprites()) out.push_back(Mutable(s));
            return out;
        })
        .Method("CanBindTo", [](const SpriteAtlas& a, std::shared_ptr<content::Sprite> s) { return s && a.CanBindTo(*s); });

    using Atlas = std::shared_ptr<SpriteAtlas>;
    b.Class<SpriteAtlasManager>("Engine.SpriteAtlasManager")
        .StaticFunction("AddAtlasRequestedListener", [](std::function<void(std::string, std::function<void(Atlas)>)> listener) {
            // Refused at once, as with the canvas listener: an empty function could not answer any
            // request.
            if (!listener) throw lua::detail::ArgError(1, "a function expected");
            // The wrapper holds its own copy of the script's function, which therefore lives as
            // long as the wrapper does, even if the script drops its reference.
            return SpriteAtlasManager::AddAtlasRequestedListener([listener](const std::string& tag, SpriteAtlasManager::Provide provide) {
                // `provide` is captured by copy, so a script may keep this function and call it
                // with the atlas after its listener has returned, for example when a load is done.
                listener(tag, [provide](Atlas a) { provide(std::move(a)); });
            });
        })
        .Params({"listener"})
        .StaticFunction("RemoveAtlasRequestedListener", &SpriteAtlasManager::RemoveAtlasRequestedListener)
        .StaticFunction("Register", [](Atlas a) { SpriteAtlasManager::Register(a); })
        .StaticFunction("Find", [](std::string tag) { return std::const_pointer_cast<SpriteAtlas>(SpriteAtlasManager::Find(tag)); })
        .StaticFunction("RequestAtlas", [](std::string tag, std::function<void(Atlas)> done) {
            // The callback may be left out here: the request is still made, and the answer is then
            // ignored. The test sits inside the lambda because it is the answer that needs it, not
            // the request. `done` is captured by copy, so it is still there if the answer comes
            // after this call has returned.
            SpriteAtlasManager::RequestAtlas(tag, [done](std::shared_ptr<const SpriteAtlas> a) {
                if (done) done(std::const_pointer_cast<SpriteAtlas>(a));
            });
        })
        .Params({"tag", "callback"})
        .StaticFunction("RequestSprite", [](std::string tag, std::string name, std::function<void(std::shared_ptr<content::Sprite>)> done) {
            // Same pattern as RequestAtlas: the callback is optional and kept by copy. A null
            // sprite reaches the script's function as null, so the script has to check for it.
            SpriteAtlasManager::RequestSprite(tag, name, [done](std::shared_ptr<const content::Sprite> s) {
                if (done) done(Mutable(s));
            });
        })
        .Params({"tag", "name", "callback"});
}

}  // namespace

// The one entry point for all the bindings above. A new group needs its call here, and if its
// classes name a base from another group, it should come after that group.
void BindUi(lua::Binder& b) {
    BindCanvas(b);
    BindGraphics(b);
    BindMeshBuilding(b);
    BindAtlases(b);
}

// Nothing registers these bindings by itself when the program loads; the host has to call this
// function. It hands BindUi over under the name "ui", and the Binder to fill comes from
// lua::Bindings, not from the caller.
void RegisterUiBindings() { lua::Bindings::Register("ui", BindUi); }

}  // namespace ui
