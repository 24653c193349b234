#include "run_outcome.h"

#include <cstdio>

#include "boot/pre_init_view.h"
#include "boot/startup/application_manager.h"
#include "boot/startup/initialize_manager.h"
#include "platform/engine/log.h"
#include "platform/engine/engine.h"

RunOutcome::RunOutcome() {
    m_listener = engine::Log::AddMessageListener([this](const std::string& message, const std::string&, engine::LogType type) {
        if (type != engine::LogType::Error && type != engine::LogType::Exception && type != engine::LogType::Assert) return;
        if (type == engine::LogType::Exception && message.rfind("LuaException", 0) == 0) ++m_luaExceptions;
        if (m_firstError.empty()) m_firstError = message.substr(0, message.find('\n'));
    });
}

RunOutcome::~RunOutcome() { engine::Log::RemoveMessageListener(m_listener); }

void RunOutcome::Stopped(const std::string& step) {
    if (!m_stoppedAt.empty()) return;
    m_stoppedAt = step;
    std::printf("boot stopped at %s: %s\n", step.c_str(), m_firstError.empty() ? "no error was logged" : m_firstError.c_str());
    std::fflush(stdout);
}

void RunOutcome::Watch(const ApplicationManager* app, bool scriptsRunning) {
    if (scriptsRunning) m_scriptsRan = true;
    if (!app || scriptsRunning || m_scriptsRan || !m_stoppedAt.empty()) return;
    if (const InitializeManager* init = app->m_initializeManager.Get(); init && !init->stoppedStep().empty()) {
        Stopped(init->stoppedStep());
        return;
    }
    if (app->bHotfixError && !app->restarting()) Stopped("hotfix");
}

void RunOutcome::FinishWatch(const ApplicationManager* app) {
    if (!app || m_scriptsRan || !m_stoppedAt.empty()) return;
    std::string step = "the loading screen";
    const auto views = engine::FindObjectsOfType<PreInitView>(true);
    if (!views.empty()) step += std::string(" (") + ToString(views.front()->state()) + ")";
    Stopped(step);
}

int RunOutcome::Status(bool contentRun, bool exited, int signal, bool timedOut) const {
    if (signal != 0) return kExitSignal + signal;
    if (contentRun && !m_scriptsRan) return kExitBootStopped;
    if (m_luaExceptions > 0) return kExitLuaErrors;
    if (exited) return kExitOk;
    return timedOut ? kExitTimeout : kExitFrameLimit;
}
