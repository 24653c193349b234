#include "sdk/purchase_client_bridge_android.h"


#include "platform/engine/log.h"
#include "sdk/android_activity.h"

namespace Vantio {
namespace {

std::shared_ptr<PurchaseEventArgs> MakePurchase(int status, const std::string& productId, const std::string& message,
                                                const std::string& data, const std::string& signature) {
    auto e = std::make_shared<PurchaseEventArgs>();
    e->PurchaseStatus = status;
    e->ProductId = productId;
    e->Message = message;
    e->Data = data;
    e->Signature = signature;
    return e;
}

}  // namespace

PurchaseClientBridgeAndroid::PurchaseClientBridgeAndroid(std::shared_ptr<java::Bridge> bridge)
    : bridge_(std::move(bridge)), target_(std::make_shared<CallbackTarget<PurchaseClientBridgeAndroid>>(this)) {
    if (!bridge_) {
        engine::Log::Error("[PurchaseClientBridgeAndroid] no Java bridge: store requests do nothing");
        return;
    }
    callback_ = NewBridgeCallback(
        *bridge_, CALLBACK_INTERFACE, target_,
        [](PurchaseClientBridgeAndroid& b, std::string_view method, std::span<const java::Value> args) {
            if (method == "updateProducts") return b.updateProducts(CallbackString(args, 0));
            const int status = CallbackInt(args, 0);
            const std::string productId = CallbackString(args, 1), message = CallbackString(args, 2),
                              data = CallbackString(args, 3), signature = CallbackString(args, 4);
            if (method == "purchaseComplete") b.purchaseComplete(status, productId, message, data, signature);
            else if (method == "restoreComplete") b.restoreComplete(status, productId, message, data, signature);
        });
    auto cls = bridge_->FindClass(BILLING_CLASS);
    if (!cls) return;
    auto client = java::CallStatic<java::Object>(*bridge_, cls.value(), "getInstance",
                                                 "(Landroid/app/Activity;)Lcom/harbel/vantio/HBBillingClient;",
                                                 CurrentActivity(*bridge_));
    if (client) androidBillingClient = client.value();
}

PurchaseClientBridgeAndroid::~PurchaseClientBridgeAndroid() { target_->Detach(); }

void PurchaseClientBridgeAndroid::Init(const std::string& initParameters) {
    if (!_inited) {
        if (!bridge_ || !androidBillingClient) return;
        java::Call(*bridge_, androidBillingClient, "init", "(Ljava/lang/String;Lcom/harbel/vantio/IOrvoPurchase;)V",
                   initParameters, callback_);
        _inited = true;
        return;
    }
    const std::optional<std::string> last = productInfos();
    if (!last || last->empty()) return;
    auto e = std::make_shared<MessageEventArgs>();
    e->Message = *last;
    OnUpdated(this, e);
}

void PurchaseClientBridgeAndroid::Purchase(const std::string& productId, const std::string& userId) {
    if (bridge_ && androidBillingClient)
        java::Call(*bridge_, androidBillingClient, "purchase", "(Ljava/lang/String;Ljava/lang/String;)V", productId,
                   userId);
}

void PurchaseClientBridgeAndroid::Finish(const std::string& productId) {
    if (bridge_ && androidBillingClient)
        java::Call(*bridge_, androidBillingClient, "finish", "(Ljava/lang/String;)V", productId);
}

void PurchaseClientBridgeAndroid::Restore() {
    if (bridge_ && androidBillingClient) java::Call(*bridge_, androidBillingClient, "queryPurchases", "(Z)V", true);
}

std::optional<std::string> PurchaseClientBridgeAndroid::productInfos() const {
    std::lock_guard lock(productMutex_);
    return _productInfos;
}

void PurchaseClientBridgeAndroid::updateProducts(const std::string& productsData) {
    {
        std::lock_guard lock(productMutex_);
        _productInfos = productsData;
    }
    auto e = std::make_shared<MessageEventArgs>();
    e->Message = productsData;
    OnUpdated(this, e);
}

void PurchaseClientBridgeAndroid::purchaseComplete(int status, const std::string& productId, const std::string& message,
                                                   const std::string& data, const std::string& signature) {
    OnPurchased(this, MakePurchase(status, productId, message, data, signature));
}

void PurchaseClientBridgeAndroid::restoreComplete(int status, const std::string& productId, const std::string& message,
                                                  const std::string& data, const std::string& signature) {
    OnRestored(this, MakePurchase(status, productId, message, data, signature));
}

}  // namespace Vantio
