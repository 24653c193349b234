// The presentation helpers as scripts see them. RegisterPresentationBindings() adds the binder
// "presentation" to every Lua environment made afterwards (after the effects bindings, whose
// hit records it returns): RaycastWithHit (Raycast, RaycastWithLengthAndLayerMask, Raycast2D,
// Raycast2DWithLengthAndLayerMask), AudioSourceFader (StartFade(source, duration, target,
// callback), IsFading(source)), BezierConfig, EBezierPosType, EBezierEaseType, BezierMove2D
// (MoveTo(config, time, callback), running), CustomEaseFunction.CubicBezier(x1, y1, x2, y2,
// resolution) -> function(time, duration), VarnAnimationPlayer (dataList), VarnAnimationPlayerData,
// VarnAnimPlayFunc, Rotate, SceneCamera (current, IsInViewport(node)), DestroyGameObject (obj,
// DestroyObject), BoomEffectController (ppLayer, boomVolume, totalDur, elapsedTime,
// EnableBoom(startPos, dur), DisableBoom), CullGroupController (Radius, Offset, Init, UpdatePos,
// PublicOnDestroy) and MultipleCullGroupController (Radius, Offset, AddBoundingSphere(x, y, z),
// Apply(fn(index, visible)), Clear, PublicOnDestroy), found and added with X.Get(go) / X.Add(go).
// Main thread only.
#pragma once

namespace lua {
class Binder;
}

void RegisterPresentationBindings();
void BindPresentation(lua::Binder& binder);
