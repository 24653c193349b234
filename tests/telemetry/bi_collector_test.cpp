// CSBIManager against a loopback collector through the real network stack: exact request bytes,
// acknowledgement, failures, an outage, and a restart with records still unacknowledged.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "storage/player_prefs.h"
#include "support/fixture_file.h"
#include "support/temp_dir.h"
#include "telemetry/bi_fixture.h"

namespace {

using bitest::BITest;
using bitest::Collector;
using namespace std::chrono_literals;

// Fixture that puts a loopback HTTP server and a collector on top of the common BI setup. Both
// stay up for the whole test, including across RestartApp, so their request log and delivery
// counts cover every run of the app within one test.
class BICollectorTest : public BITest {
protected:
    void SetUp() override {
        BITest::SetUp();
        collector = std::make_unique<Collector>(server);
    }
    void TearDown() override {
        BITest::TearDown();  // the network stops before the server
        collector.reset();
        server.Stop();
    }
    // Needs both conditions: a failed post leaves its entry in the queue with nothing in flight,
    // so the in-flight count alone would end a wait before delivery.
    bool Drained() { return bi->Entries().empty() && bi->InFlightCount() == 0; }

    // Declared before the collector, which is built on it; members are destroyed in reverse order,
    // so the server outlives the collector in any case.
    testsupport::HttpServer server;
    std::unique_ptr<Collector> collector;
};

TEST_F(BICollectorTest, BodyAndHeadersAreExact) {
    // Set before the manager exists, because the expected record below carries this user id.
    Vantio::PlayerPrefsT::SetInt(ProjectConfig::UserIdKey, 4321);
    StartNetwork(server.Origin());
    CreateBI();
    bi->SendBIInfoImmediately("net", "initialize", "", "");
    ASSERT_TRUE(PumpUntil([&] { return Drained(); }));
    ASSERT_EQ(server.RequestCount(), 1u);
    const testsupport::RecordedRequest r = server.LastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/dotJSON");
    // Worked out by hand from the record and body formats and the client header.
    const std::string body = "{\"data\":[" + Golden("\"event\":\"net\",\"action\":\"initialize\",", 1, "4321") +
                             "],\"c_time\":" + bitest::kWallSeconds + ",\"token\":\"" HARBEL_GAME_TOKEN "\"}";
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(r.Header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(r.Header("Game-Client"),
              std::string("ver(1.0);game(tamo#C60#") + bitest::kVersion + "#abroad);device(" + bitest::kOs + "#" +
                  bitest::kModel + "#stock#" + bitest::kOs + ");system(CN##zh_CN);app(0)");
    EXPECT_EQ(r.Header("Message-Id"), "1");  // the first identifier of a fresh install
    // The set of names below collapses repeats, so a header sent twice is only caught by counting
    // it here.
    for (const char* name : {"Content-Type", "Game-Client", "Message-Id"}) EXPECT_EQ(r.HeaderCount(name), 1) << name;
    std::set<std::string> names;
    for (const auto& [name, value] : r.headers) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"Host", "Accept", "Accept-Encoding", "Content-Type", "Game-Client", "Message-Id",
                                             "Content-Length"}))
        << r.head;
}

