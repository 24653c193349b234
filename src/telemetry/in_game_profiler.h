// Frame rate, game time and device facts for the scripts' debug displays, and the low-memory
// warning line in the crash report.
//
// One instance (the first created) answers the static queries and is kept across scene loads.
// Every frame while the app is in the foreground the engine's unscaled frame time is added to the
// game time and to the current frame-rate window (m_fpsCheckInterval, 1 s); the first frame after
// coming back from the background counts as 0, so the time away is never measured. `fps` is the
// rate of the last finished window (0 before the first one ends).
//
// Device facts on this desktop build come from the machine (processor, memory, battery through
// /proc and /sys) and the engine (screen); there is no graphics device headless, so the GPU reads
// "Null Device" / "Null" with no texture support (0). There is no managed heap: `monoMemory` is
// the C++ heap in use.
//
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

class InGameProfiler : public engine::Behaviour {
public:
    static constexpr const char* LOW_MEMORY_MESSAGE = "Low memory warning received.";

    struct Resolution {
        int width = 0, height = 0;
        friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    static InGameProfiler* instance() { return s_inst.Get(); }

    // Whole seconds of foreground time; 0 without an instance.
    static std::int64_t gameTime();
    static std::int64_t monoMemory();
    static float monoMemoryInMB();
    // Frames per second of the last finished window; 0 without an instance.
    static float fps();
    // fps rounded to the nearest integer, halves to the even neighbour (59.5 -> 60, 58.5 -> 58).
    static int roundFps();
    static std::string processorType();
    static int processorCount();
    static int processorFrequency();  // MHz
    static int systemMem();           // MB
    // Battery charge in percent, rounded as roundFps; -100 when the device reports no level.
    static int batteryLevel();
    static Resolution resolution();
    static std::string gpu();
    static std::string gpuType();
    static int maxTextureSize();
    // Bit 0 12x12, bit 1 10x10, bit 2 8x8, bit 3 6x6, bit 4 5x5, bit 5 4x4.
    static int astcSupport();
    // Ends the process at once with an access violation (a test tool for the crash reporter).
    [[noreturn]] static void Crash();

    // The rules behind the queries.
    static int RoundHalfToEven(float value);
    static int BatteryPercent(float level);  // level 0..1, or negative when unknown
    static int AstcSupportBits(const std::function<bool(int blockSize)>& supports);

    float fpsCheckInterval() const { return m_fpsCheckInterval; }
    void SetFpsCheckInterval(float seconds) { m_fpsCheckInterval = seconds; }
    double foregroundTime() const { return m_gameTime; }

    ~InGameProfiler() override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    void ReportLowMemory();
    void Unsubscribe();

    static inline engine::Ref<InGameProfiler> s_inst;
    float m_fpsCheckInterval = 1.0f;
    float m_fps = 0;
    float m_fpsCheckTimer = 0;
    int m_fpsFrameCount = 0;
    bool m_pause = false;
    bool m_frameFromBackground = false;
    double m_gameTime = 0;
    int m_lowMemoryToken = 0;
};
