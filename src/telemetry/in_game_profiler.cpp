/*
 * Counts frames and unscaled time while the app is in the foreground, and reports them next to
 * facts about the machine. Awake picks the instance, Start subscribes it to low-memory notices,
 * Update feeds the counters, and OnApplicationPause gates Update. The time and frame-rate queries
 * read that instance through s_inst; the device queries use /proc, /sys, sysconf or the engine and
 * need no instance. The low-memory callback captures this, so both OnDestroy and the destructor
 * unsubscribe.
 */
#include "telemetry/in_game_profiler.h"

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/engine/application.h"
#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "profiling/engine_counters.h"
#include "sdk/firebase_manager.h"

namespace {

// The first "<key> : value" line of /proc/cpuinfo.
std::string CpuInfo(const std::string& key) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Keys are padded before the colon ("model name\t: X"), so the padding must go before the
        // exact comparison.
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        if (name != key) continue;
        // An empty value looks the same to the caller as a missing key, so processorType moves on
        // to its next key either way.
        std::size_t start = colon + 1;
        while (start < line.size() && line[start] == ' ') ++start;
        return line.substr(start);
    }
    return {};
}

// Reads the leading integer and ignores what follows it, such as the newline; a missing or
// non-numeric file gives the fallback.
int ReadIntFile(const char* path, int fallback) {
    std::ifstream in(path);
    long long value = 0;
    return (in >> value) ? static_cast<int>(value) : fallback;
}

}  // namespace

InGameProfiler::~InGameProfiler() { Unsubscribe(); }

void InGameProfiler::Awake() {
    // A later instance leaves the first in charge. Once the owner's OnDestroy has cleared s_inst,
    // the next Awake can take over.
    if (s_inst.Get()) return;
    s_inst = this;
    engine::SceneManager::DontDestroyOnLoad(&sceneObject());
}

void InGameProfiler::Start() {
    // Token 0 means not subscribed; the check keeps a second Start from registering again and
    // losing the first token.
    if (m_lowMemoryToken == 0) m_lowMemoryToken = engine::Application::AddLowMemoryListener([this] { ReportLowMemory(); });
}

void InGameProfiler::OnDestroy() {
    // A duplicate being destroyed must not clear the reference to the real owner.
    if (s_inst.Get() == this) s_inst.Reset();
    Unsubscribe();
}

void InGameProfiler::Unsubscribe() {
    if (m_lowMemoryToken == 0) return;
    engine::Application::RemoveLowMemoryListener(m_lowMemoryToken);
    m_lowMemoryToken = 0;
}

void InGameProfiler::ReportLowMemory() {
    Vantio::FirebaseManager::Instance().CrashlyticsLog(LOW_MEMORY_MESSAGE);
    engine::Log::Warning(LOW_MEMORY_MESSAGE);
}

void InGameProfiler::Update() {
    if (m_pause) return;
    // The first frame after a resume adds no time, but is still counted as a frame.
    float dt = m_frameFromBackground ? 0.0f : engine::Time::unscaledDeltaTime();
    if (dt < 0) dt = 0;
    m_frameFromBackground = false;
    m_fpsCheckTimer += dt;
    m_gameTime += dt;
    ++m_fpsFrameCount;
    // A window closes on the first frame that reaches the interval, so it usually runs slightly
    // over. Dividing by the measured time corrects for that: 61 frames in 1.02 s give about 59.8.
    if (m_fpsCheckTimer >= m_fpsCheckInterval) {
        // With an interval of 0 the timer can still be 0 here; the old rate is then kept instead
        // of dividing by zero.
        if (m_fpsCheckTimer > 0) m_fps = static_cast<float>(m_fpsFrameCount) / m_fpsCheckTimer;
        m_fpsCheckTimer = 0;
        m_fpsFrameCount = 0;
    }
}

