/*
 * Turns errors from the engine's log into BI events and, after too many Lua exceptions, into a
 * request for a restart window. Init subscribes ErrorLogCollect to the log; it filters and counts
 * each message, then Report builds the text and hands it to CSBIManager. The counts and the window
 * flag last until ResetDatas, so both limits apply per run. CustomLogHandler sits earlier in the
 * path and can raise a warning to an error before the previous handler gets it. The window loader
 * must be set before the first request, because a request without one still uses up the flag.
 */
#include "telemetry/cs_error_monitor.h"

#include <atomic>
#include <utility>

#include "boot/project_config.h"
#include "platform/engine/application.h"
#include "platform/engine/scene_object.h"
#include "storage/player_prefs.h"
#include "telemetry/cs_bi_manager.h"

namespace {

// Created on first use, so a loader can be stored before any monitor exists.
CSErrorMonitor::RestartWindowLoader& WindowLoader() {
    static CSErrorMonitor::RestartWindowLoader loader;
    return loader;
}

// -1 unset, 0 release, 1 test.
std::atomic<int> g_testModeOverride{-1};

// substr clamps to the text's length, so a shorter text compares unequal. An empty prefix matches
// every text.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// ---------------------------------------------------------------------------- CSErrorMonitor

void CSErrorMonitor::SetRestartWindowLoader(RestartWindowLoader loader) { WindowLoader() = std::move(loader); }

void CSErrorMonitor::Init() {
    m_ignorePrefixes.insert(IGNORED_404_PREFIX);
    if (m_listenerToken != 0) return;
    // The listener checks this reference on each message, so it does not call into a monitor that
    // is gone.
    engine::Ref<CSErrorMonitor> self(this);
    m_listenerToken = engine::Log::AddMessageListener(
        [self](const std::string& message, const std::string& stackTrace, engine::LogType type) {
            if (CSErrorMonitor* monitor = self.Get()) monitor->ErrorLogCollect(message, stackTrace, type);
        });
}

void CSErrorMonitor::SingletonOnDestroy() {
    if (m_listenerToken != 0) engine::Log::RemoveMessageListener(m_listenerToken);
    m_listenerToken = 0;
}

// The subscription and the ignored prefixes survive a reset.
void CSErrorMonitor::ResetDatas() {
    m_cacheLogStrMap.clear();
    m_luaExceptionCount = 0;
    errorWindowOpened = false;
}

int CSErrorMonitor::ReportCount(const std::string& text) const {
    auto it = m_cacheLogStrMap.find(text);
    return it == m_cacheLogStrMap.end() ? 0 : it->second;
}

void CSErrorMonitor::ErrorLogCollect(const std::string& message, const std::string& stackTrace, engine::LogType type) {
    if (type == engine::LogType::Warning || type == engine::LogType::Log) return;
    if (m_collecting) return;  // logged by a report under way
    for (const std::string& prefix : m_ignorePrefixes)
        if (StartsWith(message, prefix)) return;

    m_collecting = true;
    try {
        const bool lua = StartsWith(message, LUA_EXCEPTION_PREFIX);
        if (lua) ++m_luaExceptionCount;
        // Tested for every collected message, not just Lua ones; errorWindowOpened stops repeats.
        // If one Lua text arrives 40 times, the 31st asks for the window although its reports
        // ended at the 11th.
        if (m_luaExceptionCount > luaTolerateExceptionCount) OpenForceRestartWindow(FORCE_RESTART_DESC_KEY);
        int& count = m_cacheLogStrMap[message];
        if (count < MAX_REPORTS_PER_TEXT) {
            // Counted before the report, so one that throws still uses up one of the 11.
            ++count;
            Report(message, stackTrace, lua);
        }
    } catch (const std::exception& e) {
        // Logged as a warning, which the monitor does not collect.
        engine::Log::Warning(std::string("[CSErrorMonitor] report failed: ") + e.what());
    }
    // Also reached after a caught exception; left set, it would silence the monitor for good.
    m_collecting = false;
}

void CSErrorMonitor::Report(const std::string& message, const std::string& stackTrace, bool lua) {
    // The buffer is shared between reports; m_collecting keeps a nested one from overwriting it
    // while it is being sent.
    m_logContentStr.clear();
    if (lua) {
        m_logContentStr += "[Lua]";
        m_logContentStr += message;
    } else {
        m_logContentStr += message;
        m_logContentStr += '\n';
        m_logContentStr += stackTrace;
    }
    CSBIManager* bi = CSBIManager::Instance();
    if (!bi) return;
    if (m_luaExceptionCount > luaTolerateExceptionCount) bi->SendBIInfoImmediately("cserror", "", "", m_logContentStr);
    else bi->SendBIInfo("cserror", "", "", m_logContentStr);
}

void CSErrorMonitor::OpenForceRestartWindow(const std::string& descKey) {
    CSErrorMonitor* monitor = Instance();
    if (!monitor || monitor->errorWindowOpened) return;
    // Set before the loader runs, so a request made during loading returns early.
    monitor->errorWindowOpened = true;
    Vantio::PlayerPrefsT::SetInt(SilentLoginErrorKey, 1);
    const RestartWindowLoader& loader = WindowLoader();
    if (!loader) {
        engine::Log::Info("[CSErrorMonitor] forced restart asked for (" + descKey + "), no restart window installed");
        return;
    }
    engine::Ref<CSErrorMonitor> self(monitor);
    loader(monitor->sceneObject(), descKey, [self] {
        if (!self) return;
        if (CSBIManager* bi = CSBIManager::Instance()) bi->SendBIInfo("project", "-1", "bd_e_m", "too many lua exceptions");
    });
}

// -------------------------------------------------------------------------- CustomLogHandler

std::shared_ptr<CustomLogHandler> CustomLogHandler::Init() {
    std::shared_ptr<engine::ILogHandler> current = engine::Log::Handler();
    if (auto installed = std::dynamic_pointer_cast<CustomLogHandler>(current)) return installed;
    std::shared_ptr<CustomLogHandler> handler(new CustomLogHandler(current));
    engine::Log::SetHandler(handler);
    // Weak, so the quitting listener does not keep the handler alive.
    std::weak_ptr<CustomLogHandler> weak = handler;
    handler->m_quitToken = engine::Application::AddQuittingListener([weak] {
        if (auto h = weak.lock()) h->RestoreDefaultHandler();
    });
    return handler;
}

void CustomLogHandler::RestoreDefaultHandler() {
    // A handler installed later in front of this one is left in place.
    if (engine::Log::Handler().get() == this) engine::Log::SetHandler(m_defaultLogHandler);
    if (m_quitToken != 0) engine::Application::RemoveQuittingListener(m_quitToken);
    m_quitToken = 0;
}

void CustomLogHandler::SetTestModeForTests(std::optional<bool> testMode) {
    g_testModeOverride = testMode ? (*testMode ? 1 : 0) : -1;
}

void CustomLogHandler::LogFormat(engine::LogType type, const engine::Object* context, std::string_view message) {
    const int override = g_testModeOverride.load();
    // A negative override defers to the build; 0 turns the promotion off even in a test build.
    const bool testMode = override < 0 ? ProjectConfig::IS_TEST_MODE : override == 1;
    if (testMode && type == engine::LogType::Warning && message.find(TWEEN_CALLBACK_WARNING) != std::string_view::npos)
        type = engine::LogType::Error;
    m_defaultLogHandler->LogFormat(type, context, message);
}

void CustomLogHandler::LogException(const std::exception_ptr& exception, const engine::Object* context) {
    m_defaultLogHandler->LogException(exception, context);
}
