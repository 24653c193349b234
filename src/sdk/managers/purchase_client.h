// The store for the scripts: PurchaseClient forwards Init, Purchase, Finish and Restore to its
// bridge (the Android one when InstallAndroidPlatform set it up, else the empty bridge, which does
// nothing) and re-raises the bridge's four events on its own, sender and record unchanged.
//
// Receipt checking and granting are the scripts' and the game servers' business: the events only
// carry the store's data and signature. Created on first access, lives to the end of the process.
// Requests on the main thread; events on the thread the store answers on.
#pragma once

#include <memory>
#include <string>

#include "sdk/event_args.h"
#include "sdk/purchase_client_bridge.h"
#include "util/singleton.h"

namespace Vantio {

class PurchaseClient : public Singleton<PurchaseClient> {
public:
    ServiceEvent<PurchaseInitEventArgs> OnInited;
    ServiceEvent<PurchaseEventArgs> OnPurchased;
    ServiceEvent<PurchaseEventArgs> OnRestored;
    ServiceEvent<MessageEventArgs> OnUpdated;

    void Init(const std::string& initParameters);
    void Purchase(const std::string& productId, const std::string& userId);
    void Finish(const std::string& finishParaters);
    void Restore();
    IPurchaseClientBridge& bridge() { return *m_bridge; }

protected:
    friend class Singleton<PurchaseClient>;
    PurchaseClient();

private:
    std::unique_ptr<IPurchaseClientBridge> m_bridge;
};

}  // namespace Vantio
