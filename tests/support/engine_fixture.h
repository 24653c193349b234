// A fresh engine per test with a manual clock, plus a log capture.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace testsupport {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs n frames of dt seconds each.
    void Frames(int n = 1, float dt = 1.0f / 60.0f);
    // Runs frames until `pred` holds, for at most `seconds` of real time: steps that wait on the
    // network take real time, not frames. Between frames it waits up to `waitMs` for web activity.
    bool FramesUntil(const std::function<bool()>& pred, double seconds, int waitMs = 2);
    // Captured log lines of a type (or all), in order.
    std::vector<std::string> Logged(engine::LogType type) const;
    bool LoggedContains(engine::LogType type, const std::string& fragment) const;

    std::unique_ptr<engine::Engine> engine_;
    std::vector<std::pair<engine::LogType, std::string>> log_;
};

}  // namespace testsupport
