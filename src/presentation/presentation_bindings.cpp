/*
 * Describes the presentation classes to Lua. Static helpers are exposed as functions, plain
 * records as value types with fields, and components with Behaviour as their base plus
 * ComponentAccess for finding and adding them. Lambdas stand in where a C++ signature needs
 * adapting, for example for engine::Ref members and for callbacks that are moved on. The strings
 * are the names scripts use, so changing one breaks scripts although the C++ still compiles.
 */
#include "presentation/presentation_bindings.h"

#include <string>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/fx/audio.h"
#include "platform/lua/binding.h"
#include "platform/render/bind/shared_converters.h"
#include "platform/render/camera.h"
#include "presentation/audio_source_fader.h"
#include "presentation/bezier_move.h"
#include "presentation/boom_effect.h"
#include "presentation/cull_group_controller.h"
#include "presentation/raycast_with_hit.h"
#include "presentation/small_helpers.h"
#include "presentation/varn_animation_player.h"


void BindPresentation(lua::Binder& b) {
    // These functions return the hit record by value, so they can be bound directly without a
    // wrapper.
    b.Class<RaycastWithHit>("RaycastWithHit")
        .StaticFunction("Raycast", &RaycastWithHit::Raycast)
        .Params({"ray"})
        .StaticFunction("RaycastWithLengthAndLayerMask", &RaycastWithHit::RaycastWithLengthAndLayerMask)
        .Params({"ray", "maxDistance", "layerMask"})
        .StaticFunction("Raycast2D", &RaycastWithHit::Raycast2D)
        .Params({"origin", "direction"})
        .StaticFunction("Raycast2DWithLengthAndLayerMask", &RaycastWithHit::Raycast2DWithLengthAndLayerMask)
        .Params({"ray", "maxDistance", "layerMask"});

    // The callback is moved on to the fader, whose coroutine keeps it until the fade ends; an
    // empty one is allowed.
    b.Class<AudioSourceFader>("AudioSourceFader")
        .StaticFunction("StartFade", [](fx::AudioSource* source, float duration, float target, std::function<void()> callback) {
            AudioSourceFader::StartFade(source, duration, target, std::move(callback));
        })
        .Params({"audioSource", "duration", "targetVolume", "callback"})
        .StaticFunction("IsFading", [](fx::AudioSource* source) { return AudioSourceFader::IsFading(source); })
        .Params({"audioSource"});

    // The enums give scripts names for the posType and easeType fields of BezierConfig below.
    b.Enum<EBezierPosType>("EBezierPosType").Value("Local", EBezierPosType::Local).Value("World", EBezierPosType::World);
    b.Enum<EBezierEaseType>("EBezierEaseType")
        .Value("Linear", EBezierEaseType::Linear)
        .Value("Sin", EBezierEaseType::Sin)
        .Value("In", EBezierEaseType::In);
    // A fresh config starts with posType World and easeType Linear, so a script sets these two
    // only to differ. MoveTo copies the config, and changing it afterwards does not bend a move
    // that is already running.
    b.Class<BezierConfig>("BezierConfig")
        .ValueType()
        .Constructor<>()
        .Field("from", &BezierConfig::from)
        .Field("control1", &BezierConfig::control1)
        .Field("control2", &BezierConfig::control2)
        .Field("to", &BezierConfig::to)
        .Field("posType", &BezierConfig::posType)
        .Field("easeType", &BezierConfig::easeType);
    // The class builder is kept in a variable because ComponentAccess needs it again after the
    // chain; the other components below follow the same pattern.
    auto bezier = b.Class<BezierMove2D>("BezierMove2D");
    // The property running has a getter only, as the move itself decides when it ends.
    bezier.Base<engine::Behaviour>()
        .Method("MoveTo", [](BezierMove2D& m, const BezierConfig& c, float time, std::function<void()> cb) { m.MoveTo(c, time, std::move(cb)); })
        .Params({"config", "time", "arriveCallback"})
        .Property("running", &BezierMove2D::running);
    lua::ComponentAccess(bezier);
    // An ease for Engine.Tween:SetEase, as a function(time, duration).
    b.Class<CustomEaseFunction>("CustomEaseFunction")
        .StaticFunction("CubicBezier", [](float x1, float y1, float x2, float y2, float resolution) {
            // Each call samples a new table, so a script that uses the same curve often does
            // better to keep the returned function. The result is converted to a plain
            // std::function of time and duration.
            return std::function<float(float, float)>(CustomEaseFunction::CubicBezier(x1, y1, x2, y2, resolution));
        })
        .Params({"x1", "y1", "x2", "y2", "resolution"});

    // Set replaces what plays on the track, while Add queues the animation behind it.
    b.Enum<VarnAnimPlayFunc>("VarnAnimPlayFunc").Value("Set", VarnAnimPlayFunc::Set).Value("Add", VarnAnimPlayFunc::Add);
    // DELAY is exposed so that scripts can build pause entries: an entry whose animName equals it
    // plays nothing and waits for delayTime instead. In such an entry isLoop and playFunc are
    // ignored, and in an ordinary entry delayTime is.
    b.Class<VarnAnimationPlayerData>("VarnAnimationPlayerData")
        .ValueType()
        .Constructor<>()
        .StaticProperty("DELAY", [] { return std::string(VarnAnimationPlayerData::DELAY); })
        .Field("animName", &VarnAnimationPlayerData::animName)
        .Field("isLoop", &VarnAnimationPlayerData::isLoop)
        .Field("playFunc", &VarnAnimationPlayerData::playFunc)
        .Field("delayTime", &VarnAnimationPlayerData::delayTime);
    auto player = b.Class<VarnAnimationPlayer>("VarnAnimationPlayer");
    // The list is read when the component is enabled, so a script that changes it later sees the
    // effect at the next enabling.
    player.Base<engine::Behaviour>().Field("dataList", &VarnAnimationPlayer::dataList);
    lua::ComponentAccess(player);

    // No members of its own are bound, since the speed is a compile-time constant; scripts get
    // what Behaviour offers.
    auto rotate = b.Class<Rotate>("Rotate");
    rotate.Base<engine::Behaviour>();
    lua::ComponentAccess(rotate);
    // Being a property with a getter, current is evaluated at each read and follows a change of
    // camera. It can be null, in which case IsInViewport answers false.
    auto sceneCamera = b.Class<SceneCamera>("SceneCamera");
    sceneCamera.Base<engine::Behaviour>()
        .StaticProperty("current", &SceneCamera::current)
        .StaticFunction("IsInViewport", [](engine::Node* n) { return SceneCamera::IsInViewport(n); })
        .Params({"trans"});
    lua::ComponentAccess(sceneCamera);
    auto destroyer = b.Class<DestroyGameObject>("DestroyGameObject");
    // The member is an engine::Ref, so the getter and setter translate between it and the raw
    // pointer that scripts exchange; ppLayer and boomVolume below do the same.
    destroyer.Base<engine::Behaviour>()
        .Property("obj", [](const DestroyGameObject& d) { return d.obj.Get(); }, [](DestroyGameObject& d, engine::SceneObject* o) { d.obj = o; })
        .Method("DestroyObject", &DestroyGameObject::DestroyObject);
    lua::ComponentAccess(destroyer);

    // EnableBoom overwrites totalDur with its own dur, so a value written by a script beforehand
    // does not survive that call. Writing totalDur during a wave does change when it ends, because
    // each update compares against it.
    auto boom = b.Class<BoomEffectController>("BoomEffectController");
    boom.Base<engine::Behaviour>()
        .Field("totalDur", &BoomEffectController::totalDur)
        .Field("elapsedTime", &BoomEffectController::elapsedTime)
        .Property("ppLayer", [](const BoomEffectController& c) { return c.ppLayer.Get(); },
                  [](BoomEffectController& c, fx::PostProcessLayer* l) { c.ppLayer = l; })
        .Property("boomVolume", [](const BoomEffectController& c) { return c.boomVolume.Get(); },
                  [](BoomEffectController& c, fx::PostProcessVolume* v) { c.boomVolume = v; })
        .Method("EnableBoom", &BoomEffectController::EnableBoom)
        .Params({"startPos", "dur"})
        .Method("DisableBoom", &BoomEffectController::DisableBoom);
    lua::ComponentAccess(boom);

    // Set Radius and Offset before Init, which reads both when it makes the group. A later change
    // of Offset is picked up by UpdatePos, but a new Radius needs PublicOnDestroy followed by
    // Init.
    auto single = b.Class<CullGroupController>("CullGroupController");
    single.Base<engine::Behaviour>()
        .Field("Radius", &CullGroupController::Radius)
        .Field("Offset", &CullGroupController::Offset)
        .Method("Init", &CullGroupController::Init)
        .Method("UpdatePos", &CullGroupController::UpdatePos)
        .Method("PublicOnDestroy", &CullGroupController::PublicOnDestroy);
    lua::ComponentAccess(single);
    // Radius and Offset are read by each AddBoundingSphere, so one controller can hold spheres of
    // different sizes. Add the spheres first and then call Apply, which hands over the whole list
    // and returns false without a main camera, so a script can react and try again.
    auto multiple = b.Class<MultipleCullGroupController>("MultipleCullGroupController");
    multiple.Base<engine::Behaviour>()
        .Field("Radius", &MultipleCullGroupController::Radius)
        .Field("Offset", &MultipleCullGroupController::Offset)
        .Method("AddBoundingSphere", &MultipleCullGroupController::AddBoundingSphere)
        .Params({"x", "y", "z"})
        // callback(index, visible)
        .Method("Apply", [](MultipleCullGroupController& m, std::function<void(int, bool)> callback) { return m.Apply(std::move(callback)); })
        .Params({"callback"})
        .Method("Clear", &MultipleCullGroupController::Clear)
        .Method("PublicOnDestroy", &MultipleCullGroupController::PublicOnDestroy);
    lua::ComponentAccess(multiple);
}

// Only the function is handed over here; the classes are described when it is called with a
// binder.
void RegisterPresentationBindings() { lua::Bindings::Register("presentation", BindPresentation); }
