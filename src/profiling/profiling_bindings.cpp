/*
 * Binds the profiler and its time stamps to Lua: registration stores one binder function, which
 * adds both classes and their short aliases to the environment it is run for. Script calls go
 * straight to the profiler or through small lambdas that turn out parameters into several results.
 * In the other direction, script functions are wrapped as native callbacks that catch Lua errors,
 * so an error in a script becomes a logged warning and does not unwind into the profiler's own
 * loops.
 */
#include "profiling/profiling_bindings.h"

#include <tuple>

#include "platform/engine/log.h"
#include "platform/lua/binding.h"
#include "platform/lua/lua_exception.h"
#include "profiling/harbel_profiler.h"
#include "util/callback.h"

namespace Harbel::Profiling {
namespace {

using P = HarbelProfiler;

// The burst listener for a Lua function; its identity is the function, so removing it with the
// same function finds it.
P::HiccupCallback HiccupListener(const lua::Function& fn) {
    // The key combines the function's identity with its environment's serial, so two wrappers
    // built from one function compare equal although their lambdas are separate objects. The
    // lambda captures the function by value and so keeps its own handle after the binding call has
    // returned.
    return P::HiccupCallback::WithKey(CallbackKey::Of(fn.Identity(), fn.EnvSerial()), [fn](int frames, int maxMs) {
        try {
            fn.Call(frames, maxMs);
        } catch (const lua::LuaException& e) {
            // Only Lua errors stop here; any other exception type passes on to the code that
            // invoked the listener.
            engine::Log::Warning(std::string("[HarbelProfiler]hiccup callback failed: ") + e.what());
        }
    });
}

// Adapts a script function to the sampler the memory profiler calls each frame. The name is
// captured only for the warning text.
MemoryProfiler::MemoryFunc MemoryWatch(std::string name, const lua::Function& fn) {
    return [name = std::move(name), fn]() -> std::int64_t {
        try {
            return fn.Call<std::int64_t>();
        } catch (const lua::LuaException& e) {
            engine::Log::Warning("[HarbelProfiler]memory watch " + name + " failed: " + e.what());
            // MemoryProfiler ignores samples of 0 or less, so a failing watch keeps its last
            // figure: after a sample of 500, an error leaves current at 500 and counts as no
            // growth.
            return 0;
        }
    };
}

// The profiler's own handle of a launch step the script holds (none for any other stamp).
std::shared_ptr<TimeStamp> LaunchStepOf(P& p, const TimeStamp& stamp) {
    // The binding receives a plain reference, but ending a step needs the shared handle, so the
    // steps are searched for the one at the same address. Matching by address keeps two steps with
    // equal names apart.
    const LaunchTimeProfiler& launch = p.launchTimeProfiler();
    for (int i = 0; i < launch.launchStepCount(); ++i)
        if (std::shared_ptr<TimeStamp> step = launch.GetLaunchStepAt(i); step.get() == &stamp) return step;
    // A stamp made with CreateTimeStamp ends up here; LaunchTimeProfiler::EndLaunchTimeStamp
    // answers a null handle with -1.
    return nullptr;
}

// ToString is bound twice, as a method scripts call by name and through the binder's own ToString
// hook; both give the same text.
void BindTimeStamp(lua::Binder& b) {
    b.Class<TimeStamp>("Harbel.Profiling.TimeStamp")
        .Method("End", &TimeStamp::End)
        .Method("Dispose", &TimeStamp::Dispose)
        .Method("ToString", &TimeStamp::ToString)
        .Property("isValid", &TimeStamp::isValid)
        .Property("time", &TimeStamp::time)
        .Property("gameTime", &TimeStamp::gameTime)
        .Property("backgroundTime", &TimeStamp::backgroundTime)
        .Property("isInBackground", &TimeStamp::isInBackground)
        .Property("name", [](const TimeStamp& t) { return t.name(); })
        .Property("tag", [](const TimeStamp& t) { return t.tag(); })
        .ToString([](const TimeStamp& t) { return t.ToString(); });
}

// Each Params list belongs to the Method just before it and must keep that method's argument
// order. Methods with out parameters return a tuple instead, whose first element is the profiler's
// own result.
void BindProfiler(lua::Binder& b) {
    b.Class<P>("Harbel.Profiling.HarbelProfiler")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return P::Instance(); })
        .Property("inited", &P::inited)
        .Property("session", &P::session)
        .Property("uuid", [](const P& p) { return p.uuid(); })
        .Property("startupTime", &P::startupTime)
        .Property("isHighPerformanceMode", &P::isHighPerformanceMode)
        .Property("isHighPerformancePlusMode", &P::isHighPerformancePlusMode)
        .Property("gameEntered", &P::gameEntered)
        .Method("Init", &P::Init)
        .Method("Stop", &P::Stop)
        .Method("SetUserId", &P::SetUserId).Params({"userid", "newUser"})
        .Method("GetDeviceInfo", [](const P& p, std::string_view key) { return p.GetDeviceInfo(key); }).Params({"key"})
        .Method("CreateTimeStamp", [](P& p, std::string name, std::string tag) { return p.CreateTimeStamp(std::move(name), std::move(tag)); })
        .Params({"name", "tag"})
        .Method("AddLaunchTimeStamp", [](P& p, std::string name) { return p.AddLaunchTimeStamp(std::move(name)); }).Params({"name"})
        .Method("EndLaunchTimeStamp", [](P& p, TimeStamp& stamp) { return p.EndLaunchTimeStamp(LaunchStepOf(p, stamp)); })
        .Params({"stamp"})
        .Method("EnterGame", &P::EnterGame)
        .Method("WatchMemory", [](P& p, std::string name, const lua::Function& fn) {
            // The number is the argument's position as the script passes it, with the profiler
            // object as 1 and the name as 2. Checking here reports a nil at the registering call,
            // not later when the watch is sampled.
            if (fn.IsNil()) throw lua::detail::ArgError(3, "function expected, got nil");
            // The name is copied into the wrapper, since it also serves as the watch's key in this
            // same call.
            return p.WatchMemory(name, MemoryWatch(name, fn));
        })
        .Params({"name", "func"})
        .Method("UnwatchMemory", [](P& p, std::string_view name) { return p.UnwatchMemory(name); }).Params({"name"})
        .Method("GetMemorySize", [](const P& p, std::string_view name) { return p.GetMemorySize(name); }).Params({"name"})
        .Method("GetLoadedAssetbundleCount", &P::GetLoadedAssetbundleCount)
        .Method("StartFrameTime", [](P& p, std::string_view name, int frameMs, int mainMs) { return p.StartFrameTime(name, frameMs, mainMs); })
        .Params({"name", "frameTimeHiccupMS", "mainThreadHiccupMS"})
        .Method("StopFrameTime", [](P& p, std::string_view name) { return p.StopFrameTime(name); }).Params({"name"})
        .Method("ResetFrameTime", [](P& p, std::string_view name) { return p.ResetFrameTime(name); }).Params({"name"})
        .Method("GetFrameTime", [](const P& p, std::string_view name) {
            FrameTimeProfiler::Stats s;
            // The figures start from the defaults of Stats, so the tuple is well defined even when
            // ok is false.
            const bool ok = p.GetFrameTime(name, s);
            // Scripts read these results by position, so reordering them or inserting one in the
            // middle shifts what existing scripts receive; a new figure belongs at the end.
            return std::tuple(ok, s.frames, s.avgFrameTimeMilliSecond, s.avgMainThreadMilliSecond, s.maxFrameTimeMilliSecond,
                              s.maxMainThreadMilliSecond, s.hiccupFrames, s.mainThreadHiccupFrames);
        })
        .Params({"name"})
        .Method("GetFPS", [](const P& p, std::string_view name) { return p.GetFPS(name); }).Params({"name"})
        .Method("StartSession", [](P& p, std::string_view name) { return p.StartSession(name); }).Params({"name"})
        .Method("EndSession", [](P& p, std::string_view name) {
            SessionProfiler::SessionRecord r;
            // The record is filled through the pointer and then flattened into ok plus 12 numbers,
            // memory growth first and frame figures last.
            const bool ok = p.EndSession(name, &r);
            return std::tuple(ok, r.totalMemIncr, r.monoReservedIncr, r.monoUsedIncr, r.nativeReservedIncr, r.nativeUsedIncr,
                              r.luaIncr, r.textureIncr, r.assetbundleIncr, r.frames, r.frametime, r.maxframetime, r.hiccups);
        })
        .Params({"name"})
        .Method("GetHiccup", [](const P& p, std::string_view name) {
            HiccupProfiler::Stats s;
            // HiccupProfiler reports true for an unknown name as well, with zeros, so ok does not
            // tell a missing record from one that has counted no frames yet.
            const bool ok = p.GetHiccup(name, s);
            return std::tuple(ok, s.frames, s.totalTimeMilliSecond, s.GJank, s.GJankMilliTime, s.PJank, s.PJankMilliTime);
        })
        .Params({"name"})
        .Method("ClearHiccup", [](P& p, std::string_view name) { return p.ClearHiccup(name); }).Params({"name"})
        .Method("AddHiccupCallback", [](P& p, const lua::Function& fn) {
            if (fn.IsNil()) throw lua::detail::ArgError(2, "function expected, got nil");
            // The wrapper built here is a different object from the one RemoveHiccupCallback
            // builds; they match through the key set in HiccupListener.
            p.AddHiccupCallback(HiccupListener(fn));
        })
        .Params({"callback"})
        .Method("RemoveHiccupCallback", [](P& p, const lua::Function& fn) { return p.RemoveHiccupCallback(HiccupListener(fn)); })
        .Params({"callback"});
}

}  // namespace

}  // namespace Harbel::Profiling

void RegisterProfilingBindings() {
    // Nothing is bound at this point: the lambda runs later, with the binder of each environment
    // being set up.
    lua::Bindings::Register("profiling", [](lua::Binder& b) {
        Harbel::Profiling::BindTimeStamp(b);
        Harbel::Profiling::BindProfiler(b);
        b.Alias("HarbelProfiler", "Harbel.Profiling.HarbelProfiler").Alias("TimeStamp", "Harbel.Profiling.TimeStamp");
    });
}
