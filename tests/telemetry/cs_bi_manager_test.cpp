// CSBIManager with its posts captured by the test hook: records, pacing, back-off, watchdog,
// forced posts, durability of the queue, restoring and bounds. The network itself is covered by
// bi_collector_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/player_prefs.h"
#include "support/fixture_file.h"
#include "telemetry/bi_fixture.h"

namespace {

using bitest::BITest;

// How the hook treats one post: Fail and Succeed call the manager's callback at once with false or
// true, while Pending stores the callback so that the test decides when, and whether, an answer
// arrives.
enum Answer { Pending = -1, Fail = 0, Succeed = 1 };

// Captures every post; answers it at once or keeps it pending for the test.
struct Posts {
    // One captured post with the value of Posts::frame when it was made. Frame 0 means that it
    // left before the first Run, directly from a call such as SendBIInfoImmediately.
    struct Seen {
        int frame;
        CSBIManager::Post post;
    };
    std::vector<Seen> seen;
    // Callbacks of the posts left unanswered, in post order. An index matches the one in seen only
    // while no earlier post was answered at once. Calling a callback leaves it here, so a test can
    // answer the same post twice.
    std::vector<CSBIManager::PostDone> pending;
    std::vector<Answer> answers;  // per post in order; the last one repeats; empty: Pending
    int frame = 0;
    std::function<void(const CSBIManager::Post&)> onPost;

    // The hook keeps a pointer to this object, so the object has to stay in place for as long as
    // the manager may post, its quit included. Assigning a fresh Posts{} to the fixture member
    // empties the record but leaves that pointer valid.
    void Install(CSBIManager* bi) {
        bi->SetPostHookForTests([this](const CSBIManager::Post& post, CSBIManager::PostDone done) {
            seen.push_back({frame, post});
            if (onPost) onPost(post);
            // The post has already been added to seen, so its size is the post's number counted
            // from 1. With answers {Fail, Succeed}, post 1 takes index 0 and fails; post 3 takes
            // min(3, 2) - 1 = 1 and succeeds.
            const Answer a = answers.empty() ? Pending : answers[std::min(seen.size(), answers.size()) - 1];
            if (a == Pending)
                pending.push_back(std::move(done));
            else
                done(a == Succeed);
        });
    }
    std::vector<int> Frames() const {
        std::vector<int> out;
        for (const Seen& s : seen) out.push_back(s.frame);
        return out;
    }
    // Throws when there is no post i. The parsed body is dereferenced unchecked, so the post must
    // carry a well-formed BI body.
    std::vector<std::string> Messages(std::size_t i) const { return *bitest::BodyMessages(seen.at(i).post.body); }
};

class CSBIManagerTest : public BITest {
protected:
    // The network manager comes first because it hands out the message identifiers. It is created
    // only when net is null, which RestartApp makes it, so a restarted app gets a new one. Set
    // posts.answers after any reset of posts, or the reset clears them.
    CSBIManager* CreateHooked(const CSBIManager::Options& options = FastOptions()) {
        if (!net) CreateIdOnlyNetwork();
        CreateBI(options);
        posts.Install(bi);
        return bi;
    }
    // Runs frames one at a time so posts know the frame they happened in.
    void Run(int n, float dt = 0.1f) {
        // The number goes up before the frame runs, so the first frame is 1 and a post made in the
        // 31st frame is recorded as 31.
        for (int i = 0; i < n; ++i) {
            ++posts.frame;
            Frames(1, dt);
        }
    }
    // The msg of each record is its running number: Send(2, 3) logs "3" and "4". Tests compare
    // these numbers to find lost, repeated or reordered records. Nothing reaches the disk or the
    // network until a frame, a pause or an immediate send.
    void Send(int n, int from = 0) {
        for (int i = from; i < from + n; ++i) bi->SendBIInfo("e", "", "", std::to_string(i));
    }
    // Flattens the entries in queue order, so the result shows the order of the records but not
    // how they are grouped into entries.
    std::vector<std::string> QueueMessages() {
        std::vector<std::string> out;
        for (const ReqData& e : bi->Entries())
            for (const std::string& r : e.messageList) out.push_back(bitest::RecordMember(r, "msg"));
        return out;
    }

