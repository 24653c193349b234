/*
 * Checks how an install's id and creation time are encoded, stored and read back. The first tests
 * convert ticks to text and back under a fixed time zone, since the decoded clock reading depends
 * on the zone. The fixture tests then call GetInstallUUID against a temporary data folder, passing
 * the current time in, and call it again or reopen the store to prove what reached the disk.
 */
#include "boot/startup/install_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/engine/paths.h"
#include "storage/persistent_dict.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace startup {
namespace {

// Runs with a fixed time zone, restored afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* tz) {
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneScope() {
        if (m_old) setenv("TZ", m_old->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty means TZ was not set at all, which the destructor restores with unsetenv rather than
    // an empty value.
    std::optional<std::string> m_old;
};

constexpr std::int64_t kSecond = kTicksPerSecond;
// 2026-12-23 03:30:00 UTC
constexpr std::int64_t kNow = 1797996600LL * kSecond;

TEST(InstallTimeTest, EncodingMatchesTheOriginalPlatformsBinaryForm) {
    // 1970-01-01 00:00:00 UTC as a local time: the epoch's ticks with the top bits 10.
    EXPECT_EQ(EncodeLocalTime(0), static_cast<std::int64_t>(0x8000000000000000ULL | 621355968000000000ULL));
    // The kind bits 10 set the sign bit, so an encoded local time is negative as a signed number.
    EXPECT_LT(EncodeLocalTime(kNow), 0);
    // POSIX zone strings count hours west of UTC, so -8 lies east: 03:30 UTC reads as 11:30.
    ZoneScope zone("CST-8");  // UTC+8, no daylight saving
    const auto decoded = DecodeTime(std::to_string(EncodeLocalTime(kNow)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->ToString(), "2026-12-23 11:30:00");
    EXPECT_EQ(decoded->dayOfYear, 357);
}

TEST(InstallTimeTest, DecodeTable) {
    ZoneScope zone("EST5");  // UTC-5
    struct Case {
        const char* text;
        const char* expected;  // null: not decodable
    } cases[] = {
        {"0", "0001-01-01 00:00:00"},
        {"-8602015888854775808", "1970-01-01 00:00:00"},  // local kind, 1970-01-01 05:00 UTC
        {"621355968000000000", "1970-01-01 00:00:00"},    // no zone: a clock reading as it is
        {"", nullptr},
        {"12ab", nullptr},
        {"99999999999999999999", nullptr},
        {"-1", nullptr},  // both kind bits set
    };
    for (const Case& c : cases) {
        const auto decoded = DecodeTime(c.text);
        if (!c.expected) {
            EXPECT_FALSE(decoded) << c.text;
        } else {
            // ASSERT leaves the test here, so an empty result is never dereferenced below.
            ASSERT_TRUE(decoded) << c.text;
            EXPECT_EQ(decoded->ToString(), c.expected) << c.text;
        }
    }
}

class InstallIdentityTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Paths::SetPersistentDataPath(dir.path());
    }
    void TearDown() override {
        // The base tears down while the data path still points at dir; dir itself is deleted
        // later, with the fixture object.
        EngineTest::TearDown();
        engine::Paths::ResetForTests();
    }
    void Store(const char* key, const char* value) {
        auto d = UnencryptedPersistentDict::Create(kSimplePrefs);
        d->Set(key, value);
        d->Serialize();
    }
    testsupport::TempDir dir;
};

TEST_F(InstallIdentityTest, FreshInstallStoresIdAndTimeAndLaterBootsReadThem) {
    ZoneScope zone("CST-8");
    CalendarTime t;
    const std::string id = GetInstallUUID(t, kNow);
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(t.ToString(), "2026-12-23 11:30:00");
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "Generate UUID:" + id));
    CalendarTime again;
    // One day later: a regenerated identity would show a new id here and 2026-12-24 in the check
    // below.
    EXPECT_EQ(GetInstallUUID(again, kNow + 86400 * kSecond), id) << "a later boot keeps the identity";
    EXPECT_EQ(again, t) << "and the time it was made";
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "Get intallTime 2026-12-23 11:30:00"));
}

// An identity file that exists but cannot be read is kept aside before the new identity is saved,
// so the old one can still be recovered.
TEST_F(InstallIdentityTest, AnUnreadableIdentityFileIsKeptAsideBeforeANewIdentityIsSaved) {
    const std::filesystem::path file = dir.path() / kSimplePrefs;
    std::filesystem::create_directories(file);  // a folder cannot be read as a file
    testsupport::WriteFile(file / "held", "the old identity");
    CalendarTime t;
    const std::string id = GetInstallUUID(t, kNow);
    EXPECT_EQ(id.size(), 36u);
    // The folder was moved whole, contents included, which frees the original name for the new
    // file.
    EXPECT_EQ(testsupport::ReadFile(file.string() + ".aside-1/held"), "the old identity");
    CalendarTime again;
    EXPECT_EQ(GetInstallUUID(again, kNow), id) << "the new identity was saved";
}

TEST_F(InstallIdentityTest, MissingOrDamagedGenTimeIsRepairedAsZero) {
    // The cast lets the list deduce const char* for its elements; a bare nullptr would not compile
    // beside the strings.
    for (const char* damaged : {static_cast<const char*>(nullptr), "not a number", "-1"}) {
        Store(kInstallUuidKey, "0b5a3c1e-0000-4000-8000-000000000001");
        auto d = UnencryptedPersistentDict::Create(kSimplePrefs);
        if (damaged) d->Set(kUuidGenTimeKey, damaged);
        else d->Remove(kUuidGenTimeKey);
        d->Serialize();
        CalendarTime t;
        EXPECT_EQ(GetInstallUUID(t, kNow), "0b5a3c1e-0000-4000-8000-000000000001");
        EXPECT_EQ(t.ToString(), "0001-01-01 00:00:00") << (damaged ? damaged : "missing");
        // A newly created dict reads the file again, so this proves the repair was saved and not
        // just returned.
        EXPECT_EQ(UnencryptedPersistentDict::Create(kSimplePrefs)->Get(kUuidGenTimeKey), "0");
    }
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "write UUID GenTime 0"));
}

}  // namespace
}  // namespace startup
