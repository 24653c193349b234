// The player's log upload against a loopback server: the object name and body, the quiet period
// on a settable clock, overlap, and the failure texts.
#include "boot/startup/user_log_upload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boot/project_config.h"
#include "boot/startup/install_time.h"
#include "boot/url_config_initializer.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "profiling/trace/harbel_logger.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/inflate.h"
#include "support/temp_dir.h"

namespace {

using startup::UserLogUpload;
using testsupport::HttpReply;
using testsupport::RecordedRequest;

// Every clock-dependent expectation is built from this instant, which gives 2026-05-04T03-02-01Z
// in object names and references.
constexpr std::int64_t kNow = 1777863721;  // 2026-05-04T03:02:01Z
constexpr const char* kRefused = "upload_log_failed_desc";  // no text table loaded: the key

// Data that does not inflate becomes a marker text, so a later search for log lines fails with a
// readable value and not on an empty optional.
std::string Gunzip(const std::string& data) { return testsupport::Inflate(data, 31).value_or("<not a gzip stream>"); }

// One call of the upload's callback: on success text holds the reference for the player, on
// failure the reason.
struct Answer {
    bool ok = false;
    std::string text;
};

class UserLogUploadTest : public testsupport::EngineTest {
protected:
    // The data path moves into the temp directory before the preferences are reset and the logger
    // is fetched, so neither starts from another test's folder. The two logged lines give the
    // upload something to send.
    void SetUp() override {
        EngineTest::SetUp();
        engine::Paths::SetPersistentDataPath(dir.path());
        engine::PreferenceStore::ResetSharedForTests();
        server.Route("PUT", "/logs/*", [](const RecordedRequest&) { return HttpReply::Text(200, ""); });
        upload.baseUrl = server.Url("/logs");
        // The clock counts in ticks, so the seconds are scaled. The lambda reads the member on
        // each call, so a test that changes seconds moves the clock of the existing upload.
        upload.now = [this] { return seconds * startup::kTicksPerSecond; };
        logger = Harbel::Trace::HarbelLogger::Instance();
        ASSERT_NE(logger, nullptr);
        logger->Log("first line of the player's log");
        logger->Log("second line");
    }
    // The shared preference store outlives the fixture, so it is opened on another file before the
    // paths are reset. The temp directory is a member and still exists at this point.
    void TearDown() override {
        EngineTest::TearDown();
        engine::PreferenceStore::Shared().Open(dir.path() / "closed-prefs.json");
        engine::Paths::ResetForTests();
    }

    // Each callback call appends an entry, so an upload that answers twice shows up as a second
    // element. The callback holds this and must not run after the fixture is gone.
    void Start(std::int32_t user = 42) {
        upload.Upload(user, [this](bool ok, const std::string& text) { answers.push_back({ok, text}); });
    }
    // True as soon as at least n answers are in. It cannot notice one too many, which is why tests
    // run a few more frames and then compare the exact count.
    bool WaitAnswers(size_t n) {
        return FramesUntil([&] { return answers.size() >= n; }, 10.0);
    }
    // The stored time is local while object names are in UTC. Using the same conversion for the
    // expected value keeps the tests independent of the machine's time zone.
    std::string LocalText(std::int64_t unixSeconds) const { return startup::LocalCalendarTime(unixSeconds).ToString(); }
    std::string Stored() const { return engine::PreferenceStore::Shared().GetString(UserLogUpload::LAST_UPLOAD_KEY); }

    // Members are destroyed in reverse order, so the upload goes before the server it talks to,
    // and the directory goes last.
    testsupport::TempDir dir;
    testsupport::HttpServer server;
    UserLogUpload upload;
    Harbel::Trace::HarbelLogger* logger = nullptr;
    std::int64_t seconds = kNow;
    std::vector<Answer> answers;
};

// The object name is user, underscore, UTC time and .zip, with dashes for the colons of the time.
// The reference is the time part alone. The body is a gzip stream in spite of the extension.
TEST_F(UserLogUploadTest, PutsTheGzippedLogUnderTheUserAndUtcTimeAndAnswersTheReference) {
    Start(42);
    ASSERT_TRUE(WaitAnswers(1));
    Frames(3);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].text, "2026-05-04T03-02-01Z");
    ASSERT_EQ(server.RequestCount(), 1u);
    const RecordedRequest put = server.LastRequest();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.path, "/logs/42_2026-05-04T03-02-01Z.zip");
    const std::string log = Gunzip(put.body);
    EXPECT_NE(log.find("first line of the player's log"), std::string::npos) << log;
    EXPECT_NE(log.find("second line"), std::string::npos);
    EXPECT_FALSE(put.HasHeader("x-amz-acl"));  // not the production bucket
    EXPECT_EQ(Stored(), LocalText(kNow));
    EXPECT_FALSE(upload.uploading());
}

