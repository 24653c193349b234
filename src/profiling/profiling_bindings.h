// The profiler as the Lua scripts see it. RegisterProfilingBindings() adds a binder (named
// "profiling") that every Lua environment made afterwards runs:
//
//   Harbel.Profiling.HarbelProfiler (also HarbelProfiler)  Instance; inited, session, uuid,
//       startupTime, isHighPerformanceMode, isHighPerformancePlusMode, gameEntered; Init, Stop,
//       SetUserId(userid, newUser), GetDeviceInfo(key), CreateTimeStamp(name, tag),
//       AddLaunchTimeStamp(name), EndLaunchTimeStamp(stamp), EnterGame,
//       WatchMemory(name, fn() -> bytes), UnwatchMemory, GetMemorySize, GetLoadedAssetbundleCount,
//       StartFrameTime, StopFrameTime, ResetFrameTime, GetFrameTime(name) -> ok + 7 figures,
//       GetFPS(name), StartSession(name), EndSession(name) -> ok + 12 figures,
//       GetHiccup(name) -> true + 6 figures, ClearHiccup, AddHiccupCallback(fn(frames, maxMs)),
//       RemoveHiccupCallback(fn)
//   Harbel.Profiling.TimeStamp (also TimeStamp)  End, Dispose, ToString; isValid, time, gameTime,
//       backgroundTime, isInBackground, name, tag
//
// Out values of the profiler's queries come back as extra results, in the order of their
// parameters. A memory watch or burst listener that raises a Lua error counts as 0 / is skipped
// with a warning; neither runs after its Lua state closed. Main thread.
#pragma once

void RegisterProfilingBindings();
