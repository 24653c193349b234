// The store bridge: the interface PurchaseClient talks to, and the bridge of a build without a
// store (every request returns at once, no event ever fires). The Android bridge is
// PurchaseClientBridgeAndroid (purchase_client_bridge_android.h).
//
// Events are raised on whatever thread the store answers on; listeners must be thread-safe (the
// SDK manager only enqueues). Requests come from the main thread. OnInited is raised by neither
// bridge of this build; it is there for stores that report their set-up.
#pragma once

#include <string>

#include "sdk/event_args.h"

namespace Vantio {

class IPurchaseClientBridge {
public:
    virtual ~IPurchaseClientBridge() = default;
    ServiceEvent<PurchaseInitEventArgs> OnInited;
    ServiceEvent<PurchaseEventArgs> OnPurchased;
    ServiceEvent<PurchaseEventArgs> OnRestored;
    ServiceEvent<MessageEventArgs> OnUpdated;

    virtual void Init(const std::string& initParameters) = 0;
    virtual void Purchase(const std::string& productId, const std::string& userId) = 0;
    // `finishParaters` is the product identifier of the purchase to finish.
    virtual void Finish(const std::string& finishParaters) = 0;
    virtual void Restore() = 0;
};

class PurchaseClientBridge : public IPurchaseClientBridge {
public:
    void Init(const std::string&) override {}
    void Purchase(const std::string&, const std::string&) override {}
    void Finish(const std::string&) override {}
    void Restore() override {}
};

}  // namespace Vantio
