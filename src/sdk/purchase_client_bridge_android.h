// The store on Android: the billing object com.harbel.vantio.HBBillingClient.getInstance(activity),
// taken once at construction, and this bridge's callback object (implementing IOrvoPurchase).
//
// Requests (main thread): Init calls init(initParameters, callback) the first time only; a later
// Init sends nothing and, when product information has arrived, raises OnUpdated at once (on the
// caller's thread) with the last text received. Purchase calls purchase(productId, userId),
// Finish(productId) calls finish(productId), Restore calls queryPurchases(true).
//
// Callbacks (the store's thread): updateProducts keeps the text and raises OnUpdated;
// purchaseComplete and restoreComplete raise OnPurchased / OnRestored with status, product,
// message, data and signature (OrderId stays null). The kept product text is written there and
// read by Init on the main thread, so it is guarded by a lock.
//
// A failed Java call is logged by the Java bridge and the request does nothing more.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/java/bridge.h"
#include "sdk/android_callback_target.h"
#include "sdk/purchase_client_bridge.h"

namespace Vantio {

class PurchaseClientBridgeAndroid : public IPurchaseClientBridge {
public:
    static constexpr const char* BILLING_CLASS = "com/harbel/vantio/HBBillingClient";
    static constexpr const char* CALLBACK_INTERFACE = "com/harbel/vantio/IOrvoPurchase";

    explicit PurchaseClientBridgeAndroid(std::shared_ptr<java::Bridge> bridge);
    ~PurchaseClientBridgeAndroid() override;

    void Init(const std::string& initParameters) override;
    void Purchase(const std::string& productId, const std::string& userId) override;
    void Finish(const std::string& productId) override;
    void Restore() override;

    // The Android callbacks (public for the callback object and tests).
    void updateProducts(const std::string& productsData);
    void purchaseComplete(int status, const std::string& productId, const std::string& message, const std::string& data,
                          const std::string& signature);
    void restoreComplete(int status, const std::string& productId, const std::string& message, const std::string& data,
                         const std::string& signature);

    bool inited() const { return _inited; }
    // The last product information received (none before the first).
    std::optional<std::string> productInfos() const;

private:
    std::shared_ptr<java::Bridge> bridge_;
    std::shared_ptr<CallbackTarget<PurchaseClientBridgeAndroid>> target_;
    java::Object androidBillingClient;
    java::Object callback_;
    bool _inited = false;  // main thread only
    mutable std::mutex productMutex_;
    std::optional<std::string> _productInfos;  // guarded by productMutex_
};

}  // namespace Vantio