    Posts posts;
};

// ---- records -------------------------------------------------------------------------------

TEST_F(CSBIManagerTest, GoldenRecordFromFixedDeviceFacts) {
    // Stored before the manager exists, so the first record has to find the user id in the
    // preferences; without it the record would say 0.
    Vantio::PlayerPrefsT::SetInt(ProjectConfig::UserIdKey, 4321);
    CreateBI();
    bi->SendBIInfo("net", "initialize", "boot", "hello");
    ASSERT_EQ(bi->Entries().size(), 1u);
    // Identifier 0 marks an entry that was never posted. A real one is assigned only when the
    // entry is about to leave.
    EXPECT_EQ(bi->Entries()[0].messageId, 0u);
    EXPECT_EQ(bi->Entries()[0].messageList.at(0),
              Golden("\"event\":\"net\",\"action\":\"initialize\",\"scene\":\"boot\",\"msg\":\"hello\",", 1, "4321"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log,
                               "[CSBILog]添加一条待发送的BIInfo, event = net, scene = boot, action = initialize, msg = hello"));

    // The scripts' user id wins over the stored one; mobile data is 1.
    bi->SetUserId(99);
    engine::Device::SetInternetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    // Empty action, scene and msg are left out of the record instead of being written as empty
    // members, which is why the expected text starts with the event alone.
    bi->SendBIInfo("e", "", "", "");
    EXPECT_EQ(bi->Entries()[1].messageList.at(0), Golden("\"event\":\"e\",", 2, "99", "0", 1));
}

TEST_F(CSBIManagerTest, ServerTimeEstimateFollowsTheDeltaAndNeverGoesBack) {
    CreateBI();
    bi->SendBIInfo("e", "", "", "");
    // Five frames of 1 s put the clock at 5 s, so a delta of 1000 gives a cs_time of 1005. The
    // record logged before the delta was set says 0.
    Frames(5, 1.0f);  // real time since start: 5 s
    bi->SetServerTimeDelta(1000);
    bi->SendBIInfo("e", "", "", "");
    Frames(1, 0.5f);  // 5.5 s: whole seconds are still 5
    bi->SendBIInfo("e", "", "", "");
    // A delta of 0 means that the server time is unknown: the record says "0", not the 5 elapsed
    // seconds.
    bi->SetServerTimeDelta(0);
    bi->SendBIInfo("e", "", "", "");
    std::vector<std::string> cs;
    for (const ReqData& e : bi->Entries()) cs.push_back(bitest::RecordMember(e.messageList[0], "cs_time"));
    EXPECT_EQ(cs, (std::vector<std::string>{"0", "1005", "1005", "0"}));
}

TEST_F(CSBIManagerTest, RecordCounterIsConsecutiveAcrossRestartsEvenWhenThePreferencesWereLost) {
    CreateBI();
    bi->SendBIInfo("e", "", "", "");
    bi->SendBIInfo("e", "", "", "");
    RestartApp();
    UsePersistentFolder(dir.path() / "persistent");
    CreateBI();
    bi->SendBIInfo("e", "", "", "");
    // The counter continues at 3 in the new run, because the two records of the first run had
    // already used 1 and 2.
    EXPECT_EQ(Vantio::PlayerPrefsT::GetInt(CSBIManager::BIMsgIdKey, 0), 3);
    ASSERT_EQ(bi->Entries().size(), 2u);  // the first two were combined on quit
    EXPECT_EQ(bitest::RecordMember(bi->Entries()[1].messageList[0], "bi_id"), "3");

    // A crash can lose the preference store but not the cache: the counter still goes on.
    RestartApp();
    // The file is removed after RestartApp, since the quit of the old app could write it again,
    // and before the new manager reads its counter. Only the number kept in the cache file is
    // left, which makes the next record 4 and not 1.
    std::filesystem::remove(dir.path() / "persistent" / engine::PreferenceStore::FILE_NAME);
    UsePersistentFolder(dir.path() / "persistent");
    CreateBI();
    bi->SendBIInfo("e", "", "", "");
    EXPECT_EQ(bitest::RecordMember(bi->Entries().back().messageList[0], "bi_id"), "4");
}

TEST_F(CSBIManagerTest, OversizedRecordIsRefusedAndCounted) {
    CSBIManager::Options o = FastOptions();
    // The message alone has 2000 bytes, so the record exceeds 1024 whatever its other members add.
    o.maxRecordBytes = 1024;
    CreateBI(o);
    bi->SendBIInfo("e", "", "", std::string(2000, 'x'));
    EXPECT_TRUE(bi->Entries().empty());
    EXPECT_EQ(bi->DroppedRecordCount(), 1u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "is dropped, event = e"));
}

// ---- pacing --------------------------------------------------------------------------------