TEST_F(BICollectorTest, A200RemovesTheEntryA500KeepsIt) {
    StartNetwork(server.Origin());
    CreateBI();
    collector->SetAnswer(Collector::Answer::Fail);
    bi->SendBIInfoImmediately("e", "", "", "only");
    // Waits for the end of sending instead of Drained(), which cannot become true while the
    // refused entry stays queued.
    ASSERT_TRUE(PumpUntil([&] { return !bi->IsSending(); }));
    ASSERT_EQ(bi->Entries().size(), 1u);
    const std::uint64_t id = bi->Entries()[0].messageId;
    // 0 marks an entry that was never posted, so a real identifier must have been assigned by now.
    EXPECT_NE(id, 0u);
    EXPECT_EQ(bi->ConsecutiveFailures(), 1);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning,
                               "[CSBILog]step.send callback收到一条普通CacheLog请求回复，失败，messageId = " + std::to_string(id)));

    // Nothing new is sent from here on: the second request has to come from the manager's own
    // retry while frames are pumped.
    collector->SetAnswer(Collector::Answer::Accept);
    ASSERT_TRUE(PumpUntil([&] { return Drained(); }));
    const std::vector<Collector::Seen> seen = collector->Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, id);
    EXPECT_EQ(seen[1].id, id);
    // ";app(0)" is seven characters, so this compares the end of the header. The same identifier
    // goes out with app(0) on its first post and app(1) on the repeat.
    EXPECT_EQ(seen[0].gameClient.substr(seen[0].gameClient.size() - 7), ";app(0)");
    EXPECT_EQ(seen[1].gameClient.substr(seen[1].gameClient.size() - 7), ";app(1)");
    EXPECT_EQ(seen[1].msgs, (std::vector<std::string>{"only"}));
    EXPECT_EQ(bi->ConsecutiveFailures(), 0);
    // The acknowledgement reaches the disk with the next frame.
    Frames(1);
    BICache disk;
    std::vector<std::string> problems;
    // Loads the file into a separate queue, so the check is on what was saved and not on the
    // manager's memory.
    disk.Load(bi->CacheFilePath(), problems);
    EXPECT_TRUE(disk.Empty());
}

TEST_F(BICollectorTest, CollectorDownForAWhileThenUpDeliversEveryRecordExactlyOnce) {
    CSBIManager::Options o = FastOptions();
    // Short back-off keeps the many retries of the outage within the test's time. With at most
    // seven records combined into an entry, the 80 events spread over many identifiers.
    o.backoffBaseSeconds = 0.05;
    o.backoffMaxSeconds = 0.3;
    o.chunk.maxRecords = 7;
    StartNetwork(server.Origin());
    CreateBI(o);
    // Down: failures, unavailability, and answers lost after the collector stored the records.
    const Collector::Answer down[] = {Collector::Answer::Fail, Collector::Answer::AcceptLoseReply,
                                      Collector::Answer::Unavailable, Collector::Answer::AcceptLoseReply};
    collector->SetPolicy([&down](std::size_t i) { return down[i % 4]; });
    // The fixed seed gives the same sequence of random choices on each run.
    std::mt19937 rng(1234);
    constexpr int kEvents = 80;
    int sent = 0;
    for (int frame = 0; sent < kEvents; ++frame) {
        if (rng() % 3 == 0) bi->SendBIInfo("outage", "", "", std::to_string(sent++));
        // The count is checked again because the line above may just have sent the last event: at
        // 79 it sends "79" and makes sent 80, and a further send would add an unexpected "80".
        if (rng() % 17 == 0 && sent < kEvents) bi->SendBIInfoImmediately("outage", "", "", std::to_string(sent++));
        // Pauses and resumes at frames 44, 89, 134 and so on, so that these transitions fall among
        // the failing posts.
        if (frame % 45 == 44) {
            engine_->SetPaused(true);
            engine_->SetPaused(false);
        }
        netlib_wait_response(2);
        Frames(1);
    }
    // Twelve requests are three full rounds of the four outage answers, so each kind of failure
    // has occurred three times or more.
    ASSERT_TRUE(PumpUntil([&] { return collector->Requests().size() >= 12; }));
    EXPECT_FALSE(bi->Entries().empty());

    collector->SetAnswer(Collector::Answer::Accept);
    ASSERT_TRUE(PumpUntil([&] { return Drained(); }, 120s));
    const std::map<std::string, int> counts = collector->DeliveredCounts();
    // Together with the size check below, this rules out lost, repeated and unexpected messages.
    for (int i = 0; i < kEvents; ++i) EXPECT_EQ(counts.count(std::to_string(i)) ? counts.at(std::to_string(i)) : 0, 1) << i;
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(kEvents));
    EXPECT_EQ(collector->CheckIdentity(), "");
    // The outage really was one: identifiers were posted again, some after the collector had
    // already stored them.
    std::map<std::uint64_t, int> posts;
    int lostReplies = 0;
    const std::vector<Collector::Seen> seen = collector->Requests();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        ++posts[seen[i].id];
        // Picks requests 1, 3, 5, 7, 9 and 11, whose slots in `down` are AcceptLoseReply. The
        // bound of 12 leaves out later requests, which may already have been accepted normally.
        if (i < 12 && i % 4 % 2 == 1) ++lostReplies;
    }
    EXPECT_GT(std::count_if(posts.begin(), posts.end(), [](const auto& p) { return p.second > 1; }), 0);
    EXPECT_GT(lostReplies, 0);
}

