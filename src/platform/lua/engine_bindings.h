// The engine's classes as scripts see them, bound into every environment (EnvOptions::
// engineBindings):
//
//   Engine.Object (instanceId, typeName; Engine.Object.Destroy(o), DestroyImmediate(o))
//   Engine.SceneObject (Create(name [, parent node]); name, activeSelf, activeInHierarchy, layer,
//                       tag, node; SetActive(b))
//   Engine.Component (sceneObject, node, name), Engine.Behaviour (enabled, isActiveAndEnabled)
//   Engine.Node, Engine.RectNode (hierarchy and placement), value types Engine.Vector2,
//   Engine.Vector3, Engine.Quaternion, Engine.Color, Engine.Rect
//   Engine.Time (deltaTime, unscaledDeltaTime, time, unscaledTime, realtimeSinceStartup,
//                frameCount, timeScale), Engine.Application (targetFrameRate, isPaused,
//                isFocused, Quit())
//   Engine.Debug.Log / LogWarning / LogError (text of any value), and print (to the engine log)
//   IsNull(v): true for nil and for host objects that were destroyed
//   tweens and sequences (tween_bindings.h)
//
// Engine objects are weak handles: using one after it was destroyed raises a Lua error.
#pragma once

#include "platform/lua/binding.h"

namespace lua {

void BindEngine(Binder& binder);

}  // namespace lua