TEST_F(CSBIManagerTest, FramePatternTable) {
    // Frames of 0.1 s; back-off 1, 2, 4, 8 s (capped); watchdog 20 s. Expected frames worked by
    // hand: an attempt is made on every 31st connected frame when no normal post is in flight and
    // the back-off has passed. The game logs a record every frame (or none).
    auto frames = [](std::initializer_list<std::pair<int, char>> runs) {
        // Turns runs into one character per frame: {{10, 'c'}, {5, 'n'}} becomes ten c followed by
        // five n.
        std::string out;
        for (auto [n, c] : runs) out.append(static_cast<std::size_t>(n), c);
        return out;
    };
    struct Row {
        const char* name;
        std::string pattern;  // 'c' connected frame, 'n' no connection
        std::vector<Answer> answers;
        bool logging;  // a record every frame
        std::vector<int> attempts;
    };
    // In "failures back off" the waits are 10, 20, 40 and 80 frames. The failure at 93 allows a
    // post from 133, and the next multiple of 31 is 155; from there 235 leads to 248. In the
    // watchdog row the post of frame 31 is given up at about 231, a back-off of 10 frames follows,
    // and the next attempt is again 248. Frames without connection shift the count: 31 + 5 = 36.
    const Row rows[] = {
        {"every 31st frame", frames({{100, 'c'}}), {Succeed}, true, {31, 62, 93}},
        {"frames without connection are not counted", frames({{10, 'c'}, {5, 'n'}, {60, 'c'}}), {Succeed}, true, {36, 67}},
        {"long disconnection", frames({{20, 'c'}, {500, 'n'}, {11, 'c'}}), {Succeed}, true, {531}},
        {"empty queue: nothing", frames({{100, 'c'}}), {Succeed}, false, {}},
        {"one normal post at a time", frames({{100, 'c'}}), {}, true, {31}},
        {"the watchdog frees a stuck post", frames({{260, 'c'}}), {}, true, {31, 248}},
        {"failures back off", frames({{260, 'c'}}), {Fail}, true, {31, 62, 93, 155, 248}},
        {"a success ends the back-off", frames({{160, 'c'}}), {Fail, Fail, Succeed}, true, {31, 62, 93, 124, 155}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The old app must quit before posts is replaced, because its quit can still post into the
        // old record. A folder of its own keeps each row from loading the queue left by the row
        // before.
        RestartApp();
        UsePersistentFolder(dir.path() / row.name);
        posts = Posts{};
        CreateHooked();
        posts.answers = row.answers;
        int logged = 0;
        for (char c : row.pattern) {
            // Logged before the frame runs, so the queue already holds something in the frame of
            // an attempt.
            if (row.logging) Send(1, logged++);
            engine::Device::SetInternetReachability(c == 'c' ? engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                                             : engine::NetworkReachability::NotReachable);
            Run(1);
        }
        EXPECT_EQ(posts.Frames(), row.attempts);
    }
}

// Sustained logging above one record per post: every normal post carries what was queued (within
// the chunk limits), so nothing is dropped while the game runs and the cadence stays 31 frames.
TEST_F(CSBIManagerTest, NormalPostsCarryEveryQueuedRecordSoSustainedLoadDropsNothing) {
    CSBIManager::Options o = FastOptions();
    // One chunk has room for the 93 records of an interval. The queue limit of 1000 is well below
    // the 1860 records logged in 620 frames, so posts that carried too little would end in drops.
    o.chunk.maxRecords = 150;
    o.limits.maxRecords = 1000;
    CreateHooked(o);
    posts.answers = {Succeed};
    int logged = 0;
    for (int frame = 0; frame < 31 * 20; ++frame) {
        Send(3, logged);  // 3 records a frame: 93 per post, against a queue of 1000
        logged += 3;
        Run(1);
    }
    ASSERT_FALSE(posts.seen.empty());
    EXPECT_EQ(posts.seen.front().frame, 31);
    for (std::size_t i = 1; i < posts.seen.size(); ++i) EXPECT_EQ(posts.seen[i].frame - posts.seen[i - 1].frame, 31);
    std::vector<std::string> delivered;
    for (std::size_t i = 0; i < posts.seen.size(); ++i) {
        const auto messages = posts.Messages(i);
        EXPECT_LE(messages.size(), o.chunk.maxRecords);
        delivered.insert(delivered.end(), messages.begin(), messages.end());
    }
    // What is still queued is added behind the delivered records, so the comparison does not
    // depend on where the last post falls. Comparing the whole lists checks loss, repetition and
    // order at once.
    const auto queued = QueueMessages();
    delivered.insert(delivered.end(), queued.begin(), queued.end());
    std::vector<std::string> expected;
    for (int i = 0; i < logged; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(delivered, expected) << "records lost or out of order";
}

TEST_F(CSBIManagerTest, RetriesKeepTheirIdentifierAndSayAppOne) {
    CreateHooked();
    posts.answers = {Fail, Succeed};
    Send(2);
    // The failure in frame 31 starts a back-off of 1 s, or 10 frames. It is over well before frame
    // 62, where the second Run ends with the retry.
    Run(31);
    Send(1, 2);  // logged after the first post: not part of its retry
    Run(31);
    ASSERT_EQ(posts.seen.size(), 2u);
    // References into the vector seen: they stay valid only because no further post is captured in
    // this test.
    const CSBIManager::Post& first = posts.seen[0].post;
    const CSBIManager::Post& retry = posts.seen[1].post;
    EXPECT_NE(first.messageId, 0u);
    EXPECT_EQ(retry.messageId, first.messageId);
    EXPECT_EQ(first.appFlag, 0);
    EXPECT_EQ(retry.appFlag, 1);
    // 7 is the length of ";app(0)", which has to be the very end of the client text.
    EXPECT_EQ(first.gameClient.substr(first.gameClient.size() - 7), ";app(0)");
    EXPECT_EQ(retry.gameClient.substr(retry.gameClient.size() - 7), ";app(1)");
    EXPECT_EQ(posts.Messages(0), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(posts.Messages(1), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(QueueMessages(), (std::vector<std::string>{"2"}));  // only the acknowledged entry left
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning,
                               "[CSBILog]step.send callback收到一条普通CacheLog请求回复，失败，messageId = " +
                                   std::to_string(first.messageId)));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[CSBILog]step.send callback 收到一条普通CacheLog请求回复，成功，messageId = " +
                                                         std::to_string(first.messageId)));
}

