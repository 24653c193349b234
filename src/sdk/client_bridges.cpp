#include "sdk/client_bridges.h"

namespace Vantio {
namespace {

LoginClientBridgeFactory& LoginFactory() {
    static LoginClientBridgeFactory factory;
    return factory;
}
PurchaseClientBridgeFactory& PurchaseFactory() {
    static PurchaseClientBridgeFactory factory;
    return factory;
}

}  // namespace

void SetLoginClientBridgeFactory(LoginClientBridgeFactory factory) { LoginFactory() = std::move(factory); }
void SetPurchaseClientBridgeFactory(PurchaseClientBridgeFactory factory) { PurchaseFactory() = std::move(factory); }

std::unique_ptr<ILoginClientBridge> CreateLoginClientBridge() {
    if (auto& f = LoginFactory())
        if (auto bridge = f()) return bridge;
    return std::make_unique<LoginClientBridge>();
}

std::unique_ptr<IPurchaseClientBridge> CreatePurchaseClientBridge() {
    if (auto& f = PurchaseFactory())
        if (auto bridge = f()) return bridge;
    return std::make_unique<PurchaseClientBridge>();
}

}  // namespace Vantio
