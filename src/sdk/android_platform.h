// Puts the Android implementations in place over a Java bridge: PlatformInterface's factory
// creates a PlatformInterfaceAndroid at its first access, FirebaseManager's instance becomes a
// FirebaseManagerAndroid, and the sign-in and purchase clients get the Android bridges
// (LoginClientBridgeAndroid, PurchaseClientBridgeAndroid) when they are created. Called once by
// an Android host before the boot starts (tests call it over the stand-ins). Main thread.
#pragma once

#include <memory>

#include "platform/java/bridge.h"

namespace Vantio {

void InstallAndroidPlatform(std::shared_ptr<java::Bridge> bridge);

}  // namespace Vantio