TEST_F(CSBIManagerTest, AResetSequenceNeverGivesAQueuedIdentifierToAnotherEntry) {
    CreateHooked();
    posts.answers = {Fail};
    bi->SendBIInfoImmediately("e", "", "", "0");
    // The sequence would now hand out 1 again, although the failed entry is still queued under 1.
    // The next post must skip it and take 2; otherwise a collector that de-duplicates by
    // identifier would discard one of the two.
    net->ResetMessageId();  // the scripts may do this at any time
    Send(1, 1);
    // The pause posts only the new record. The failed entry keeps its place and its identifier for
    // a later retry and is not merged into this post.
    engine_->SetPaused(true);
    ASSERT_EQ(posts.seen.size(), 2u);
    EXPECT_EQ(posts.seen[0].post.messageId, 1u);
    EXPECT_EQ(posts.seen[1].post.messageId, 2u);  // 1 is still queued
    ASSERT_EQ(bi->Entries().size(), 2u);
    EXPECT_NE(bi->Entries()[0].messageId, bi->Entries()[1].messageId);
}

TEST_F(CSBIManagerTest, SendImmediatelyPostsAtOnceButOneAtATime) {
    CreateHooked();
    bi->SendBIInfoImmediately("net", "initialize", "", "");
    ASSERT_EQ(posts.seen.size(), 1u);
    // Frame 0 shows that the post left inside the call, without waiting for a frame.
    EXPECT_EQ(posts.seen[0].frame, 0);
    bi->SendBIInfoImmediately("e", "", "", "");
    EXPECT_EQ(posts.seen.size(), 1u);  // the first is still in flight
    EXPECT_EQ(bi->State(), CSBIManager::SendState::Sending);
    // The answer frees the single slot for normal posts. The second record stayed in the queue
    // meanwhile, and the third call can post again.
    posts.pending.at(0)(true);
    EXPECT_EQ(bi->State(), CSBIManager::SendState::Idle);
    bi->SendBIInfoImmediately("e", "", "", "");
    EXPECT_EQ(posts.seen.size(), 2u);
}

TEST_F(CSBIManagerTest, LateAnswersAfterTheWatchdogAreHonouredOnce) {
    CreateHooked();
    Send(1);
    Run(31);
    ASSERT_EQ(posts.pending.size(), 1u);
    // The post left at 3.1 s, so the watchdog of 20 s ends it at about 23.1 s. These frames stop
    // at 241, before the next attempt in frame 248, so no second post disturbs the test.
    Run(210);  // 24 s: the watchdog gave up on it
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[CSBILog]step.watchdog no answer for messageId"));
    EXPECT_FALSE(bi->IsSending());
    EXPECT_EQ(bi->ConsecutiveFailures(), 1);
    // A late success still removes the entry and clears the failure that the watchdog had counted.
    // Without this the records would be sent again.
    posts.pending[0](true);  // the collector had it after all
    EXPECT_TRUE(bi->Entries().empty());
    EXPECT_EQ(bi->ConsecutiveFailures(), 0);
    posts.pending[0](false);  // a second answer to the same post changes nothing
    EXPECT_EQ(bi->ConsecutiveFailures(), 0);
}

// There is no value to compare here: a callback that reached into the destroyed manager would show
// as a crash or a sanitizer report.
TEST_F(CSBIManagerTest, AnswersAfterTheManagerIsGoneAreIgnored) {
    CreateHooked();
    Send(1);
    Run(31);
    ASSERT_EQ(posts.pending.size(), 1u);
    engine::Destroy(&bi->sceneObject());
    Frames(1);
    bi = nullptr;
    posts.pending[0](true);  // must not touch the destroyed manager
    SUCCEED();
}

// ---- durability ----------------------------------------------------------------------------

