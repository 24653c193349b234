#include "boot/startup/startup_bindings.h"

#include "boot/startup/application_manager.h"
#include "platform/lua/binding.h"
#include "telemetry/cs_bi_manager.h"

namespace startup {

void RegisterStartupBindings() {
    lua::Bindings::Register("startup", [](lua::Binder& b) {
        b.Class<ApplicationManager>("ApplicationManager")
            .Base<engine::Behaviour>()
            .StaticProperty("Instance", [] { return ApplicationManager::Instance(); })
            .StaticFunction("Exit", [] { ApplicationManager::Exit(); })
            .Property("installId", [](ApplicationManager& a) { return a.installId(); })
            .Property("isLocalNewUser", [](ApplicationManager& a) { return a.isLocalNewUser(); })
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
            .Method("LogLoadedBundles", [](ApplicationManager& a, bool isStart) { a.LogLoadedBundles(isStart); });

        b.Class<CSBIManager>("CSBIManager")
            .Base<engine::Behaviour>()
            .StaticProperty("Instance", [] { return CSBIManager::Instance(); })
            .Method("SendBIInfo", [](CSBIManager& m, const std::string& event, const std::string& action,
                                     const std::string& scene, const std::string& msg) { m.SendBIInfo(event, action, scene, msg); })
            .Method("SendBIInfoImmediately", [](CSBIManager& m, const std::string& event, const std::string& action,
                                                const std::string& scene, const std::string& msg) {
                m.SendBIInfoImmediately(event, action, scene, msg);
            });
    });
}

}  // namespace startup
