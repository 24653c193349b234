// What the asset subsystem asks of the network manager: the hot-update base URL of a retry count
// (host rotation over the "HT" channel) and the server certificate check for content requests.
// Main thread only.
#pragma once

#include <string>

#include "platform/engine/web_request.h"

class HotfixNetwork {
public:
    // NetLibManager.GetHotfixUrl(retryTimes); "" (logged) while there is no network manager.
    static std::string GetHotfixUrl(int retryTimes);
    // Attaches ServerCertificateHandler to the request (for the host of its current URL).
    static void AttachCertificateCheck(engine::WebRequestOptions& request);
};
