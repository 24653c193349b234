// Analytics events, user properties and crash-report lines on Android: each operation calls the
// static method of com.harbel.FirebaseUtil named beside it in FirebaseManager, with the same
// arguments (the level of LogLevelUpEvent as a long).
//
// These are diagnostics: a failed Java call is cleared and logged by the bridge and the operation
// returns normally, so a crash-report line never fails the step that writes it. A line logged
// about a failure does not itself reach the crash report again (no loop through log forwarding).
//
// Install with Singleton<FirebaseManager>::Install (see InstallAndroidPlatform). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/java/bridge.h"
#include "sdk/firebase_manager.h"

namespace Vantio {

class FirebaseManagerAndroid : public FirebaseManager {
public:
    static constexpr const char* FIREBASE_CLASS = "com/harbel/FirebaseUtil";

    explicit FirebaseManagerAndroid(std::shared_ptr<java::Bridge> bridge);

    void SetUserId(const std::string& uid) override;
    void SetUserProperty(const std::string& key, const std::string& value) override;
    void LogAdEarnedEvent(double revenue, const std::string& adNetwork, double adLTV) override;
    void LogEvent(const std::string& evt, const std::string& jsonData) override;
    void CrashlyticsLog(const std::string& message) override;
    void CrashlyticsSetKeyValue(const std::string& key, const std::string& value) override;
    void RecordException(const std::string& message) override;

protected:
    void LogLevelUpEvent64(std::int64_t newLevel) override;

private:
    template <class... A>
    void Forward(const char* method, const char* signature, A&&... args);

    std::shared_ptr<java::Bridge> bridge_;
    java::Class firebaseClass_;
    bool forwarding_ = false;  // a call under way (its failure's log line must not come back here)
};

}  // namespace Vantio
