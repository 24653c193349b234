/*
 * Points four process-wide service slots at one loopback address and clears them again on
 * destruction. Install is optional; without it the destructor leaves the slots alone.
 */
#include "desktop_services.h"

#include <memory>
#include <string>

#include "platform/services/http_attribution.h"
#include "platform/services/http_help_desk.h"
#include "platform/services/http_local_notifications.h"
#include "platform/services/http_social_login.h"
#include "platform/services/service_http.h"

void DesktopServices::Install(int httpPort, bool https, const std::filesystem::path& caFile) {
    m_installed = true;
    // Set before the services are created, so the authorities are in place before a first https
    // request.
    if (https) services::SetStandInCaFile(caFile.string());
    const std::string url = (https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(httpPort);
    services::InstallSocialLogin(std::make_shared<services::HttpSocialLogin>(url));
    services::InstallHelpDesk(std::make_shared<services::HttpHelpDesk>(url));
    services::InstallAttribution(std::make_shared<services::HttpAttribution>(url));
    services::InstallLocalNotifications(std::make_shared<services::HttpLocalNotifications>(url));
}

DesktopServices::~DesktopServices() {
    // The flag limits the reset to an object that did the installing.
    if (!m_installed) return;
    services::InstallSocialLogin(nullptr);
    services::InstallHelpDesk(nullptr);
    services::InstallAttribution(nullptr);
    services::InstallLocalNotifications(nullptr);
}
