// Application-wide facts and events the engine offers to components. Main thread.
#pragma once

#include <functional>

namespace engine {

class Application {
public:
    // Asks the engine to stop after the current frame. Quitting calls OnApplicationQuit on every
    // behaviour, raises the quitting event, saves the preference store, then unloads everything.
    static void Quit();
    static bool isQuitting();

    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);  // <= 0: as fast as possible

    static bool isPaused();
    static bool isFocused();

    // Raised once when the application quits, before objects are destroyed.
    static int AddQuittingListener(std::function<void()> listener);
    static void RemoveQuittingListener(int token);

    // Raised on low memory, after the behaviours' OnLowMemory.
    static int AddLowMemoryListener(std::function<void()> listener);
    static void RemoveLowMemoryListener(int token);

    // Background loading priority, as the content layer reads it (0 low .. 3 high).
    static int backgroundLoadingPriority();
    static void SetBackgroundLoadingPriority(int priority);
};

}  // namespace engine
