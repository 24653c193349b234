#include "sdk/android_platform.h"

#include "sdk/firebase_manager_android.h"
#include "sdk/platform_interface_android.h"

namespace Vantio {

void InstallAndroidPlatform(std::shared_ptr<java::Bridge> bridge) {
    PlatformInterface::SetFactory([bridge] { return std::make_unique<PlatformInterfaceAndroid>(bridge); });
    Singleton<FirebaseManager>::Install(std::make_unique<FirebaseManagerAndroid>(bridge));
}

}  // namespace Vantio
