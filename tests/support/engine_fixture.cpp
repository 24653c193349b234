/*
 * Gives each test a new engine and records its log lines in log_, where Logged and LoggedContains
 * search them. Time in the engine moves only when Frames or FramesUntil runs a frame. Log, main
 * thread, web request and execution order state is global, so it is reset around the engine's
 * life.
 */
#include "support/engine_fixture.h"

#include <chrono>
#include <thread>

#include "platform/engine/component.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/task.h"
#include "platform/engine/tween.h"
#include "platform/engine/web_request.h"

namespace testsupport {

void EngineTest::SetUp() {
    engine::Log::ResetForTests();
    engine::MainThread::ResetForTests();
    // Installed before the engine is made, so lines logged while it is constructed are captured
    // too.
    engine::Log::SetSink([this](engine::LogType type, std::string_view line) { log_.emplace_back(type, std::string(line)); });
    engine_ = std::make_unique<engine::Engine>();
}

void EngineTest::TearDown() {
    // The engine goes first, while the sink and the global state it may use are still in place.
    engine_.reset();
    engine::WebRequests::ResetForTests();
    engine::ExecutionOrder::ResetForTests();
    engine::Log::ResetForTests();
    engine::MainThread::ResetForTests();
}

void EngineTest::Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) engine_->RunFrame(dt);
}

// The predicate is tested only after a frame, so one that already holds still costs a frame, and a
// time limit of 0 returns false without running any.
bool EngineTest::FramesUntil(const std::function<bool()>& pred, double seconds, int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        Frames(1);
        if (pred()) return true;
        engine::WebRequests::WaitForActivity(waitMs);
        std::this_thread::yield();
    }
    return false;
}

std::vector<std::string> EngineTest::Logged(engine::LogType type) const {
    std::vector<std::string> out;
    for (const auto& [t, line] : log_)
        if (t == type) out.push_back(line);
    return out;
}

bool EngineTest::LoggedContains(engine::LogType type, const std::string& fragment) const {
    for (const auto& [t, line] : log_)
        if (t == type && line.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace testsupport
