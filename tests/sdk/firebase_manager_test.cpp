#include "sdk/firebase_manager.h"

#include <gtest/gtest.h>

#include "util/singleton_registry.h"

namespace {

TEST(FirebaseManagerTest, OneInstanceWhoseOperationsDoNothing) {
    SingletonRegistry::ResetAllForTests();
    auto& a = Vantio::FirebaseManager::Instance();
    auto& b = Vantio::FirebaseManager::Instance();
    EXPECT_EQ(&a, &b);
    // Without the Android bridge every call returns at once and cannot fail.
    a.SetUserId("42");
    a.SetUserProperty("vip", "1");
    a.LogLevelUpEvent(7);
    a.LogAdEarnedEvent(0.01, "net", 0.5);
    a.LogEvent("evt", "{}");
    a.CrashlyticsLog("Loading asset Assets/x");
    a.CrashlyticsSetKeyValue("k", "v");
    a.RecordException("boom");
    SingletonRegistry::ResetAllForTests();
}

// A platform build overrides the slots; the level reaches it widened to 64 bits.
class RecordingFirebase : public Vantio::FirebaseManager {
public:
    std::int64_t level = -1;

protected:
    void LogLevelUpEvent64(std::int64_t newLevel) override { level = newLevel; }
};

TEST(FirebaseManagerTest, LevelIsWidenedTo64Bits) {
    RecordingFirebase f;
    f.LogLevelUpEvent(7);
    EXPECT_EQ(f.level, std::int64_t{7});
    static_assert(std::is_same_v<decltype(f.level), std::int64_t>);
}

}  // namespace
