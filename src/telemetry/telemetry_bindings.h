// The error monitor and the in-game debug figures as the Lua scripts see them.
// RegisterTelemetryBindings() adds a binder (named "telemetry") that every Lua environment made
// afterwards runs:
//
//   CSErrorMonitor   Instance; errorWindowOpened, luaTolerateExceptionCount (read and write),
//                    luaExceptionCount; Init, ResetDatas, ReportCount(text),
//                    OpenForceRestartWindow(descKey) (static); the key and prefix constants
//   InGameProfiler   instance; gameTime, monoMemory, monoMemoryInMB, fps, roundFps, processorType,
//                    processorCount, processorFrequency, systemMem, batteryLevel, resolution
//                    ({width, height}), gpu, gpuType, maxTextureSize, astcSupport (static, read
//                    only); fpsCheckInterval (read and write); Crash()
//
// (CSBIManager is bound with the boot's classes.) Main thread.
#pragma once

void RegisterTelemetryBindings();
