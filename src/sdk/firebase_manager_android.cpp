#include "sdk/firebase_manager_android.h"

#include "platform/engine/log.h"

namespace Vantio {

FirebaseManagerAndroid::FirebaseManagerAndroid(std::shared_ptr<java::Bridge> bridge) : bridge_(std::move(bridge)) {
    if (!bridge_) {
        engine::Log::Error("[FirebaseManagerAndroid] no Java bridge: events and crash-report lines are dropped");
        return;
    }
    if (auto cls = bridge_->FindClass(FIREBASE_CLASS)) firebaseClass_ = cls.value();
}

template <class... A>
void FirebaseManagerAndroid::Forward(const char* method, const char* signature, A&&... args) {
    if (!bridge_ || forwarding_) return;
    forwarding_ = true;
    java::CallStatic(*bridge_, firebaseClass_, method, signature, std::forward<A>(args)...);
    forwarding_ = false;
}

void FirebaseManagerAndroid::SetUserId(const std::string& uid) { Forward("setUserId", "(Ljava/lang/String;)V", uid); }
void FirebaseManagerAndroid::SetUserProperty(const std::string& key, const std::string& value) {
    Forward("setUserProperty", "(Ljava/lang/String;Ljava/lang/String;)V", key, value);
}
void FirebaseManagerAndroid::LogLevelUpEvent64(std::int64_t newLevel) { Forward("logLevelUpEvent", "(J)V", newLevel); }
void FirebaseManagerAndroid::LogAdEarnedEvent(double revenue, const std::string& adNetwork, double adLTV) {
    Forward("logAdEarnedEvent", "(DLjava/lang/String;D)V", revenue, adNetwork, adLTV);
}
void FirebaseManagerAndroid::LogEvent(const std::string& evt, const std::string& jsonData) {
    Forward("logEvent", "(Ljava/lang/String;Ljava/lang/String;)V", evt, jsonData);
}
void FirebaseManagerAndroid::CrashlyticsLog(const std::string& message) {
    Forward("crashlyticsLog", "(Ljava/lang/String;)V", message);
}
void FirebaseManagerAndroid::CrashlyticsSetKeyValue(const std::string& key, const std::string& value) {
    Forward("crashlyticsSetKeyValue", "(Ljava/lang/String;Ljava/lang/String;)V", key, value);
}
void FirebaseManagerAndroid::RecordException(const std::string& message) {
    Forward("recordException", "(Ljava/lang/String;)V", message);
}

}  // namespace Vantio