TEST_F(BICollectorTest, RecordsQueuedWhileTheCollectorIsDownArriveAfterTheNextStart) {
    StartNetwork(server.Origin());
    CreateBI();
    collector->SetAnswer(Collector::Answer::Fail);
    for (int i = 0; i < 5; ++i) bi->SendBIInfo("e", "", "", std::to_string(i));
    bi->SendBIInfoImmediately("e", "", "", "5");
    ASSERT_TRUE(PumpUntil([&] { return !bi->IsSending(); }));
    // Kept now because the restart ends this manager; the identifier is needed to recognise the
    // same entry in the next run.
    const std::uint64_t posted = bi->Entries()[0].messageId;
    RestartApp();  // quit: a forced post of the rest, then the process ends

    collector->SetAnswer(Collector::Answer::Accept);
    // The same folder as before, so the new manager finds the queue its predecessor saved.
    UsePersistentFolder(dir.path() / "persistent");
    StartNetwork(server.Origin());
    CreateBI();
    bi->RecoverCacheLogs();
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[CSBILog]step.recover 恢复一条待发送的CacheLog, messageId = " + std::to_string(posted)));
    ASSERT_TRUE(PumpUntil([&] { return Drained(); }));
    const std::map<std::string, int> counts = collector->DeliveredCounts();
    EXPECT_EQ(counts, (std::map<std::string, int>{{"0", 1}, {"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}}));
    EXPECT_EQ(collector->CheckIdentity(), "");
    // Restored records carry the marker; the re-post of a known identifier says app(1).
    bool sawRepost = false;
    for (const testsupport::RecordedRequest& r : server.Requests()) {
        // Passes over other identifiers and the first post of this one, made before the restart
        // with app(0) and without the marker.
        if (r.Header("Message-Id") != std::to_string(posted) || r.Header("Game-Client").find(";app(1)") == std::string::npos) continue;
        sawRepost = true;
        EXPECT_NE(r.body.find(",\"recover\":\"1\"}"), std::string::npos);
    }
    // The loop checks nothing when no request matches, so the flag proves that a re-post was
    // really examined.
    EXPECT_TRUE(sawRepost);
}

// The reproduction of a damaged preference file (the committed one was cut mid-save): the message
// identifiers must not start again at 1, or the collector drops every later post as a repeat and
// the client takes the answer as delivery.
TEST_F(BICollectorTest, ADamagedPreferenceFileLosesNoLaterRecord) {
    const std::filesystem::path folder = dir.path() / "persistent";
    UsePersistentFolder(folder);
    StartNetwork(server.Origin());
    CreateBI();
    std::map<std::string, int> expected;
    for (int i = 0; i < 40; ++i) {
        bi->SendBIInfoImmediately("e", "", "", std::to_string(i));
        expected[std::to_string(i)] = 1;
        // Draining after each event gives each its own post and identifier, so the first run uses
        // up at least 40. Were numbering to restart at 1, events 40 to 79 would reuse identifiers
        // the collector already knows.
        ASSERT_TRUE(PumpUntil([&] { return Drained(); }));
    }
    RestartApp();
    // Written after the old run has ended, so its shutdown cannot overwrite the damage, and before
    // the new run starts using the folder.
    testsupport::WriteFile(folder / engine::PreferenceStore::FILE_NAME, testsupport::ReadFixtureText("net/data/damaged_prefs.json"));
    UsePersistentFolder(folder);
    StartNetwork(server.Origin());
    CreateBI();
    bi->RecoverCacheLogs();
    for (int i = 40; i < 80; ++i) {
        bi->SendBIInfoImmediately("e", "", "", std::to_string(i));
        expected[std::to_string(i)] = 1;
        ASSERT_TRUE(PumpUntil([&] { return Drained(); }));
    }
    // A dropped record shows up as a missing key, a repeated one as a count of 2.
    EXPECT_EQ(collector->DeliveredCounts(), expected);
    EXPECT_EQ(collector->CheckIdentity(), "");
}

}  // namespace
