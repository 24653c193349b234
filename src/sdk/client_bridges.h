// Which bridge the sign-in and purchase clients get when they are created: the empty bridges by
// default, the Android ones once InstallAndroidPlatform put their factories in place. Set before
// the clients are first used. Main thread.
#pragma once

#include <functional>
#include <memory>

#include "sdk/login_client_bridge.h"
#include "sdk/purchase_client_bridge.h"

namespace Vantio {

using LoginClientBridgeFactory = std::function<std::unique_ptr<ILoginClientBridge>()>;
using PurchaseClientBridgeFactory = std::function<std::unique_ptr<IPurchaseClientBridge>()>;

// Null restores the empty bridge.
void SetLoginClientBridgeFactory(LoginClientBridgeFactory factory);
void SetPurchaseClientBridgeFactory(PurchaseClientBridgeFactory factory);

std::unique_ptr<ILoginClientBridge> CreateLoginClientBridge();
std::unique_ptr<IPurchaseClientBridge> CreatePurchaseClientBridge();

}  // namespace Vantio