// The base URL lies under server.Origin(), so naming that origin as the production endpoint makes
// this upload count as production. The date header keeps its colons, unlike the object name.
TEST_F(UserLogUploadTest, TheProductionBucketGetsTheStorageHeaders) {
    upload.productionEndpoint = server.Origin();
    Start();
    ASSERT_TRUE(WaitAnswers(1));
    const RecordedRequest put = server.LastRequest();
    EXPECT_EQ(put.Header("x-amz-acl"), "bucket-owner-full-control");
    EXPECT_EQ(put.Header("x-amz-meta-date"), "2026-05-04T03:02:01Z");
}

// A stored time less than 600 seconds old refuses the upload: 599 seconds is refused, 600 is sent.
// A time in the future or one that cannot be parsed does not block, so a clock set back cannot
// lock the player out.
TEST_F(UserLogUploadTest, QuietPeriodFollowsTheStoredTime) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> lastOffset;  // stored time relative to now, seconds
        std::string storedText;                  // used when lastOffset is empty
        bool sent;
    };
    const Case cases[] = {
        {"9 minutes ago", -9 * 60, "", false},
        {"9 min 59 s ago", -(10 * 60 - 1), "", false},
        {"10 minutes ago", -10 * 60, "", true},
        {"an hour in the future (clock set back)", 3600, "", true},
        {"unparsable", std::nullopt, "yesterday", true},
        {"empty", std::nullopt, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one upload and one server, so answers and requests of the previous case
        // must go before the counts mean anything.
        answers.clear();
        server.ClearRequests();
        const std::string stored = c.lastOffset ? LocalText(kNow + *c.lastOffset) : c.storedText;
        // This also overwrites the time that a successful previous case stored, which would
        // otherwise refuse the next one.
        engine::PreferenceStore::Shared().SetString(UserLogUpload::LAST_UPLOAD_KEY, stored);
        Start();
        ASSERT_TRUE(WaitAnswers(1));
        Frames(3);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].ok, c.sent) << answers[0].text;
        EXPECT_EQ(server.RequestCount(), c.sent ? 1u : 0u);
        if (!c.sent) {
            EXPECT_EQ(answers[0].text, kRefused);
            // A refusal must leave the stored time alone; refreshing it would let repeated
            // attempts extend the quiet period without end.
            EXPECT_EQ(Stored(), stored);
        }
    }
}

// No frame runs between the two calls, so the first is still in flight. The second is answered
// inside its own call, which puts its refusal at answers[0] and the first call's success at
// answers[1].
TEST_F(UserLogUploadTest, ASecondCallInFlightIsRefusedAndTheFirstStillAnswersOnce) {
    Start();
    Start();
    ASSERT_EQ(answers.size(), 1u);  // the refusal comes at once
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].text, kRefused);
    ASSERT_TRUE(WaitAnswers(2));
    Frames(3);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].ok);
    EXPECT_EQ(server.RequestCount(), 1u);
}

// The failure text is kind, code in brackets, then the error. Only a success stores the time, so
// the stored value stays empty here.
TEST_F(UserLogUploadTest, AForbiddenAnswerGivesKindCodeAndErrorOnceAndLeavesTheQuietPeriod) {
    server.Route("PUT", "/logs/*", [](const RecordedRequest&) { return HttpReply::Status(403); });
    Start();
    ASSERT_TRUE(WaitAnswers(1));
    Frames(3);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].text, "ProtocolError(403) HTTP/1.1 403 Forbidden");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "failed ProtocolError HTTP/1.1 403 Forbidden 403"));
    EXPECT_EQ(Stored(), "");
    EXPECT_FALSE(upload.uploading());
    // The player may retry at once.
    server.Route("PUT", "/logs/*", [](const RecordedRequest&) { return HttpReply::Text(200, ""); });
    // The clock has not moved since the failure, so this call gets through only because the failed
    // attempt started no quiet period.
    Start();
    ASSERT_TRUE(WaitAnswers(2));
    EXPECT_TRUE(answers[1].ok);
}

