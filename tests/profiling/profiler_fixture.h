// A profiler on a fresh engine, with the profiling clocks, the engine counters, the device facts
// and the persistent data folder under the test's control.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/paths.h"
#include "platform/engine/scene_object.h"
#include "profiling/engine_counters.h"
#include "profiling/harbel_profiler.h"
#include "profiling/trace/profiling_clock.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"
#include "util/singleton_registry.h"

namespace testsupport {

// Counters whose values the test sets. Offers the counters of this build plus the two managed-heap
// ones, so every built-in memory watch has a source.
class FakeCounters : public Harbel::Profiling::EngineCounters {
public:
    using Key = std::pair<std::uint16_t, std::string>;
    // Shared by the fake and the recorders it hands out, so a value set after a recorder was
    // created is still seen by that recorder.
    struct State {
        std::map<Key, std::int64_t> values;
        std::int64_t reserved = 0, allocated = 0, texture = 0;
    };

    // Tests that need another set of counters change the list before they call MakeProfiler(), as
    // a profiler reads it when it starts.
    FakeCounters() {
        using namespace Harbel::Profiling;
        Offer(CounterCategory::Internal, "Main Thread");
        for (const char* name : {"System Used Memory", "Total Reserved Memory", "Total Used Memory", "GC Reserved Memory", "GC Used Memory"})
            Offer(CounterCategory::Memory, name);
        Offer(CounterCategory::Render, "Render Textures Bytes");
        Offer(CounterCategory::Render, "Used Buffers Bytes");
    }
    // Does not look for duplicates, so a test can offer the same counter twice. Each counter is
    // described as Int64 bytes, "Main Thread" included; that description turns up in the
    // registry's warning text.
    void Offer(std::uint16_t category, const std::string& name) {
        offered.push_back({category, name, Harbel::Profiling::CounterDataType::Int64, Harbel::Profiling::CounterUnit::Bytes, 0});
    }
    // Stores the value under category and name without checking that the counter is offered;
    // without an offer no recorder exists to read it.
    void Set(std::uint16_t category, const std::string& name, std::int64_t value) { state->values[{category, name}] = value; }

    void GetAvailable(std::vector<Harbel::Profiling::CounterDescription>& out) override {
        out.insert(out.end(), offered.begin(), offered.end());
    }
    // Each call creates a new, stopped recorder on the shared state. A counter that is not offered
    // gives nullptr, which the caller has to expect.
    std::unique_ptr<Harbel::Profiling::CounterRecorder> CreateRecorder(std::uint16_t category, std::string_view name) override {
        for (const auto& d : offered)
            if (d.category == category && d.name == name) return std::make_unique<Recorder>(state, Key{category, std::string(name)});
        return nullptr;
    }
    std::int64_t TotalReservedMemory() override { return state->reserved; }
    std::int64_t TotalAllocatedMemory() override { return state->allocated; }
    std::int64_t CurrentTextureMemory() override { return state->texture; }

    // Public so that a test can empty it and run a profiler without any counters.
    std::vector<Harbel::Profiling::CounterDescription> offered;
    // Recorders hold their own reference, so the values stay alive as long as one of them does.
    std::shared_ptr<State> state = std::make_shared<State>();

private:
    // Keeps no value of its own: each reading looks the key up in the shared state.
    class Recorder : public Harbel::Profiling::CounterRecorder {
    public:
        Recorder(std::shared_ptr<State> s, Key k) : m_state(std::move(s)), m_key(std::move(k)) {}
        void Start() override { m_running = true; }
        void Stop() override { m_running = false; }
        bool valid() const override { return true; }
        bool running() const override { return m_running; }
        // -2 marks a recorder that is not running. The registry tests expect -1 for a stopped
        // counter, so this number must not reach the registry's callers.
        std::int64_t LastValue() const override { return m_running ? Value() : -2; }
        std::int64_t CurrentValue() const override { return m_running ? Value() : -2; }

    private:
        // A counter that was never set reads as 0. find() is used because operator[] would insert
        // an entry and cannot be called on a const map.
        std::int64_t Value() const {
            const auto it = m_state->values.find(m_key);
            return it == m_state->values.end() ? 0 : it->second;
        }
        std::shared_ptr<State> m_state;
        Key m_key;
        bool m_running = false;
    };
};

// A reporter that keeps what it was asked to send.
class RecordingBI : public Harbel::Profiling::HarbelProfilerBI {
public:
    // immediately tells which of the two send methods was used; the other members are the
    // arguments in call order.
    struct Sent {
        bool immediately;
        std::string event, action, scene, json;
    };
    // Neither override calls the base class, so a report ends in the list, in the order it was
    // sent.
    void Send(const std::string& e, const std::string& a, const std::string& s, const std::string& j) override {
        sent.push_back({false, e, a, s, j});
    }
    void SendImmediately(const std::string& e, const std::string& a, const std::string& s, const std::string& j) override {
        sent.push_back({true, e, a, s, j});
    }
    std::vector<Sent> sent;
};

// SetUp does not create the profiler: a test first prepares the session file, the counters or the
// device facts, and then calls MakeProfiler().
class ProfilerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Paths::SetPersistentDataPath(dir.path());
        engine::Device::SetSystemLanguage(engine::SystemLanguage::English);
        engine::Device::SetDeviceModel("Test Phone 7");
        engine::Device::SetOperatingSystem("TestOS 14");
        Harbel::Profiling::EngineCounters::SetForTests(counters);
    }
    // The base TearDown runs while the fakes are still in place. After that the process-wide
    // overrides are removed, so that the next test does not inherit them.
    void TearDown() override {
        EngineTest::TearDown();
        Harbel::Profiling::EngineCounters::SetForTests(nullptr);
        engine::Device::ResetForTests();
        engine::Paths::ResetForTests();
        SingletonRegistry::ResetAllForTests();
    }

    // Needs a living engine. The caller gets a plain pointer to the component and must not delete
    // it; with init set to false, Init is left to the test.
    Harbel::Profiling::HarbelProfiler* MakeProfiler(bool init = true) {
        auto* p = engine::SceneObject::Create("profiler")->AddComponent<Harbel::Profiling::HarbelProfiler>();
        if (init) p->Init();
        return p;
    }
    // One frame of dt seconds: the engine's clock and the profiling clocks move together.
    void Frame(float dt) {
        // The profiling clock moves first, so code that runs inside the frame already reads the
        // time at the frame's end.
        clock.Advance(dt);
        engine_->RunFrame(dt);
    }
    void FramesOf(std::initializer_list<float> dts) {
        for (float dt : dts) Frame(dt);
    }
    std::string SessionFile() const { return ReadFile(dir.path() / "profiling.session"); }

    TempDir dir;
    // Advancing this clock directly, without Frame(), lets time pass while no frame runs; the
    // launch step tests measure that way.
    Harbel::ManualProfilingClockForTests clock;
    // The fixture keeps its own reference, so tests can change values while the profiler is using
    // the same object.
    std::shared_ptr<FakeCounters> counters = std::make_shared<FakeCounters>();
};

}  // namespace testsupport
