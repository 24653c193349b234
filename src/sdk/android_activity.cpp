#include "sdk/android_activity.h"

namespace Vantio {

java::Object CurrentActivity(java::Bridge& bridge) {
    auto player = bridge.FindClass(ANDROID_PLAYER_CLASS);
    if (!player) return {};
    auto activity = bridge.GetStaticField(player.value(), "currentActivity", "Landroid/app/Activity;");
    if (activity && activity.value().Is<java::Object>()) return activity.value().Get<java::Object>();
    return {};
}

}  // namespace Vantio
