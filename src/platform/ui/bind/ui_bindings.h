// The UI core as scripts see it. RegisterUiBindings() adds the binder "ui" to every Lua
// environment made afterwards (after the render bindings, whose classes it builds on). What
// scripts get:
//
//   Engine.UI.RenderMode, Engine.UI.Canvas (renderMode, sortingOrder, sortingLayerID,
//     overrideSorting, worldCamera, planeDistance, scaleFactor, referencePixelsPerUnit,
//     pixelPerfect, additionalShaderChannels, isRootCanvas, rootCanvas, pixelRect;
//     Canvas.ForceUpdateCanvases(), Canvas.Of(node), Canvas.AddWillRenderCanvasesListener(fn) -> token,
//     Canvas.RemoveWillRenderCanvasesListener(token)), Engine.UI.AdditionalCanvasShaderChannels,
//   Engine.UI.CanvasScaler (+ ScaleMode, ScreenMatchMode, Unit enumerations: CanvasScalerScaleMode,
//     CanvasScalerScreenMatchMode, CanvasScalerUnit),
//   Engine.UI.Graphic (color, raycastTarget, raycastPadding, material, materialForRendering,
//     mainTexture, canvas, depth, rectTransform; SetAllDirty, SetVerticesDirty, SetMaterialDirty,
//     SetLayoutDirty, SetNativeSize, Raycast(point [, camera]), CrossFadeColor, CrossFadeAlpha),
//   Engine.UI.MaskableGraphic (maskable, isCulled), Engine.UI.Image (sprite, overrideSprite, type,
//     preserveAspect, fillCenter, fillMethod, fillOrigin, fillAmount, fillClockwise,
//     pixelsPerUnitMultiplier, alphaHitTestMinimumThreshold, pixelsPerUnit, hasBorder,
//     SetSpriteFromAtlas(tag, name), preferred sizes), Engine.UI.ImageType, Engine.UI.FillMethod,
//     Engine.UI.OriginHorizontal/OriginVertical/Origin90/Origin180/Origin360,
//   Engine.UI.RawImage (texture, uvRect), Engine.UI.Mask (showMaskGraphic, graphic),
//     Engine.UI.RectMask2D (padding, canvasRect), Engine.UI.Shadow and Engine.UI.Outline
//     (effectColor, effectDistance, useGraphicAlpha),
//   Engine.UI.UIVertex, Engine.UI.VertexHelper (counts, AddVert, AddTriangle, PopulateUIVertex,
//     SetUIVertex, GetUIVertexStream, FillMesh, Clear),
//   Engine.UI.RectTransformUtility (ScreenPointToLocalPointInRectangle -> ok, point;
//     RectangleContainsScreenPoint; WorldToScreenPoint), Engine.UI.CanvasUpdateRegistry
//     (IsRebuildingLayout, IsRebuildingGraphics),
//   Engine.SpriteAtlas (tag, spriteCount, GetSprite, GetSprites), Engine.SpriteAtlasManager
//     (atlasRequested listeners: AddAtlasRequestedListener(function(tag, provide)) -> token,
//     RemoveAtlasRequestedListener, Register, Find, RequestAtlas, RequestSprite).
// Components are found and added with Get(go) / Add(go). Main thread only.
#pragma once

namespace lua {
class Binder;
}

namespace ui {

void RegisterUiBindings();
void BindUi(lua::Binder& binder);

}  // namespace ui