TEST_F(CSBIManagerTest, QueueReachesTheDiskOncePerFrame) {
    CreateHooked();
    Send(3);
    // Logging alone writes nothing. The frame that follows saves the three records together.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "persistent" / CSBIManager::CACHE_FILE_NAME));
    Run(1);
    BICache onDisk;
    std::vector<std::string> problems;
    onDisk.Load(dir.path() / "persistent" / CSBIManager::CACHE_FILE_NAME, problems);
    EXPECT_EQ(onDisk.RecordCount(), 3u);
    // The record counter is saved with the queue, which lets it go on after the preference store
    // is lost.
    EXPECT_EQ(onDisk.biMsgId, 3u);
    const auto stamp = std::filesystem::last_write_time(dir.path() / "persistent" / CSBIManager::CACHE_FILE_NAME);
    // The time is moved back an hour so that a rewrite shows up even if it falls within the
    // resolution of the file clock.
    std::filesystem::last_write_time(dir.path() / "persistent" / CSBIManager::CACHE_FILE_NAME,
                                     stamp - std::chrono::hours(1));
    Run(5);  // nothing changed: nothing written
    EXPECT_EQ(std::filesystem::last_write_time(dir.path() / "persistent" / CSBIManager::CACHE_FILE_NAME),
              stamp - std::chrono::hours(1));
}

TEST_F(CSBIManagerTest, SlowSavesDeferFrameSavesButNeverPauseSaves) {
    CSBIManager::Options o = FastOptions();
    o.slowSaveSeconds = 0;    // every save counts as slow ...
    o.maxSaveShare = 1e-9;    // ... and defers the next frame save for a very long time
    CreateBI(o);
    // Loads the file into a separate BICache, so the count comes from the disk and not from the
    // manager's memory.
    auto onDisk = [&] {
        BICache disk;
        std::vector<std::string> problems;
        disk.Load(dir.path() / "persistent" / CSBIManager::CACHE_FILE_NAME, problems);
        return disk.RecordCount();
    };
    Send(1);
    Run(1);
    // The first save has no slow save before it and is therefore not deferred. It is the one that
    // puts off the save of the next record.
    EXPECT_EQ(onDisk(), 1u);
    Send(1, 1);
    Run(5);
    EXPECT_EQ(onDisk(), 1u);  // deferred
    engine_->SetPaused(true);
    EXPECT_EQ(onDisk(), 2u);  // a pause saves at once
}

TEST_F(CSBIManagerTest, IdentifierIsOnDiskBeforeThePostLeaves) {
    CreateHooked();
    std::vector<bool> onDiskAtPost;
    posts.onPost = [&](const CSBIManager::Post& post) {
        BICache disk;
        std::vector<std::string> problems;
        disk.Load(dir.path() / "persistent" / CSBIManager::CACHE_FILE_NAME, problems);
        // Runs inside the hook, before the answer. If the identifier were saved only afterwards, a
        // kill in between would leave records that may have arrived but would be sent again under
        // another identifier.
        onDiskAtPost.push_back(disk.Find(post.messageId) != nullptr);
    };
    posts.answers = {Fail};
    Send(1);
    bi->SendBIInfoImmediately("e", "", "", "1");
    Send(2, 2);
    // No time has passed since the failed post, so its back-off still holds. A forced post leaves
    // regardless and carries records 2 and 3, which makes two captured posts.
    engine_->SetPaused(true);
    EXPECT_EQ(onDiskAtPost, (std::vector<bool>{true, true}));
}

TEST_F(CSBIManagerTest, PauseCombinesTheQueueIntoOneForcedPost) {
    CreateHooked();
    Send(3);
    engine_->SetPaused(true);
    ASSERT_EQ(posts.seen.size(), 1u);
    EXPECT_TRUE(posts.seen[0].post.forced);
    // Being forced does not make a post a retry: the flag is 0 because these records leave for the
    // first time.
    EXPECT_EQ(posts.seen[0].post.appFlag, 0);
    EXPECT_EQ(posts.Messages(0), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[CSBILog]step.force send 强制发送所有CacheLog,并保存到PlayerPrefs"));
    ASSERT_EQ(bi->Entries().size(), 1u);  // kept until acknowledged
    posts.pending[0](true);
    EXPECT_TRUE(bi->Entries().empty());
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[CSBILog]step.force send callback 收到一条Force CacheLog请求回复，messageId = " +
                                                         std::to_string(posts.seen[0].post.messageId)));
}

