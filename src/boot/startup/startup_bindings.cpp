#include "boot/startup/startup_bindings.h"

#include <optional>

#include "boot/project_config.h"
#include "boot/startup/application_manager.h"
#include "platform/lua/binding.h"
#include "platform/lua/stack.h"
#include "telemetry/cs_bi_manager.h"

namespace startup {

void RegisterStartupBindings() {
    lua::Bindings::Register("startup", [](lua::Binder& b) {
        struct ProjectConfigTag {};
        b.Class<ProjectConfigTag>("ProjectConfig")
            .Constant("IS_TEST_MODE", ProjectConfig::IS_TEST_MODE)
            .Constant("PROJECT_ID", std::string(ProjectConfig::PROJECT_ID))
            .Constant("CLIENT_INPACK_VERSION", std::string(ProjectConfig::CLIENT_INPACK_VERSION))
            .Constant("FORCE_TEST_SERVER", std::string(ProjectConfig::FORCE_TEST_SERVER))
            .Constant("NET_CLIENT_HEADER_KEY", std::string(ProjectConfig::NET_CLIENT_HEADER_KEY))
            .StaticProperty("CLIENT_CODE_VERSION", [] { return ProjectConfig::CLIENT_CODE_VERSION(); },
                            [](const std::string& v) { ProjectConfig::SetCLIENT_CODE_VERSION(v); })
            .StaticProperty("REMOTE_HOTFIX_FOLDER", [] { return ProjectConfig::REMOTE_HOTFIX_FOLDER(); },
                            [](const std::string& v) { ProjectConfig::SetREMOTE_HOTFIX_FOLDER(v); })
            .StaticProperty("BUILD_NUMBER", [] { return ProjectConfig::BUILD_NUMBER; })
            .StaticProperty("IS_LOG_ENABLED", [] { return ProjectConfig::IS_LOG_ENABLED(); })
            .StaticFunction("IsAbroadVersion", [] { return ProjectConfig::IsAbroadVersion(); })
            .StaticFunction("GenerateClientHeader", [](const std::string& v) { return ProjectConfig::GenerateClientHeader(v); });

        b.Class<ApplicationManager>("ApplicationManager")
            .Base<engine::Behaviour>()
            .StaticProperty("Instance", [] { return ApplicationManager::Instance(); })
            .StaticFunction("Exit", [] { ApplicationManager::Exit(); })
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
            .Method("UpdateSliderDescText", [](ApplicationManager& a, const std::string& t) { a.UpdateSliderDescText(t); })
            .Method("LogLoadedBundles", [](ApplicationManager& a, bool isStart) { a.LogLoadedBundles(isStart); })
            .Method("UploadUserLog", [](ApplicationManager& a, std::optional<lua::Function> callback) {
                startup::UserLogUpload::Callback receiver;
                if (callback)
                    receiver = [fn = std::move(*callback)](bool ok, const std::string& text) {
                        if (fn.IsAlive()) fn.Call(ok, text);
                    };
                a.UploadUserLog(std::move(receiver));
            });

        b.Class<CSBIManager>("CSBIManager")
            .Base<engine::Behaviour>()
            .StaticProperty("Instance", [] { return CSBIManager::Instance(); })
            .Method("SendBIInfo", [](CSBIManager& m, const std::string& event, const std::string& action,
                                     const std::string& scene, const std::string& msg) { m.SendBIInfo(event, action, scene, msg); })
            .Method("SendBIInfoImmediately", [](CSBIManager& m, const std::string& event, const std::string& action,
                                                const std::string& scene, const std::string& msg) {
                m.SendBIInfoImmediately(event, action, scene, msg);
            })
            // The sending state, for debug tools and for a script that waits until its events are out.
            .Method("QueuedRecordCount", [](CSBIManager& m) { return static_cast<std::int64_t>(m.QueuedRecordCount()); })
            .Property("IsSending", [](CSBIManager& m) { return m.IsSending(); })
            .Property("InFlightCount", [](CSBIManager& m) { return static_cast<std::int64_t>(m.InFlightCount()); });
    });
}

}  // namespace startup
