// Identity of the main thread and the one queue into it.
//
// The engine's main thread runs every framework component. Other threads (worker pool, network
// I/O, outside-service callbacks) hand work back through MainThread::Post; the frame loop runs the
// posted work at the start of the next frame, in the order posted.
#pragma once

#include <functional>

namespace engine {

class MainThread {
public:
    // The engine calls this from the thread that runs frames. Until then the first thread that calls
    // IsCurrent() is not assumed to be main: IsCurrent() returns true only after Adopt().
    static void Adopt();
    static bool IsCurrent();

    // Thread-safe. The work runs on the main thread inside a later RunFrame (or RunPosted).
    static void Post(std::function<void()> work);

    // Main thread: runs everything posted so far (work posted while running waits for the next call).
    // A work item that throws is logged and the rest still run. Returns how many ran.
    static int RunPosted();

    // Test-only: forgets the main thread and drops pending work.
    static void ResetForTests();
};

}  // namespace engine
