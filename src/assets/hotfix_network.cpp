/*
 * Passes two requests of the asset code on to the network layer, and turns the absence of a
 * network manager into a logged error and an empty URL.
 */
#include "assets/hotfix_network.h"

#include "net/net_lib_manager.h"
#include "net/server_certificate_handler.h"
#include "platform/engine/log.h"

std::string HotfixNetwork::GetHotfixUrl(int retryTimes) {
    NetLib::NetLibManager* manager = NetLib::NetLibManager::Instance();
    if (!manager) {
        engine::Log::Error("[Addressable]no NetLibManager: the hot-update host is unknown");
        return {};
    }
    return manager->GetHotfixUrl(retryTimes);
}

void HotfixNetwork::AttachCertificateCheck(engine::WebRequestOptions& request) { NetLib::ServerCertificateHandler::Attach(request); }
