#include "desktop_services.h"

#include <memory>
#include <string>

#include "platform/services/http_attribution.h"
#include "platform/services/http_help_desk.h"
#include "platform/services/http_local_notifications.h"
#include "platform/services/http_social_login.h"

void InstallDesktopServices(int httpPort) {
    const std::string url = "http://127.0.0.1:" + std::to_string(httpPort);
    services::InstallSocialLogin(std::make_shared<services::HttpSocialLogin>(url));
    services::InstallHelpDesk(std::make_shared<services::HttpHelpDesk>(url));
    services::InstallAttribution(std::make_shared<services::HttpAttribution>(url));
    services::InstallLocalNotifications(std::make_shared<services::HttpLocalNotifications>(url));
}