TEST_F(UserLogUploadTest, AnUnreachableEndpointAnswersOnceWithAConnectionError) {
    upload.baseUrl = "http://127.0.0.1:1/logs";
    Start();
    ASSERT_TRUE(WaitAnswers(1));
    Frames(3);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    // Without an HTTP response the code is 0. Only the start of the text is compared, since the
    // rest is the connection error's own wording.
    EXPECT_EQ(answers[0].text.rfind("ConnectionError(0) ", 0), 0u) << answers[0].text;
    EXPECT_FALSE(upload.uploading());
}

// Zero is written out like any other user number, so the name starts with 0_ and the reference has
// the same form as for user 42.
TEST_F(UserLogUploadTest, UserZeroNamesTheObjectButNotTheReference) {
    Start(0);
    ASSERT_TRUE(WaitAnswers(1));
    EXPECT_EQ(server.LastRequest().path, "/logs/0_2026-05-04T03-02-01Z.zip");
    ASSERT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].text, "2026-05-04T03-02-01Z");
}

TEST_F(UserLogUploadTest, NothingToSendAnswersAtOnceWithTheReason) {
    upload.baseUrl = "";
    Start();
    // No frame has run yet, so the answer must have come from within Upload itself.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text, "upload url not configured");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "log upload url not configured"));
    EXPECT_FALSE(upload.uploading());
    EXPECT_EQ(server.RequestCount(), 0u);
}

// A trace log that cannot be written (its folder is blocked by a file) leaves nothing to send.
class UserLogUploadWithoutLogTest : public testsupport::EngineTest {
protected:
    // A folder cannot be created below a regular file, so the log has nowhere to go. The block
    // must be in place before anything asks for the logger.
    void SetUp() override {
        EngineTest::SetUp();
        testsupport::WriteFile(dir.path() / "blocked", "a file where the data folder should be");
        engine::Paths::SetPersistentDataPath(dir.path() / "blocked" / "persistent");
    }
    void TearDown() override {
        EngineTest::TearDown();
        engine::Paths::ResetForTests();
    }
    testsupport::TempDir dir;
};

// The URL is valid here, so the missing log is the only reason left to refuse. The frames at the
// end would reveal a late second answer or a request.
TEST_F(UserLogUploadWithoutLogTest, NoLogAnswersAtOnceWithTheReason) {
    testsupport::HttpServer server;
    UserLogUpload upload;
    upload.baseUrl = server.Url("/logs");
    std::vector<Answer> answers;
    upload.Upload(42, [&](bool ok, const std::string& text) { answers.push_back({ok, text}); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].text, "can not find log files");
    EXPECT_FALSE(upload.uploading());
    Frames(3);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(server.RequestCount(), 0u);
}

// Uploads go to the first port, the HTTP one, and not to the second. Both results are copied into
// strings so that the override can be cleared before the checks.
TEST(UserLogUploadEndpoint, LoopbackServersReceiveTheUploads) {
    ASSERT_TRUE(UrlConfigInitializer::SetLoopbackOverride(4321, 4322));
    const std::string base = UserLogUpload::DefaultBaseUrl();
    const std::string bucket = UserLogUpload::DefaultProductionEndpoint();
    UrlConfigInitializer::ClearOverride();
    EXPECT_EQ(bucket, "http://127.0.0.1:4321");
    EXPECT_EQ(base, ProjectConfig::IS_TEST_MODE ? "http://127.0.0.1:4321/tamo_hotfix/logs"
                                                : std::string("http://127.0.0.1:4321/tamo_feedback/") + ProjectConfig::CLIENT_INPACK_VERSION);
    // With the override gone the default endpoint is an https address again.
    EXPECT_EQ(UserLogUpload::DefaultProductionEndpoint().rfind("https://", 0), 0u);
}

// The text is counted as plain calendar time with no zone shift: one day and one second give 86400
// + 1 = 86401. Sign, separator, field width, month range and trailing characters are all checked,
// so a damaged preference yields no value.
TEST(UserLogUploadText, LocalTimesParseStrictly) {
    EXPECT_EQ(UserLogUpload::ParseLocalTime("1970-01-02 00:00:01"), 86401);
    for (const char* bad : {"", "2026-05-04 03:02", "2026-13-04 03:02:01", "2026-05-04T03:02:01", "2026-05-04 03:02:0x",
                            "+026-05-04 03:02:01", "2026-05-04 03:02:01 "})
        EXPECT_EQ(UserLogUpload::ParseLocalTime(bad), std::nullopt) << bad;
    EXPECT_EQ(UserLogUpload::UtcText(kNow), "2026-05-04T03:02:01Z");
}

}  // namespace