void InGameProfiler::OnApplicationPause(bool paused) {
    if (paused) {
        m_pause = true;
    } else if (m_pause) {
        // Needs an earlier pause, so a stray resume does not discard the next frame's time.
        m_pause = false;
        m_frameFromBackground = true;
    }
}

std::int64_t InGameProfiler::gameTime() {
    const InGameProfiler* p = instance();
    return p ? static_cast<std::int64_t>(p->m_gameTime) : 0;
}

std::int64_t InGameProfiler::monoMemory() { return Harbel::Profiling::EngineCounters::Current().TotalAllocatedMemory(); }

float InGameProfiler::monoMemoryInMB() { return static_cast<float>(monoMemory()) / 1048576.0f; }

float InGameProfiler::fps() {
    const InGameProfiler* p = instance();
    return p ? p->m_fps : 0.0f;
}

// Halves go to even because nearbyint follows the current floating-point rounding mode, whose
// default is that; changing the mode changes this result.
int InGameProfiler::RoundHalfToEven(float value) { return static_cast<int>(std::nearbyint(value)); }

int InGameProfiler::roundFps() { return RoundHalfToEven(fps()); }

std::string InGameProfiler::processorType() {
    // Worked out on the first call and cached. The keys are tried in order because kernels for
    // different processor families name this line differently.
    static const std::string type = [] {
        std::string name = CpuInfo("model name");
        if (name.empty()) name = CpuInfo("Hardware");
        if (name.empty()) name = CpuInfo("Processor");
        return engine::CleanDeviceText(name);
    }();
    return type;
}

int InGameProfiler::processorCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

int InGameProfiler::processorFrequency() {
    static const int mhz = [] {
        const int khz = ReadIntFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", 0);
        // cpufreq reports kHz: 3600000 becomes 3600. Without that file, atoi keeps the whole part
        // of "cpu MHz", or gives 0 when the line is absent.
        if (khz > 0) return khz / 1000;
        return std::atoi(CpuInfo("cpu MHz").c_str());
    }();
    return mhz;
}

int InGameProfiler::systemMem() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 0;
    // Widened before multiplying, so a 32-bit long cannot overflow: 4194304 pages of 4096 bytes
    // give 16384.
    return static_cast<int>(static_cast<long long>(pages) * size / (1024 * 1024));
}

int InGameProfiler::BatteryPercent(float level) {
    if (level < 0) return -100;
    return RoundHalfToEven(level * 100.0f);
}

int InGameProfiler::batteryLevel() {
    const int capacity = ReadIntFile("/sys/class/power_supply/BAT0/capacity", -1);
    // A capacity of 87 passes as 0.87 and comes back as 87; a missing battery file passes -1 and
    // ends as -100.
    return BatteryPercent(capacity < 0 ? -1.0f : static_cast<float>(capacity) / 100.0f);
}

InGameProfiler::Resolution InGameProfiler::resolution() { return {engine::Device::screenWidth(), engine::Device::screenHeight()}; }

std::string InGameProfiler::gpu() { return "Null Device"; }

std::string InGameProfiler::gpuType() { return "Null"; }

int InGameProfiler::maxTextureSize() { return 0; }

int InGameProfiler::AstcSupportBits(const std::function<bool(int blockSize)>& supports) {
    static constexpr int BLOCKS[] = {12, 10, 8, 6, 5, 4};
    int bits = 0;
    // The position in BLOCKS is the bit number, so reordering the table changes the result.
    // Support for 12 and 4 alone gives 1 + 32 = 33.
    for (int i = 0; i < 6; ++i)
        if (supports(BLOCKS[i])) bits |= 1 << i;
    return bits;
}

int InGameProfiler::astcSupport() {
    return AstcSupportBits([](int) { return false; });  // no graphics device headless
}

void InGameProfiler::Crash() {
    // An access violation, as a crash reporter sees one: the default action of SIGSEGV.
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    // raise can return if the signal is blocked; abort then still keeps the [[noreturn]] promise.
    std::abort();
}
