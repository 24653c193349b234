// InitializeManager: the last, asynchronous start-up steps — game data configuration, Lua code,
// the Lua environment — run as one task after Initialize() returns. Main thread only.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/task.h"

class InitializeManager : public engine::Behaviour {
public:
    // Starts the steps and returns at once.
    void Initialize();
    bool running() const { return m_task.IsRunning(); }

private:
    engine::Task<void> Steps();
    engine::TaskHandle m_task;
};
