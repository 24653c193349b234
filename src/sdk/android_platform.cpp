#include "sdk/android_platform.h"

#include "sdk/client_bridges.h"
#include "sdk/firebase_manager_android.h"
#include "sdk/login_client_bridge_android.h"
#include "sdk/platform_interface_android.h"
#include "sdk/purchase_client_bridge_android.h"

namespace Vantio {

void InstallAndroidPlatform(std::shared_ptr<java::Bridge> bridge) {
    PlatformInterface::SetFactory([bridge] { return std::make_unique<PlatformInterfaceAndroid>(bridge); });
    Singleton<FirebaseManager>::Install(std::make_unique<FirebaseManagerAndroid>(bridge));
    SetLoginClientBridgeFactory([bridge] { return std::make_unique<LoginClientBridgeAndroid>(bridge); });
    SetPurchaseClientBridgeFactory([bridge] { return std::make_unique<PurchaseClientBridgeAndroid>(bridge); });
}

}  // namespace Vantio
