// Frame time as the engine measured it for the current frame. Main thread.
#pragma once

#include <cstdint>

namespace engine {

class Time {
public:
    static float deltaTime();          // scaled by timeScale
    static float unscaledDeltaTime();
    static float timeScale();
    static void SetTimeScale(float scale);  // negative values are clamped to 0
    static double time();              // scaled time since the engine started
    static double unscaledTime();
    static double realtimeSinceStartup();  // the engine's clock (manual in tests)
    static std::int64_t frameCount();
};

}  // namespace engine
