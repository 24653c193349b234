// Tweens as scripts see them (part of the engine bindings):
//
//   Engine.Tween (value type: IsActive, Kill([complete]), SetDelay, SetLoops(n [, Engine.LoopType]),
//                 SetUpdate(unscaled), SetEase(Engine.Ease | function(time, duration) -> progress),
//                 SetLink(sceneObject), OnComplete(fn), OnUpdate(fn), Duration()), Engine.LoopType,
//                 Engine.Ease
//   Engine.Sequence (value type: Append(tween | sequence), AppendInterval(s), AppendCallback(fn),
//                    Join(tween), Insert(at, tween), InsertCallback(at, fn), and the tween members)
//   Engine.Tweens (Sequence(), To(getter, setter, end, duration), DOScale(node, s, d),
//                  DOLocalMove(node, v, d), DOLocalRotate(node, euler, d), KillAll([complete]),
//                  ActiveCount())
//
// A Lua ease or callback whose environment has closed is inert: it is not called (an ease then
// gives 0, holding the start value).
#pragma once

#include "platform/lua/binding.h"

namespace lua {

void BindTweens(Binder& binder);

}  // namespace lua
