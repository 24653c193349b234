// Analytics events, user properties and crash-report log lines for the crash-reporting and
// analytics services behind the Android side.
//
// This desktop build has no Android bridge, so the base class forwards nothing: every operation
// returns at once and cannot fail, and crash-report lines written by other components are
// dropped. The Android build derives FirebaseManagerAndroid, which calls the static methods of
// com.harbel.FirebaseUtil (named beside each operation) with the same arguments.
//
// Created on first access (Singleton<T>), lives to the end of the process. Main thread only;
// nothing is locked.
#pragma once

#include <cstdint>
#include <string>

#include "util/singleton.h"

namespace Vantio {

class FirebaseManager : public Singleton<FirebaseManager> {
public:
    virtual ~FirebaseManager() = default;

    virtual void SetUserId(const std::string& uid);                                  // setUserId
    virtual void SetUserProperty(const std::string& key, const std::string& value);  // setUserProperty
    // logLevelUpEvent, the level widened to 64 bits.
    void LogLevelUpEvent(int newLevel) { LogLevelUpEvent64(static_cast<std::int64_t>(newLevel)); }
    virtual void LogAdEarnedEvent(double revenue, const std::string& adNetwork, double adLTV);  // logAdEarnedEvent
    virtual void LogEvent(const std::string& evt, const std::string& jsonData);     // logEvent
    virtual void CrashlyticsLog(const std::string& message);                         // crashlyticsLog
    virtual void CrashlyticsSetKeyValue(const std::string& key, const std::string& value);  // crashlyticsSetKeyValue
    virtual void RecordException(const std::string& message);                        // recordException

protected:
    friend class Singleton<FirebaseManager>;
    FirebaseManager() = default;
    // The widened level as the Android method receives it.
    virtual void LogLevelUpEvent64(std::int64_t newLevel);
};

}  // namespace Vantio
