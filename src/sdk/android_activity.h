// The current Android activity, as the engine's Android player class holds it (static field
// `currentActivity`). The Android bridges read it once, when they are made.
#pragma once

#include "platform/java/bridge.h"

namespace Vantio {

inline constexpr const char* ANDROID_PLAYER_CLASS = "com/harbel/engine/Player";

// Null (logged by the bridge) when the class or the field cannot be read.
java::Object CurrentActivity(java::Bridge& bridge);

}  // namespace Vantio
