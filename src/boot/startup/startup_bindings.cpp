/*
 * Describes the boot classes to Lua as names mapped to small lambdas or member pointers that
 * forward to the C++ objects. One registered binder does all of it, first the loading screen's
 * classes, then the project configuration, the application manager and the BI logger. Scripts
 * reach the two managers through their static Instance property, but the progress bar through a
 * value handle given out by GetEaseSlider. Calls act on the live objects, so a change made by C++
 * shows at the next read, apart from the project values bound as constants.
 */
#include "boot/startup/startup_bindings.h"

#include <optional>

#include "boot/debug_info.h"
#include "boot/loading_slider.h"
#include "boot/project_config.h"
#include "boot/startup/application_manager.h"
#include "boot/startup/install_time.h"
#include "platform/lua/binding.h"
#include "platform/lua/stack.h"
#include "telemetry/cs_bi_manager.h"

namespace startup {
namespace {

// The loading screen's progress bar as scripts hold it: the bar belongs to the loading screen,
// so the handle finds it again through the application manager on every use and says so when the
// screen is gone, instead of reaching freed memory.
struct LoadingSliderHandle {
    // Refers to the manager, not to the slider. Both links, handle to manager and manager to
    // slider, are checked again on every use.
    engine::Ref<ApplicationManager> app;

