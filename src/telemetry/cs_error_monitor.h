// Partial: what exists - the subscription to the engine's log, counting "LuaException:" messages,
// the "cserror" reports with their flood limit, the restart-window request with its flag, the
// "SilentLoginError" mark and its BI event, ResetDatas, and CustomLogHandler. What is left - the
// window itself: loading "Assets/Prefabs/Window/ForceRestartWindowWithCanvas.prefab" and its
// ForceRestartWindow component are installed by the boot through SetRestartWindowLoader until the
// window exists in this library's reach.
//
// CSErrorMonitor: watches every error, assertion and exception that reaches the engine's log,
// reports each as the BI event ("cserror", "", "", text) through CSBIManager, counts the Lua
// exceptions, and once the scripts have failed more than 30 times since the last reset asks for
// the forced-restart window. A component of the boot scene (SingletonInSceneDontDestroy); the
// boot calls Init once and every restart of the game code calls ResetDatas.
//
// Per message (main thread, the engine's log-message event):
//   1. warnings and plain messages are ignored; so is a text starting with an ignored prefix
//      ("HTTP/1.1 404 Not Found");
//   2. a text starting with "LuaException:" counts as a Lua exception; beyond 30 of them the
//      restart window is asked for (once per run of the game code) and every further report is
//      sent at once (SendBIInfoImmediately instead of SendBIInfo);
//   3. flood limit: each distinct text is reported at most 11 times per run of the game code
//      (counting above happens first, so repeated Lua exceptions still count);
//   4. the report: "[Lua]" + text for a Lua exception, otherwise text + "\n" + stack trace.
// Messages logged while a report is being made (by the BI logger itself, say) are not collected
// again, so a failing report cannot feed itself.
//
// The monitor never stops the game. Main thread only.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/engine/log.h"
#include "util/singleton.h"

namespace engine {
class SceneObject;
}

class CSErrorMonitor : public SingletonInSceneDontDestroy<CSErrorMonitor> {
public:
    static constexpr const char* LUA_EXCEPTION_PREFIX = "LuaException:";
    static constexpr const char* IGNORED_404_PREFIX = "HTTP/1.1 404 Not Found";
    static constexpr const char* FORCE_RESTART_DESC_KEY = "force_restart_desc";
    static constexpr const char* FORCE_RESTART_WINDOW_ADDRESS = "Assets/Prefabs/Window/ForceRestartWindowWithCanvas.prefab";
    static constexpr const char* SilentLoginErrorKey = "SilentLoginError";
    static constexpr int MAX_REPORTS_PER_TEXT = 11;

    // Scripts may read and set these.
    bool errorWindowOpened = false;
    int luaTolerateExceptionCount = 30;

    // Adds the ignored prefix and subscribes to the log (once; later calls do nothing more).
    void Init();
    // Per-message counts cleared, luaExceptionCount = 0, errorWindowOpened = false.
    void ResetDatas();

    // Asks for the forced-restart window (scripts call it too): nothing without a monitor or when
    // it was asked for already in this run; otherwise marks it, stores 1 under "SilentLoginError"
    // at once and hands the request to the window loader. When the loader reports the window
    // loaded, the BI event ("project", "-1", "bd_e_m", "too many lua exceptions") is sent.
    static void OpenForceRestartWindow(const std::string& descKey);

    // Loads the window below `parent` (the monitor's object) with the description `descKey` and
    // calls `loaded` once it is shown. Installed by the boot; without one the request is logged.
    using RestartWindowLoader =
        std::function<void(engine::SceneObject& parent, const std::string& descKey, std::function<void()> loaded)>;
    static void SetRestartWindowLoader(RestartWindowLoader loader);

    int luaExceptionCount() const { return m_luaExceptionCount; }
    bool subscribed() const { return m_listenerToken != 0; }
    // How often a text has been reported in this run.
    int ReportCount(const std::string& text) const;
    void AddIgnoredPrefix(std::string prefix) { m_ignorePrefixes.insert(std::move(prefix)); }

    // The log-message event's handler (public for the handler chain's tests).
    void ErrorLogCollect(const std::string& message, const std::string& stackTrace, engine::LogType type);

protected:
    void SingletonOnDestroy() override;

private:
    void Report(const std::string& message, const std::string& stackTrace, bool lua);

    std::unordered_map<std::string, int> m_cacheLogStrMap;
    std::string m_logContentStr;
    std::set<std::string, std::less<>> m_ignorePrefixes;
    int m_luaExceptionCount = 0;
    int m_listenerToken = 0;
    bool m_collecting = false;
};

// Sits in front of the engine's log handler from load time on. In test builds it passes the
// tweening package's "An error inside a tween callback was silently taken care of" warning on
// as an error, so the monitor reports it; everything else goes on unchanged.
class CustomLogHandler : public engine::ILogHandler {
public:
    static constexpr const char* TWEEN_CALLBACK_WARNING = "An error inside a tween callback was silently taken care of";

    // Installs the handler once (the client calls it at load). Returns the installed handler.
    static std::shared_ptr<CustomLogHandler> Init();
    // Puts the remembered handler back when this one is still installed.
    void RestoreDefaultHandler();

    void LogFormat(engine::LogType type, const engine::Object* context, std::string_view message) override;
    void LogException(const std::exception_ptr& exception, const engine::Object* context) override;

    // Test-only: the promotion follows this instead of the build's test switch.
    static void SetTestModeForTests(std::optional<bool> testMode);

private:
    explicit CustomLogHandler(std::shared_ptr<engine::ILogHandler> previous) : m_defaultLogHandler(std::move(previous)) {}
    std::shared_ptr<engine::ILogHandler> m_defaultLogHandler;
    int m_quitToken = 0;
};
