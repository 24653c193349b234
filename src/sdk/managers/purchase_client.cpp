/*
 * Passes requests straight down to the bridge picked at construction and relays the answers
 * upwards through handlers wired once.
 */
#include "sdk/managers/purchase_client.h"

#include "sdk/client_bridges.h"

namespace Vantio {

// All four handlers are attached before a caller can hold the client, so no request goes out with
// its answer unwired. They capture this, which owns the bridge.
PurchaseClient::PurchaseClient() : m_bridge(CreatePurchaseClientBridge()) {
    m_bridge->OnInited += [this](const void* s, const std::shared_ptr<PurchaseInitEventArgs>& e) { OnInited(s, e); };
    m_bridge->OnPurchased += [this](const void* s, const std::shared_ptr<PurchaseEventArgs>& e) { OnPurchased(s, e); };
    m_bridge->OnRestored += [this](const void* s, const std::shared_ptr<PurchaseEventArgs>& e) { OnRestored(s, e); };
    m_bridge->OnUpdated += [this](const void* s, const std::shared_ptr<MessageEventArgs>& e) { OnUpdated(s, e); };
}

void PurchaseClient::Init(const std::string& initParameters) { m_bridge->Init(initParameters); }
void PurchaseClient::Purchase(const std::string& productId, const std::string& userId) {
    m_bridge->Purchase(productId, userId);
}
void PurchaseClient::Finish(const std::string& finishParaters) { m_bridge->Finish(finishParaters); }
void PurchaseClient::Restore() { m_bridge->Restore(); }

}  // namespace Vantio
