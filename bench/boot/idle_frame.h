// Idle-frame cost of the booted demo, in process: the boot scene on a manual-clock engine, run
// until the scripts run and the game screen is entered, then frames of Engine::RunFrame(dt) timed
// against the same calls on an engine with no scene content; and the heap allocations of the
// idle frames (operator new on every thread and on the main thread, and the Lua allocator).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace bootbench {

struct FrameTiming {
    double minUs = 0;     // best trial's mean frame time
    double medianUs = 0;  // median of the trials' mean frame times
};

struct IdleFrameReport {
    bool ok = false;
    std::string error;
    int bootFrames = 0;        // frames until the scripts ran
    int enterFrames = 0;       // frames until the game screen was entered
    FrameTiming demo, empty;
    int framesPerTrial = 0, trials = 0;
    // Allocations over `countedFrames` steady idle frames.
    int countedFrames = 0;
    std::uint64_t allocationsAllThreads = 0;
    std::uint64_t allocationsMainThread = 0;
    int framesThatAllocated = 0;       // main thread
    std::uint64_t maxInOneFrame = 0;   // main thread
    std::uint64_t medianInOneFrame = 0;  // main thread: what a typical frame allocates
    std::uint64_t luaAllocations = 0;  // the Lua allocator's new or grown blocks
};

// The empty engine first (it needs no content), then the demo. `catalog` is the idle content's
// packaged catalog; `dataDir` an empty persistent-data folder. Every server channel points at a
// closed loopback port.
IdleFrameReport MeasureIdleFrames(const std::filesystem::path& catalog, const std::filesystem::path& dataDir,
                                  int framesPerTrial, int trials, int countedFrames);

}  // namespace bootbench
