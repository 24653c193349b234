// The effects layer as scripts see it. RegisterFxBindings() adds the binder "fx" to every Lua
// environment made afterwards (after the render bindings, whose classes it builds on):
//
//   Engine.ParticleSystem (Play, Pause, Stop([withChildren [, Engine.ParticleSystemStopBehavior]]),
//     Clear, Simulate(t [, withChildren [, restart]]), Emit(n), IsAlive, GetParticles() -> list of
//     Engine.Particle, AddBurst(time, count [, cycles [, interval]]), ClearBursts, SetStopCallback(fn);
//     main-module values as properties: duration, loop, startLifetime, startSpeed, startSize
//     (constants; SetStartLifetime/SetStartSpeed/SetStartSize(min, max) for random ones), startColor,
//     gravityModifier, maxParticles, simulationSpace, stopAction, playOnAwake, emissionEnabled,
//     emissionRate, shapeType, shapeRadius, shapeAngle, shapeScale, trailsEnabled,
//     useAutoRandomSeed, randomSeed; read-only particleCount, isPlaying, isPaused, isStopped,
//     isEmitting, time), Engine.Particle, Engine.ParticleSystemRenderer (renderMode,
//     trailMaterial, BakeMesh(mesh, camera [, useTransform]), BakeTrailsMesh(...)) and their
//     enumerations
//   Engine.Physics2D (OverlapPoint(point | x, y [, layerMask]), OverlapPointAll, Raycast(origin,
//     direction [, distance [, layerMask]]) -> Engine.RaycastHit2D, GetRayIntersection(ray [, distance
//     [, layerMask]])), Engine.Collider2D, Engine.BoxCollider2D, Engine.CircleCollider2D,
//     Engine.PolygonCollider2D, Engine.Ray, Engine.RaycastHit2D; Engine.Physics.Raycast(ray
//     [, maxDistance [, layerMask]]) -> hit?, Engine.RaycastHit, Engine.BoxCollider
//   Engine.AudioClip (Create(name, length)), Engine.AudioSource (clip, volume, pitch, loop, mute,
//     playOnAwake, time, isPlaying, Play, Stop, Pause, UnPause, DOFade(end, duration) -> Engine.Tween),
//     Engine.AudioListener (volume, pause)
//   Engine.CullingGroup (CullingGroup(); targetCamera, enabled, SetBoundingSpheres(list),
//     SetBoundingSphereCount, SetBoundingDistances(list), SetDistanceReferencePoint(point | node),
//     IsVisible, GetDistance, onStateChanged(fn(event)), Dispose), Engine.BoundingSphere,
//     Engine.CullingGroupEvent
//   Engine.Animator (Play, CrossFade, CrossFadeInFixedTime, Set/Get Trigger, Bool, Float, Integer,
//     ResetTrigger, GetCurrentAnimatorStateInfo, GetNextAnimatorStateInfo, IsInTransition, HasState,
//     speed, cullingMode, SetEventCallback(fn(functionName, stringParameter, floatParameter,
//     intParameter)); static StringToHash), Engine.AnimatorStateInfo, Engine.AnimatorCullingMode
//   Varn.SkeletonAnimation, Varn.SkeletonGraphic (valid, timeScale, Initialize([overwrite]), and
//     their animation state's SetAnimation(track, name, loop), AddAnimation(track, name, loop, delay),
//     GetCurrent(track), ClearTrack, ClearTracks, SetCompleteCallback(fn(entry)),
//     SetEventCallback(fn(entry, eventName))), Varn.TrackEntry
//   Engine.PostProcessVolume (isGlobal, weight, priority), Engine.PostProcessLayer
//
// Components are found and added with Engine.X.Get(go) / Add(go). Lua callbacks whose environment
// has closed are not called. Main thread only.
#pragma once

namespace lua {
class Binder;
}

namespace fx {

void RegisterFxBindings();
void BindFx(lua::Binder& binder);

}  // namespace fx
