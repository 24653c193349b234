// InitializeManager: the last, asynchronous start-up steps — game data configuration, Lua code,
// the Lua environment — run as one task after Initialize() returns. Main thread only.
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/task.h"

class InitializeManager : public engine::Behaviour {
public:
    // Starts the steps and returns at once.
    void Initialize();
    bool running() const { return m_task.IsRunning(); }
    // The step at which the last start stopped ("loaddata", "loadlua"; "" when it did not) and
    // the error it logged. A stopped start opens the loading screen's network error window.
    const std::string& stoppedStep() const { return m_stoppedStep; }
    const std::string& stoppedError() const { return m_stoppedError; }

private:
    engine::Task<void> Steps();
    void Stop(const char* step, std::string error, bool logged = false);
    std::string m_stoppedStep, m_stoppedError;
    engine::TaskHandle m_task;
};