    // Resolves the handle to the slider the manager has at this moment. If the manager has
    // switched to another slider, an old handle reaches the new one. Don't keep the returned
    // reference beyond the call it was fetched for.
    LoadingSlider& Get() const {
        ApplicationManager* a = app.Get();
        LoadingSlider* slider = a ? a->GetEaseSlider() : nullptr;
        // Argument 1 is the handle itself, the object the script called the method on. The
        // exception leaves before the lambda touches a slider.
        if (!slider) throw lua::detail::ArgError(1, "the loading screen of this LoadingSlider is gone");
        return *slider;
    }
};

void BindLoadingScreen(lua::Binder& b) {
    using H = LoadingSliderHandle;
    // The handle is bound by value, so a script's copy keeps neither the loading screen nor the
    // manager alive. Every entry goes through Get, which means that even plain reads such as
    // GetValue or enabled can raise the error about a missing screen.
    b.Class<H>("LoadingSlider")
        .ValueType()
        .Method("GetValue", [](const H& h) { return h.Get().GetValue(); })
        .Method("SetValue", [](const H& h, float v) { h.Get().SetValue(v); }).Params({"value"})
        .Method("GetValueForDisplay", [](const H& h) { return h.Get().GetValueForDisplay(); })
        .Method("ResetValueAndDisplay", [](const H& h) { h.Get().ResetValueAndDisplay(); })
        .Method("SetValueAndDisplay", [](const H& h, float v) { h.Get().SetValueAndDisplay(v); }).Params({"value"})
        .Method("Pause", [](const H& h) { h.Get().Pause(); })
        .Method("Resume", [](const H& h) { h.Get().Resume(); })
        .Property("enabled", [](const H& h) { return h.Get().enabled(); });

    // The info and error properties have getters only; scripts change the texts through SetInfo
    // and SetErrorCode. Unlike the slider, this component is bound as an engine behaviour and not
    // through a handle of its own.
    b.Class<DebugInfo>("DebugInfo")
        .Base<engine::Behaviour>()
        .Method("SetInfo", [](DebugInfo& d, std::string info) { d.SetInfo(std::move(info)); }).Params({"infoStr"})
        .Method("SetErrorCode", [](DebugInfo& d, std::string code) { d.SetErrorCode(std::move(code)); }).Params({"code"})
        .Method("UpdateInfo", &DebugInfo::UpdateInfo)
        .Property("info", [](const DebugInfo& d) { return d.info(); })
        .Property("error", [](const DebugInfo& d) { return d.error(); });
}

}  // namespace

void RegisterStartupBindings() {
    // The lambda is stored under the key "startup" and runs when an environment applies its
    // binders, so it must not depend on anything local to this function. Registering again under
    // the same key replaces the earlier entry.
    lua::Bindings::Register("startup", [](lua::Binder& b) {
        BindLoadingScreen(b);
        // An empty local type that serves only as the identity of the script class. No object of
        // it is made, because all the entries are constants, static properties or static
        // functions.
        struct ProjectConfigTag {};
        // Constants are copied once, while the binder runs. Static properties call their lambda on
        // each access, so values that can change at run time belong there; bound as a constant, a
        // new CLIENT_CODE_VERSION would stay invisible to an environment that already exists.
        // IS_LOG_ENABLED has no setter and is read-only for scripts.
        b.Class<ProjectConfigTag>("ProjectConfig")
            .Constant("IS_TEST_MODE", ProjectConfig::IS_TEST_MODE)
            .Constant("PROJECT_ID", std::string(ProjectConfig::PROJECT_ID))
            .Constant("CLIENT_INPACK_VERSION", std::string(ProjectConfig::CLIENT_INPACK_VERSION))
            .Constant("FORCE_TEST_SERVER", std::string(ProjectConfig::FORCE_TEST_SERVER))
            .Constant("FORCE_TEST_SCHEMA", std::string(ProjectConfig::FORCE_TEST_SCHEMA))
            .Constant("GAME_TOKEN", std::string(ProjectConfig::GAME_TOKEN))
            .Constant("NET_CLIENT_HEADER_KEY", std::string(ProjectConfig::NET_CLIENT_HEADER_KEY))
            .StaticProperty("CLIENT_CODE_VERSION", [] { return ProjectConfig::CLIENT_CODE_VERSION(); },
                            [](const std::string& v) { ProjectConfig::SetCLIENT_CODE_VERSION(v); })
            .StaticProperty("REMOTE_HOTFIX_FOLDER", [] { return ProjectConfig::REMOTE_HOTFIX_FOLDER(); },
                            [](const std::string& v) { ProjectConfig::SetREMOTE_HOTFIX_FOLDER(v); })
            .StaticProperty("BUILD_NUMBER", [] { return ProjectConfig::BUILD_NUMBER; },
                            [](const std::string& v) { ProjectConfig::BUILD_NUMBER = v; })
            .StaticProperty("BUILD_TIME", [] { return ProjectConfig::BUILD_TIME; },
                            [](const std::string& v) { ProjectConfig::BUILD_TIME = v; })
            .StaticProperty("COMMIT_SHA", [] { return ProjectConfig::COMMIT_SHA; },
                            [](const std::string& v) { ProjectConfig::COMMIT_SHA = v; })
            .StaticProperty("CHANGE_USER_LAST_HOTFIX_FOLDER", [] { return ProjectConfig::CHANGE_USER_LAST_HOTFIX_FOLDER; },
                            [](const std::string& v) { ProjectConfig::CHANGE_USER_LAST_HOTFIX_FOLDER = v; })
            .StaticProperty("IS_LOG_ENABLED", [] { return ProjectConfig::IS_LOG_ENABLED(); })
            .StaticFunction("IsAbroadVersion", [] { return ProjectConfig::IsAbroadVersion(); })
            .StaticFunction("GenerateClientHeader", [](const std::string& v) { return ProjectConfig::GenerateClientHeader(v); })
            .Params({"version"});

        // Only userId and isNewUser have setters here; the other properties are read-only for
        // scripts, including bHotfixError, which is a plain field in C++. The lambdas take the
        // manager by reference, so scripts call them on the object they got from Instance.
        b.Class<ApplicationManager>("ApplicationManager")
            .Base<engine::Behaviour>()
            .StaticProperty("Instance", [] { return ApplicationManager::Instance(); })
            .StaticFunction("Exit", [] { ApplicationManager::Exit(); })
            .StaticProperty("FirstOpenTimeKey", [] { return ApplicationManager::FirstOpenTimeKey; })
            .Property("installId", [](ApplicationManager& a) { return a.installId(); })
            .Property("isLocalNewUser", [](ApplicationManager& a) { return a.isLocalNewUser(); })
            .Property("hotfixRestartCount", [](ApplicationManager& a) { return a.hotfixRestartCount(); })
            .Property("bHotfixError", [](ApplicationManager& a) { return a.bHotfixError; })
            .Property("userId", [](ApplicationManager& a) { return a.userId; },
                      [](ApplicationManager& a, std::int32_t v) { a.userId = v; })
            .Property("isNewUser", [](ApplicationManager& a) { return a.isNewUser; },
                      [](ApplicationManager& a, bool v) { a.isNewUser = v; })
            .Method("CheckRemoteHotfixRestart", [](ApplicationManager& a) { a.CheckRemoteHotfixRestart(); })
            .Method("LocalizationRestart", [](ApplicationManager& a) { a.LocalizationRestart(); })
            .Method("NormalRestart", [](ApplicationManager& a) { a.NormalRestart(); })
            .Method("EnterGame", [](ApplicationManager& a) { a.EnterGame(); })
            .Method("ClosePreInitView", [](ApplicationManager& a) { a.ClosePreInitView(); })
            .Method("UpdateSliderText", [](ApplicationManager& a, const std::string& t) { a.UpdateSliderText(t); })
            .Params({"strSliderText"})
            .Method("UpdateSliderDescText", [](ApplicationManager& a, const std::string& t) { a.UpdateSliderDescText(t); })
            .Params({"strDescText"})
            .Method("LogLoadedBundles", [](ApplicationManager& a, bool isStart) { a.LogLoadedBundles(isStart); })
            .Params({"isStart"})
            .Method("GetEaseSlider", [](ApplicationManager& a) {
                // The slider is looked up only to decide whether there is one to offer. With none,
                // the result is an empty optional instead of a handle whose first use would fail.
                // The handle stores the manager, so the pointer found here is not kept.
                return a.GetEaseSlider() ? std::optional(LoadingSliderHandle{engine::Ref<ApplicationManager>(&a)}) : std::nullopt;
            })
            .Method("GetDebugInfo", &ApplicationManager::GetDebugInfo)
            // The install time comes back as a second result ("yyyy-MM-dd HH:mm:ss", local time).
            .Method("GetInstallUUID", [](ApplicationManager& a, lua::Out<std::string>& installTime) {
                CalendarTime time;
                std::string uuid = a.GetInstallUUID(time);
                // The text is made from the calendar time that GetInstallUUID filled in. For an
                // identifier stored without a usable time this reads "0001-01-01 00:00:00", which
                // scripts should take as unknown and not as a real date.
                installTime.value = time.ToString();
                return uuid;
            })
            .Method("UploadUserLog", [](ApplicationManager& a, std::optional<lua::Function> callback) {
                // Stays empty when the script passes no callback; the upload code tests for that
                // before it calls.
                startup::UserLogUpload::Callback receiver;
                if (callback)
                    receiver = [fn = std::move(*callback)](bool ok, const std::string& text) {
                        // The result can arrive many frames after the request, when the Lua
                        // function may no longer exist. The check then drops the result instead of
                        // calling into an environment that is gone.
                        if (fn.IsAlive()) fn.Call(ok, text);
                    };
                a.UploadUserLog(std::move(receiver));
            })
            .Params({"callback"});

        // The two counts are cast to a signed 64-bit integer, giving Lua one fixed integer type
        // whatever the C++ type is. The userId here goes through the logger's own accessors,
        // separate from the application manager's userId field, so setting one in this binder does
        // not set the other.
        b.Class<CSBIManager>("CSBIManager")
            .Base<engine::Behaviour>()
            .StaticProperty("Instance", [] { return CSBIManager::Instance(); })
            .Method("SendBIInfo", [](CSBIManager& m, const std::string& event, const std::string& action,
                                     const std::string& scene, const std::string& msg) { m.SendBIInfo(event, action, scene, msg); })
            .Params({"strEvent", "strAction", "strScene", "strMsg"})
            .Method("SendBIInfoImmediately", [](CSBIManager& m, const std::string& event, const std::string& action,
                                                const std::string& scene, const std::string& msg) {
                m.SendBIInfoImmediately(event, action, scene, msg);
            })
            .Params({"strEvent", "strAction", "strScene", "strMsg"})
            // The sending state, for debug tools and for a script that waits until its events are out.
            .Method("QueuedRecordCount", [](CSBIManager& m) { return static_cast<std::int64_t>(m.QueuedRecordCount()); })
            .Property("IsSending", [](CSBIManager& m) { return m.IsSending(); })
            .Property("InFlightCount", [](CSBIManager& m) { return static_cast<std::int64_t>(m.InFlightCount()); })
            .Property("serverTimeDelta", &CSBIManager::ServerTimeDelta, &CSBIManager::SetServerTimeDelta)
            .Property("userId", &CSBIManager::UserId, &CSBIManager::SetUserId)
            .Method("Init", &CSBIManager::Init)
            .Method("RecoverCacheLogs", &CSBIManager::RecoverCacheLogs);
    });
}

}  // namespace startup
