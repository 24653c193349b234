#include "sdk/firebase_manager.h"

namespace Vantio {

// The base build has no service behind it: each operation is a deliberate no-op.
void FirebaseManager::SetUserId(const std::string&) {}
void FirebaseManager::SetUserProperty(const std::string&, const std::string&) {}
void FirebaseManager::LogLevelUpEvent64(std::int64_t) {}
void FirebaseManager::LogAdEarnedEvent(double, const std::string&, double) {}
void FirebaseManager::LogEvent(const std::string&, const std::string&) {}
void FirebaseManager::CrashlyticsLog(const std::string&) {}
void FirebaseManager::CrashlyticsSetKeyValue(const std::string&, const std::string&) {}
void FirebaseManager::RecordException(const std::string&) {}

}  // namespace Vantio
