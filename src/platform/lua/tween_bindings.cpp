/*
 * Registers the engine's tween handles, sequences, easing and loop enums and tween factories with
 * a Binder so that Lua scripts can use them. BindTweens is the entry point: it declares the enums,
 * then the two handle classes, then a table of static functions that start tweens or act on them
 * as a group. Members common to both handle classes come from one template, applied to each class
 * builder in turn. Each binding is a thin lambda that fills in missing optional arguments, rejects
 * nil objects and forwards to the engine; no state is kept here.
 */
#include "platform/lua/tween_bindings.h"

#include <optional>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/tween.h"

namespace lua {

namespace {

using engine::Sequence;
using engine::Tween;
using engine::Tweens;

// Only 1 selects Yoyo. A missing type counts as 0, and 0 or any other number gives Restart, so
// SetLoops(3) restarts while SetLoops(3, 1) goes back and forth.
engine::LoopType LoopOf(std::optional<int> type) {
    return type.value_or(0) == 1 ? engine::LoopType::Yoyo : engine::LoopType::Restart;
}

// The members tweens and sequences share (T is Tween or Sequence; the setters return the handle).
template <class T>
void TweenMembers(ClassBuilder<T>& c) {
    // Setters return t by value, which lets a script chain calls such as
    // t:SetDelay(1):SetLoops(2). Kill without an argument acts as Kill(false).
    c.Method("IsActive", [](const T& t) { return t.IsActive(); })
        .Method("Kill", [](T& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); })
        .Params({"complete"})
        .Method("SetDelay", [](T& t, float seconds) { t.SetDelay(seconds); return t; })
        .Params({"seconds"})
        .Method("SetLoops", [](T& t, int loops, std::optional<int> type) { t.SetLoops(loops, LoopOf(type)); return t; })
        .Params({"loops", "loopType"})
        .Method("SetUpdate", [](T& t, bool unscaled) { t.SetUpdate(unscaled); return t; })
        .Params({"unscaledTime"})
        .Method("SetEase", [](T& t, engine::Ease ease) { t.SetEase(ease); return t; })
        .Params({"ease"})
        .Method("SetEase", [](T& t, std::function<float(float, float)> ease) {
            // The explicit EaseFunction wrapper selects the engine's custom-curve overload instead
            // of the one taking an Ease value.
            t.SetEase(engine::EaseFunction(std::move(ease)));
            return t;
        })
        .Params({"ease"})
        .Method("SetLink", [](T& t, engine::SceneObject* o) {
            // The check must come before the dereference below. The position is 2 because the
            // handle the method is called on is argument 1.
            if (!o) throw detail::ArgError(2, "Engine.SceneObject expected, got nil");
            t.SetLink(*o);
            return t;
        })
        .Params({"sceneObject"})
        .Method("OnComplete", [](T& t, std::function<void()> callback) { t.OnComplete(std::move(callback)); return t; })
        .Params({"callback"})
        .Method("OnUpdate", [](T& t, std::function<void()> callback) { t.OnUpdate(std::move(callback)); return t; })
        .Params({"callback"})
        .Method("Duration", [](const T& t) { return t.Duration(); });
}

// Turns a pointer that may be null into a reference for the DO functions. The error always names
// argument 1, so it fits only functions that take the node first.
engine::Node& NodeArg(engine::Node* n) {
    if (!n) throw detail::ArgError(1, "Engine.Node expected, got nil");
    return *n;
}

}  // namespace

void BindTweens(Binder& b) {
    b.Enum<engine::LoopType>("Engine.LoopType").Value("Restart", engine::LoopType::Restart).Value("Yoyo", engine::LoopType::Yoyo);
    b.Enum<engine::Ease>("Engine.Ease")
        .Value("Linear", engine::Ease::Linear)
        .Value("InQuad", engine::Ease::InQuad)
        .Value("OutQuad", engine::Ease::OutQuad)
        .Value("InOutQuad", engine::Ease::InOutQuad)
        .Value("InCubic", engine::Ease::InCubic)
        .Value("OutCubic", engine::Ease::OutCubic)
        .Value("InOutCubic", engine::Ease::InOutCubic)
        .Value("OutBack", engine::Ease::OutBack);

    // A running tween as scripts hold it (it reads inactive once it ended or was killed).
    auto tween = b.Class<Tween>("Engine.Tween");
    tween.ValueType();
    // T is deduced from the builder, so the lambdas are instantiated for Tween here and for
    // Sequence further down.
    TweenMembers(tween);

    // Kept in a named variable because TweenMembers takes a non-const reference, which cannot bind
    // to a temporary.
    auto sequence = b.Class<Sequence>("Engine.Sequence");
    sequence.ValueType()
        .Method("Append", [](Sequence& s, const Tween& t) { return s.Append(t); })
        .Method("Append", [](Sequence& s, const Sequence& t) { return s.Append(t); })
        .Params({"tween"})
        .Method("AppendInterval", [](Sequence& s, float seconds) { return s.AppendInterval(seconds); })
        .Params({"seconds"})
        .Method("AppendCallback", [](Sequence& s, std::function<void()> fn) { return s.AppendCallback(std::move(fn)); })
        .Params({"callback"})
        .Method("Join", [](Sequence& s, const Tween& t) { return s.Join(t); })
        .Method("Join", [](Sequence& s, const Sequence& t) { return s.Join(t); })
        .Params({"tween"})
        .Method("Insert", [](Sequence& s, float at, const Tween& t) { return s.Insert(at, t); })
        .Method("Insert", [](Sequence& s, float at, const Sequence& t) { return s.Insert(at, t); })
        .Params({"atPosition", "tween"})
        .Method("InsertCallback", [](Sequence& s, float at, std::function<void()> fn) { return s.InsertCallback(at, std::move(fn)); })
        .Params({"atPosition", "callback"});
    TweenMembers(sequence);

    // An empty type that gives Engine.Tweens its own C++ class to bind; only static functions are
    // attached, so none of them needs an instance.
    struct TweensTag {};
    b.Class<TweensTag>("Engine.Tweens")
        .StaticFunction("Sequence", [] { return Tweens::MakeSequence(); })
        .StaticFunction("To", [](std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
            // Both callbacks are by-value parameters, so moving them hands them on without another
            // copy.
            return Tweens::To(std::move(getter), std::move(setter), end, duration);
        })
        .Params({"getter", "setter", "endValue", "duration"})
        .StaticFunction("DOScale", [](engine::Node* n, float end, float d) { return Tweens::DOScale(NodeArg(n), end, d); })
        .Params({"node", "endValue", "duration"})
        .StaticFunction("DOLocalMove", [](engine::Node* n, engine::Vector3 end, float d) { return Tweens::DOLocalMove(NodeArg(n), end, d); })
        .Params({"node", "endValue", "duration"})
        .StaticFunction("DOLocalRotate", [](engine::Node* n, engine::Vector3 end, float d) { return Tweens::DOLocalRotate(NodeArg(n), end, d); })
        .Params({"node", "endValue", "duration"})
        .StaticFunction("KillAll", [](std::optional<bool> complete) { return Tweens::KillAll(complete.value_or(false)); })
        .Params({"complete"})
        .StaticFunction("ActiveCount", &Tweens::ActiveCount);
}

}  // namespace lua
