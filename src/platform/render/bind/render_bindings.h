// The render layer as scripts see it. RegisterRenderBindings() adds the binder "render" to every
// Lua environment made afterwards (the boot scene calls it once, after the asset bindings, which
// bind Engine.Texture2D). What scripts get:
//
//   values: Engine.Vector4, Engine.Color32 (FromColor, ToColor, Lerp), Engine.Matrix4x4 (identity,
//     TRS, Translate, Rotate, Scale, Perspective, Ortho, inverse, transpose, determinant,
//     MultiplyPoint, MultiplyPoint3x4, MultiplyVector, Get/Set(row, column), *), Engine.Bounds
//   Engine.AnimationCurve (Linear, EaseInOut, Constant, AddKey, RemoveKey, Evaluate, length, pre/postWrapMode),
//   Engine.WrapMode,
//   Engine.GradientColorKey, Engine.GradientAlphaKey, Engine.Gradient (mode, SetKeys, Evaluate),
//   Engine.GradientMode, Engine.Mathf.SmoothDamp(current, target, velocity, smoothTime
//     [, maxSpeed [, deltaTime]]) -> value, velocity
//   Engine.Shader (Find, TryFind, name, renderQueue, passCount, PropertyToID, global properties and
//     keywords), Engine.Material (Material(shader), Material(material); shader, name, color,
//     mainTexture, mainTextureScale, mainTextureOffset, renderQueue, shaderKeywords, passCount;
//     Set/Get Float, Int, Color, Vector, Matrix, Texture, TextureScale, TextureOffset; HasProperty,
//     EnableKeyword, DisableKeyword, IsKeywordEnabled, CopyPropertiesFromMaterial; static
//     LoadTextures(material [, callback(ok)]) for material assets),
//   Engine.MaterialPropertyBlock (the same setters and getters, Has*, Clear, isEmpty); SetTexture(name, texture
//     [, Engine.FilterMode [, Engine.TextureWrapMode]]) chooses how a slot samples
//   Engine.RenderTexture (RenderTexture(w, h [, depth]) or nil; GetTemporary, ReleaseTemporary,
//     ReleaseUnusedTemporaries, active; width, height, depth, name, filterMode, isTemporary,
//     EncodeToPNG() -> bytes, ToTexture2D()), Engine.FilterMode, Engine.Graphics.Blit(source,
//     dest|nil [, material [, pass]])
//   Engine.Mesh, Engine.MeshFilter, Engine.Renderer, Engine.MeshRenderer, Engine.SpriteRenderer (sprite,
//   color, flipX, flipY; Engine.Sprite is the asset layer's), Engine.SortingLayer,
//   Engine.Camera (view, target, clear flags, depth, conversions, Render; Camera.main,
//     Camera.allCameras), Engine.CameraClearFlags. Components are found and added with
//     Engine.Camera.Get(go) / Add(go) (likewise MeshFilter, MeshRenderer, SpriteRenderer).
//
// Textures cross as Engine.Texture2D or Engine.RenderTexture; a getter of an empty slot gives nil.
// Main thread only.
#pragma once

namespace lua {
class Binder;
}

namespace render {

void RegisterRenderBindings();
void BindRender(lua::Binder& binder);

}  // namespace render