TEST_F(CSBIManagerTest, OverlappingForcedPostsNeverShareOrOverwriteRecords) {
    CreateHooked();
    Send(2);
    engine_->SetPaused(true);  // post A: 0, 1 (no answer yet)
    engine_->SetPaused(false);
    Send(1, 2);
    engine_->SetPaused(true);  // post B: only 2
    ASSERT_EQ(posts.seen.size(), 2u);
    EXPECT_EQ(posts.Messages(0), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(posts.Messages(1), (std::vector<std::string>{"2"}));
    const std::uint64_t a = posts.seen[0].post.messageId, b = posts.seen[1].post.messageId;
    EXPECT_NE(a, b);
    // Answered in the reverse order of sending, so each answer has to find its entry by identifier
    // and not by position in the queue.
    posts.pending[1](true);   // B acknowledged: only B leaves
    posts.pending[0](false);  // A failed: A stays, with its identifier
    ASSERT_EQ(bi->Entries().size(), 1u);
    EXPECT_EQ(bi->Entries()[0].messageId, a);
    engine_->SetPaused(false);
    posts.answers = {Succeed};
    // 62 frames contain two attempts. The first one after the back-off succeeds and empties the
    // queue, so exactly one more post is expected.
    Run(62);  // after the back-off, A again under its own identifier
    ASSERT_EQ(posts.seen.size(), 3u);
    EXPECT_EQ(posts.seen[2].post.messageId, a);
    EXPECT_EQ(posts.seen[2].post.appFlag, 1);
    EXPECT_TRUE(bi->Entries().empty());
}

TEST_F(CSBIManagerTest, ForcedPostWithoutANetworkStillSaves) {
    // With neither a network manager nor a hook the post fails at once, and the entry must stay in
    // the queue and reach the disk.
    CreateBI();  // no network manager at all
    Send(2);
    engine_->SetPaused(true);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[CSBILog]step.force send callback 收到一条Force CacheLog请求回复，失败，messageId = 0"));
    BICache disk;
    std::vector<std::string> problems;
    disk.Load(dir.path() / "persistent" / CSBIManager::CACHE_FILE_NAME, problems);
    EXPECT_EQ(disk.RecordCount(), 2u);
    ASSERT_EQ(disk.EntryCount(), 1u);
    EXPECT_EQ(disk.Entries()[0].messageId, 0u);  // never posted: no identifier spent
}

TEST_F(CSBIManagerTest, KillDuringAForcedPostRestoresTheRecordsUnderTheLostIdentifier) {
    CreateHooked();
    Send(3);
    std::map<std::string, std::string> cacheAtPost;
    std::string prefsAtPost;
    posts.onPost = [&](const CSBIManager::Post&) {
        // Copied at the moment of the post, so whatever the pause handler writes later is not part
        // of what the next start finds.
        cacheAtPost = CacheFiles();
        prefsAtPost = testsupport::ReadFile(dir.path() / "persistent" / engine::PreferenceStore::FILE_NAME);
    };
    engine_->SetPaused(true);
    ASSERT_EQ(posts.seen.size(), 1u);
    const std::uint64_t lost = posts.seen[0].post.messageId;

    // What the disk held when the process died: the next start sees exactly that.
    WriteCacheFiles(dir.path() / "after", cacheAtPost);
    testsupport::WriteFile(dir.path() / "after" / engine::PreferenceStore::FILE_NAME, prefsAtPost);
    RestartApp();
    UsePersistentFolder(dir.path() / "after");
    posts = Posts{};
    CreateHooked();
    bi->RecoverCacheLogs();
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[CSBILog]step.recover 恢复一条待发送的CacheLog, messageId = " + std::to_string(lost)));
    ASSERT_EQ(bi->Entries().size(), 1u);
    EXPECT_EQ(bi->Entries()[0].messageId, lost);
    for (const std::string& r : bi->Entries()[0].messageList) EXPECT_EQ(bitest::RecordMember(r, "recover"), "1");
    posts.answers = {Succeed};
    Run(31);
    ASSERT_EQ(posts.seen.size(), 1u);
    EXPECT_EQ(posts.seen[0].post.messageId, lost);
    // The lost post may have reached the collector before the kill, so the first post after the
    // restart already counts as a retry and reuses the identifier for de-duplication.
    EXPECT_EQ(posts.seen[0].post.appFlag, 1);
    EXPECT_EQ(posts.Messages(0), (std::vector<std::string>{"0", "1", "2"}));
    // New identifiers never repeat the lost one.
    Send(1, 3);
    Run(31);
    ASSERT_EQ(posts.seen.size(), 2u);
    EXPECT_GT(posts.seen[1].post.messageId, lost);
}

// The first three records pass through two restarts and the other two through one, yet each must
// carry the recover mark a single time.
TEST_F(CSBIManagerTest, RestoringTwiceMarksOnce) {
    CreateHooked();
    Send(3);
    Run(1);
    RestartApp();  // quit: a forced post without answer
    UsePersistentFolder(dir.path() / "persistent");
    posts = Posts{};
    CreateHooked();
    Send(2, 3);
    RestartApp();
    UsePersistentFolder(dir.path() / "persistent");
    posts = Posts{};
    CreateBI();  // no network, no hook: the quit below only saves
    bi->RecoverCacheLogs();
    ASSERT_EQ(bi->Entries().size(), 2u);
    EXPECT_NE(bi->Entries()[0].messageId, 0u);  // the first quit's post, under its identifier
    EXPECT_EQ(bi->Entries()[0].messageList.size(), 3u);
    EXPECT_EQ(bi->Entries()[1].messageList.size(), 2u);
    for (const ReqData& e : bi->Entries())
        for (const std::string& r : e.messageList) {
            // The mark has 14 characters and the closing brace one, so a position of size - 15
            // means that it is the last member of the record.
            EXPECT_EQ(r.find(",\"recover\":\"1\""), r.size() - 15) << r;
            // The first and the last occurrence are the same, so the mark is there only once.
            EXPECT_EQ(r.find(",\"recover\":\"1\""), r.rfind(",\"recover\":\"1\"")) << r;
        }
}

TEST_F(CSBIManagerTest, NeverPostedEntriesAreCombinedOnRestore) {
    CSBIManager::Options o = FastOptions();
    o.chunk.maxRecords = 4;
    CreateHooked(o);
    posts.answers = {Fail};
    Send(1);
    bi->SendBIInfoImmediately("e", "", "", "1");  // posts "0" and "1" together: they keep their identifier
    // Records 2 to 6 have no identifier and may be regrouped: with chunks of at most 4 they come
    // back as one entry of four and one of one. Records 0 and 1 stay together, since their
    // identifier already stands for exactly these two.
    Send(5, 2);
    Run(1);
    const std::uint64_t posted = posts.seen.at(0).post.messageId;
    // Killed here: the next start sees this file.
    WriteCacheFiles(dir.path() / "after", CacheFiles());
    RestartApp();
    UsePersistentFolder(dir.path() / "after");
    posts = Posts{};
    CreateBI(o);
    bi->RecoverCacheLogs();
    ASSERT_EQ(bi->Entries().size(), 3u);
    EXPECT_EQ(bi->Entries()[0].messageId, posted);
    EXPECT_EQ(QueueMessages(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(bi->Entries()[0].messageList.size(), 2u);
    EXPECT_EQ(bi->Entries()[1].messageList.size(), 4u);  // the never-posted ones, in chunks of at most 4
    EXPECT_EQ(bi->Entries()[2].messageList.size(), 1u);
}

TEST_F(CSBIManagerTest, NothingToRecoverIsSaid) {
    CreateBI();
    bi->RecoverCacheLogs();
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[CSBILog]step.recover 没有需要恢复的CacheLog"));
}

TEST_F(CSBIManagerTest, SavedEntryOfAnOlderClientIsTakenOver) {
    // Each element is a record text, JSON inside a JSON string, hence the double escaping. The
    // second record already has the recover mark and must not get another.
    const std::string records = "[\"{\\\"event\\\":\\\"a\\\"}\",\"{\\\"event\\\":\\\"b\\\",\\\"recover\\\":\\\"1\\\"}\"]";
    struct Row {
        const char* name;
        std::string saved, ids;
        std::vector<std::string> queued;  // records expected in the queue
        const char* log;
    };
    // The identifiers are a map from message identifier to true, and an entry listed there has
    // arrived and is not restored. When the map cannot be read, nothing proves delivery, so the
    // entry is restored under 55 and not lost.
    const Row rows[] = {
        {"restored", "{\"messageId\":55,\"messageList\":" + records + "}", "",
         {"{\"event\":\"a\",\"recover\":\"1\"}", "{\"event\":\"b\",\"recover\":\"1\"}"},
         "[CSBILog]step.recover 恢复一条待发送的CacheLog, messageId = 55"},
        {"already acknowledged", "{\"messageId\":55,\"messageList\":" + records + "}", "{\"55\":true}", {},
         "[CSBILog]step.recover 本条已发送成功，无需恢复， messageId = 55"},
        {"damaged identifiers are ignored", "{\"messageId\":55,\"messageList\":" + records + "}", "{oops",
         {"{\"event\":\"a\",\"recover\":\"1\"}", "{\"event\":\"b\",\"recover\":\"1\"}"},
         "[CSBILog]step.recover damaged SavedCacheLogMessageIds dropped"},
        {"damaged entry", "{\"messageId\":55,\"messageList\":[1", "", {}, "[CSBILog]step.recover damaged SavedCacheLogs dropped"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RestartApp();
        UsePersistentFolder(dir.path() / row.name);
        // Without this a line logged by an earlier row could satisfy the check of this one.
        log_.clear();
        // Both values are set after the switch to the row's folder and before the manager is
        // created, as an older client would have left them.
        Vantio::PlayerPrefsT::SetString(CSBIManager::savedCacheLogsKey, row.saved);
        Vantio::PlayerPrefsT::SetString(CSBIManager::savedCacheLogMessageIdsKey, row.ids);
        CreateBI();
        bi->RecoverCacheLogs();
        std::vector<std::string> queued;
        for (const ReqData& e : bi->Entries()) queued.insert(queued.end(), e.messageList.begin(), e.messageList.end());
        EXPECT_EQ(queued, row.queued);
        // Rows that restore nothing leave the queue empty, where reading the first entry would be
        // out of range.
        if (!row.queued.empty()) {
            EXPECT_EQ(bi->Entries()[0].messageId, 55u);
        }
        EXPECT_TRUE(LoggedContains(engine::LogType::Log, row.log) || LoggedContains(engine::LogType::Error, row.log));
        // A missing key would return the default "x", so the keys must still be present with their
        // old content overwritten. A second start then cannot take the same entry over again.
        EXPECT_EQ(Vantio::PlayerPrefsT::GetString(CSBIManager::savedCacheLogsKey, "x"), "");
        EXPECT_EQ(Vantio::PlayerPrefsT::GetString(CSBIManager::savedCacheLogMessageIdsKey, "x"), "");
    }
}

// A file of which nothing can be used (cut short, nested too deep) is logged, kept aside as it was
// and replaced by a sound one at the next save.
TEST_F(CSBIManagerTest, DamagedCacheFileIsKeptAsideAndDroppedWithALogLine) {
    const auto file = dir.path() / "persistent" / CSBIManager::CACHE_FILE_NAME;
    const std::string texts[] = {"{\"format\":1,\"entries\":[{\"messageId\":",
                                 testsupport::ReadFixtureText("telemetry/data/deep_bi_cache.json")};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 24));
        // The old app quits first, since its quit may save a cache. Clearing the folder then
        // removes that save and the file kept aside in the previous pass, so the expected name is
        // again ".aside-1".
        RestartApp();
        log_.clear();
        std::filesystem::remove_all(dir.path() / "persistent");
        testsupport::WriteFile(file, text);
        CreateHooked();
        bi->RecoverCacheLogs();
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[CSBILog]step.recover damaged saved BI cache"));
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[CSBILog]step.recover refused BI cache " + file.string() +
                                                               " kept aside as " + file.string() + ".aside-1"));
        EXPECT_TRUE(bi->Entries().empty());
        Send(1);
        Run(1);
        // Checked after the new save: the file kept aside still has the original text, while the
        // normal name holds a sound cache with the one new record.
        EXPECT_EQ(testsupport::ReadFile(file.string() + ".aside-1"), text);
        BICache disk;
        std::vector<std::string> problems;
        disk.Load(file, problems);
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(disk.RecordCount(), 1u);
    }
}

