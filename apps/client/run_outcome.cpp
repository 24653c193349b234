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
    if (!m_stoppedAt.empty()) return;  // reported already; a start of the scripts clears it
    m_stoppedAt = step;
    std::printf("boot stopped at %s: %s\n", step.c_str(), m_firstError.empty() ? "no error was logged" : m_firstError.c_str());
    std::fflush(stdout);
}

// A start of the scripts (the boot's or a restart's) stops at a start step or at a failed hot
// update; the error window is up then. Once the scripts run again the stop is over.
void RunOutcome::Watch(const ApplicationManager* app, const PreInitView* view, bool scriptsRunning) {
    if (scriptsRunning) {
        m_scriptsRan = true;
        m_stoppedAt.clear();
        return;
    }
    if (!app || !m_stoppedAt.empty()) return;
    const InitializeManager* init = app->m_initializeManager.Get();
    if (init && !init->stoppedStep().empty()) {
        Stopped(init->stoppedStep());
        return;
    }
    // The window opens from the failed download while the restart still finishes.
    const bool windowOpen = view && view->IsNetworkErrorWindowOpen();
    if ((app->bHotfixError && !app->restarting()) || (windowOpen && app->restarting())) Stopped("hotfix");
}

void RunOutcome::FinishWatch(const ApplicationManager* app) {
    if (!app || m_scriptsRan || !m_stoppedAt.empty()) return;  // the scripts ran, or the stop was told
    std::string step = "the loading screen";
    const auto views = engine::FindObjectsOfType<PreInitView>(true);
    if (!views.empty()) step += std::string(" (") + ToString(views.front()->state()) + ")";
    Stopped(step);
}

int RunOutcome::Status(bool contentRun, bool exited, int signal, bool timedOut) const {
    if (signal != 0) return kExitSignal + signal;
    if (contentRun && (!m_scriptsRan || !m_stoppedAt.empty())) return kExitBootStopped;
    if (m_luaExceptions > 0) return kExitLuaErrors;
    if (exited) return kExitOk;
    return timedOut ? kExitTimeout : kExitFrameLimit;
}