TEST_F(CSBIManagerTest, AnUnreadableCacheFileIsKeptAsideBeforeTheNextSave) {
    const auto file = dir.path() / "persistent" / CSBIManager::CACHE_FILE_NAME;
    std::filesystem::create_directories(file);  // a folder cannot be read as a file
    // The file inside shows that the folder was moved as a whole, with its content, and not
    // deleted to make way for the new cache.
    testsupport::WriteFile(file / "held", "unsent records");
    CreateHooked();
    bi->RecoverCacheLogs();
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[CSBILog]step.recover unreadable BI cache " + file.string() + " kept aside as " +
                                                           file.string() + ".aside-1"));
    Send(1);
    Run(1);
    EXPECT_EQ(testsupport::ReadFile(file.string() + ".aside-1/held"), "unsent records");
    BICache disk;
    std::vector<std::string> problems;
    EXPECT_EQ(disk.Load(file, problems), engine::ReadFileResult::Ok);
    EXPECT_EQ(disk.RecordCount(), 1u);
}

TEST_F(CSBIManagerTest, FullCacheDropsTheOldestAndReportsTheCount) {
    CSBIManager::Options o = FastOptions();
    o.limits.maxRecords = 5;
    CreateHooked(o);
    posts.answers = {Succeed};
    // Eight records against a limit of five: 0, 1 and 2 are pushed out one by one, and the log
    // line with the count 1 comes from the first of them.
    Send(8);
    EXPECT_EQ(QueueMessages(), (std::vector<std::string>{"3", "4", "5", "6", "7"}));
    EXPECT_EQ(bi->DroppedRecordCount(), 3u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[CSBILog]the BI cache is full: 1 oldest records dropped so far"));
    Run(31);  // "3" acknowledged: the drop report is queued
    const ReqData& last = bi->Entries().back();
    EXPECT_EQ(bitest::RecordMember(last.messageList[0], "event"), "bi_cache");
    EXPECT_EQ(bitest::RecordMember(last.messageList[0], "action"), "drop");
    // The msg of the report is the number of lost records, 8 - 5 = 3. Queued while the cache was
    // still full, the report would itself have pushed out another record.
    EXPECT_EQ(bitest::RecordMember(last.messageList[0], "msg"), "3");
}

}  // namespace
