// The profiler core: session identity, launch reports, launch steps, the burst watch, sessions and
// the counter registry.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>

#include "profiling/harbel_profiler.h"
#include "profiling/profiler_fixture.h"

namespace {

namespace CounterCategory = Harbel::Profiling::CounterCategory;
using Harbel::Profiling::HarbelProfiler;
using Harbel::Profiling::SessionInfo;
using Harbel::Profiling::SessionProfiler;
using testsupport::RecordingBI;
namespace fs = std::filesystem;

// The device members as a report writes them, without braces, so that the expected texts can
// splice them in between the times and the user members.
constexpr const char* DEVICE = R"("language":"English","model":"Test Phone 7","platform":"Linux","system":"TestOS 14")";
// A session is named by its start time in whole seconds, so a profiler made 3600 s later gets this
// number plus 3600.
constexpr std::int64_t SESSION = 1709629507;  // 2024-03-05 09:05:07 local
// 32 hex digits, the same text as in the session files written below.
constexpr const char* KNOWN_UUID = "0123456789abcdef0123456789abcdef";

// Adds what the core tests share: a later run of the program in the same folder, a reporter that
// records what is sent, and a way to plant a session file. The profiler reads that file when it is
// made, so a test has to write it before MakeProfiler or NextRun.
class ProfilerCoreTest : public testsupport::ProfilerTest {
protected:
    // A profiler of a later run: a new engine, the clocks moved on.
    HarbelProfiler* NextRun(double secondsLater) {
        // The old engine must go first: assigning a new one directly would build it while the old
        // one still exists. The singletons are cleared next, so that the new profiler does not
        // meet the old instance. Pointers and references into the earlier profiler must not be
        // used after this.
        engine_.reset();
        SingletonRegistry::ResetAllForTests();
        clock.Advance(secondsLater);
        engine_ = std::make_unique<engine::Engine>();
        return MakeProfiler();
    }
    // The reporter is shared with the test, which can go on reading what was sent after the
    // profiler has let go of it.
    std::shared_ptr<RecordingBI> Reporter(HarbelProfiler* p) {
        auto bi = std::make_shared<RecordingBI>();
        p->SetBI(bi);
        return bi;
    }
    void WriteSession(const std::string& text) { testsupport::WriteFile(dir.path() / "profiling.session", text); }
};

TEST_F(ProfilerCoreTest, FirstRunWritesANewIdentityAndTheNextRunReadsItBack) {
    HarbelProfiler* p = MakeProfiler();
    const SessionInfo& s = p->sessionInfo();
    EXPECT_EQ(s.session(), SESSION);
    // The uuid is new on a first run, so its form is checked and not its value.
    EXPECT_TRUE(SessionInfo::IsUuid(s.uuid())) << s.uuid();
    EXPECT_EQ(s.installSession(), SESSION);
    EXPECT_TRUE(s.installedThisSession());
    EXPECT_FALSE(s.registered());
    // A copy, because NextRun ends the profiler that s refers to.
    const std::string first = s.uuid();
    // The whole text is compared, which also fixes the order of the members and the 0 for "not
    // registered".
    EXPECT_EQ(SessionFile(), R"({"uuid":")" + first + R"(","userid":0,"installSession":1709629507,"registerSession":0})");
    auto bi = Reporter(p);
    ASSERT_NE(bi->BuildLaunchTime(), std::nullopt);
    // Yes-or-no members are written as the strings "true" and "false", not as JSON booleans.
    EXPECT_NE(bi->BuildLaunchTime()->find(R"("newInstall":"true")"), std::string::npos);

    HarbelProfiler* next = NextRun(3600);
    EXPECT_EQ(next->uuid(), first);
    // The session moves on with the clock while installSession stays at the first run; the two
    // being different is what makes this run no new install.
    EXPECT_EQ(next->session(), SESSION + 3600);
    EXPECT_EQ(next->sessionInfo().installSession(), SESSION);
    EXPECT_FALSE(next->sessionInfo().installedThisSession());
    EXPECT_NE(Reporter(next)->BuildLaunchTime()->find(R"("newInstall":"false")"), std::string::npos);
    EXPECT_TRUE(Logged(engine::LogType::Error).empty());
}

TEST_F(ProfilerCoreTest, ADamagedSessionFileIsReportedAndNotOverwrittenUntilTheNextSave) {
    // In order: nothing, a cut-off text, a wrong root type, a uuid of the right length that is not
    // hex, a userid of the wrong type, missing members, and nesting that would exhaust the stack
    // of a recursive parser.
    const std::string damaged[] = {
        "",
        "{\"uuid\":\"0123",
        "[1,2]",
        R"({"uuid":"not-hex-not-hex-not-hex-not-hex!","userid":1,"installSession":5,"registerSession":5})",
        R"({"uuid":"0123456789abcdef0123456789abcdef","userid":"7","installSession":5,"registerSession":5})",
        R"({"uuid":"0123456789abcdef0123456789abcdef","userid":7})",
        std::string(200000, '[') + std::string(200000, ']'),  // nested too deep to parse recursively
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text.substr(0, 60));
        // Cleared so that the error looked for below comes from this text and not from the one
        // before.
        log_.clear();
        WriteSession(text);
        HarbelProfiler* p = NextRun(1);
        const SessionInfo& s = p->sessionInfo();
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[HarbelProfiler] damaged session cache"));
        EXPECT_TRUE(SessionInfo::IsUuid(s.uuid()));
        // The other members fall back as a whole: the texts that hold userid 7 also end up with 0,
        // and the run counts as the install session.
        EXPECT_EQ(s.userid(), 0);
        EXPECT_EQ(s.registerSession(), 0);
        EXPECT_TRUE(s.installedThisSession());
        EXPECT_EQ(SessionFile(), text);  // kept as found until the identity is saved
        // Setting the user saves the identity, and this is the first moment when the damaged text
        // may be replaced.
        p->SetUserId(3, false);
        rapidjson::Document doc;
        doc.Parse(SessionFile().c_str());
        ASSERT_TRUE(doc.IsObject());
        // The saved uuid must be the one in use since the start, or the next run would look like
        // another install.
        EXPECT_EQ(std::string(doc["uuid"].GetString()), s.uuid());
        EXPECT_EQ(doc["userid"].GetInt(), 3);
    }
    // A valid uuid in an otherwise damaged file is kept: the install is the same.
    WriteSession(R"({"uuid":"0123456789abcdef0123456789abcdef","userid":7})");
    // The file lacks both session members and so counts as damaged, yet its uuid is well formed
    // and survives.
    EXPECT_EQ(NextRun(1)->uuid(), KNOWN_UUID);
}

TEST_F(ProfilerCoreTest, SetUserIdTracksRegistrationAndTheReportSaysSo) {
    HarbelProfiler* p = MakeProfiler();
    auto bi = Reporter(p);
    // The true says that this user registered now, which stamps registerSession with the current
    // session.
    p->SetUserId(5, true);
    EXPECT_EQ(p->sessionInfo().registerSession(), SESSION);
    EXPECT_TRUE(p->sessionInfo().registeredThisSession());
    p->SetUserId(7, false);  // another user: not registered in this session
    EXPECT_EQ(p->sessionInfo().registerSession(), 0);
    EXPECT_EQ(p->sessionInfo().userid(), 7);
    const std::string report = *bi->BuildLaunchTime();
    // The search text runs up to the closing brace, so it also pins userid, newUser and session as
    // the last members, in this order.
    EXPECT_NE(report.find(R"("userid":7,"newUser":"false","session":1709629507})"), std::string::npos) << report;
    EXPECT_NE(SessionFile().find(R"("userid":7,)"), std::string::npos);
    EXPECT_NE(SessionFile().find(R"("registerSession":0})"), std::string::npos);
    // The same user can still be marked as registered later; the unchanged id does not make the
    // call a no-op.
    p->SetUserId(7, true);
    EXPECT_EQ(p->sessionInfo().registerSession(), SESSION);
    p->SetUserId(0, true);  // logged out: no user, no registration
    EXPECT_EQ(p->sessionInfo().registerSession(), 0);
    // With userid 0 the report leaves the member out instead of writing a 0.
    EXPECT_EQ(bi->BuildLaunchTime()->find("userid"), std::string::npos);
}

TEST_F(ProfilerCoreTest, GoldenLaunchReports) {
    // A fixed uuid and an install session before this run make the whole report predictable,
    // including "newInstall":"false".
    WriteSession(R"({"uuid":"0123456789abcdef0123456789abcdef","userid":0,"installSession":1709000000,"registerSession":0})");
    Frame(0.75f);
    Frame(0.5f);  // the process has run 1.25 s when the profiler starts
    HarbelProfiler* p = MakeProfiler();
    auto bi = Reporter(p);
    // The clock starts at 1709629507 and has moved on by 1.25 s; whole seconds give 1709629508.
    const std::string user = R"("uuid":"0123456789abcdef0123456789abcdef","newInstall":"false","session":1709629508)";

    ASSERT_TRUE(bi->sent.empty());
    Frame(0.1f);  // the report task waits one frame, then sends once
    ASSERT_EQ(bi->sent.size(), 1u);
    EXPECT_TRUE(bi->sent[0].immediately);
    EXPECT_EQ(bi->sent[0].event, "launchTime");
    EXPECT_EQ(bi->sent[0].action, "");
    EXPECT_EQ(bi->sent[0].scene, "launch");
    // 1250 is the process time in milliseconds when the profiler started; the frame that the task
    // waited for is not in it.
    EXPECT_EQ(bi->sent[0].json, std::string(R"({"time":1250,)") + DEVICE + "," + user + "}");
    Frame(0.1f);
    EXPECT_EQ(bi->sent.size(), 1u);

    {
        // The step ends when the scope closes, so the 0.25 s that pass inside it are reported as
        // 250 ms.
        HarbelProfiler::LaunchTimeStamp step("setup");
        clock.Advance(0.25);
    }
    ASSERT_EQ(bi->sent.size(), 2u);
    EXPECT_EQ(bi->sent[1].scene, "setup");
    EXPECT_EQ(bi->sent[1].json, std::string(R"({"step":"setup","time":250,"gameTime":250,)") + DEVICE + "," + user + "}");

    // Declared outside a block so that the step stays open across the pause and can be ended by
    // hand.
    HarbelProfiler::LaunchTimeStamp addr("addr");
    clock.Advance(1);
    engine_->SetPaused(true);
    clock.Advance(30);
    engine_->SetPaused(false);
    clock.Advance(0.5);
    // 1 + 30 + 0.5 s have passed in all, while gameTime leaves out the 30 paused seconds and gives
    // 1500 ms. A second End returns -1 and sends nothing.
    EXPECT_FLOAT_EQ(addr.End(), 31.5f);
    EXPECT_FLOAT_EQ(addr.End(), -1.0f);
    ASSERT_EQ(bi->sent.size(), 3u);
    EXPECT_EQ(bi->sent[2].json, std::string(R"({"step":"addr","time":31500,"gameTime":1500,)") + DEVICE + "," + user + "}");

    // The sum is two frames of 0.1 s, the setup step of 0.25 s and the 31.5 s of "addr". Unlike
    // the first report, it leaves out the 1.25 s before the profiler started.
    p->EnterGame();  // 31.95 s after Init, 30 of them away
    ASSERT_EQ(bi->sent.size(), 4u);
    EXPECT_EQ(bi->sent[3].scene, "enterGame");
    EXPECT_EQ(bi->sent[3].json, std::string(R"({"step":"enterGame","time":31950,"gameTime":1950,)") + DEVICE + "," + user + "}");
    p->EnterGame();
    EXPECT_EQ(bi->sent.size(), 4u);  // reported once
}

TEST_F(ProfilerCoreTest, ReportTextsAreEscapedJson) {
    // Mixes characters that have a short JSON escape, a control character that has none, and text
    // outside ASCII.
    engine::Device::SetDeviceModel("Quote\" Back\\ Tab\t Line\n Bell\x07 中文");
    HarbelProfiler* p = MakeProfiler();
    auto bi = Reporter(p);
    const std::string json = *bi->BuildLaunchTime();
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_FALSE(doc.HasParseError()) << json;
    EXPECT_EQ(std::string(doc["model"].GetString()), "Quote\" Back\\ Tab\t Line\n Bell\x07 中文");
    EXPECT_NE(json.find(R"("model":"Quote\" Back\\ Tab\t Line\n Bell\u0007 中文")"), std::string::npos) << json;
    // Step names come from callers, so they need the same escaping as device texts.
    bi->SendLaunchTimeStamp("we\"ird", 0.5f, 0.25f);
    doc.Parse(bi->sent.back().json.c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_EQ(std::string(doc["step"].GetString()), "we\"ird");
    // At most three decimals, rounded, with trailing zeros and a bare point dropped: 0.0006
    // becomes 0.001. A small negative number that rounds to zero loses its sign as well.
    EXPECT_EQ(Harbel::Profiling::FormatFloat3(1.5f), "1.5");
    EXPECT_EQ(Harbel::Profiling::FormatFloat3(2.0f), "2");
    EXPECT_EQ(Harbel::Profiling::FormatFloat3(0.12345f), "0.123");
    EXPECT_EQ(Harbel::Profiling::FormatFloat3(0.0006f), "0.001");
    EXPECT_EQ(Harbel::Profiling::FormatFloat3(-0.0001f), "0");
    EXPECT_EQ(Harbel::Profiling::FormatFloat3(-3.25f), "-3.25");
}

// A reporter that adds members of its own through the hook, and builds a bare message to try the
// comma handling.
class CustomBI : public RecordingBI {
public:
    // Runs while a report is being built, after the session member and before the closing brace.
    // The written type picks the form: true comes out as the string "true", and 1 << 40 as
    // 1099511627776, which needs 64 bits.
    void AppendCustomUserInfo() override {
        AppendKeyValue("level", std::int32_t{12});
        AppendKeyValue("vip", true);
        AppendKeyValue("ratio", 0.5f);
        AppendKeyValue("coins", std::int64_t{1} << 40);
        // Plain info goes in unquoted and unescaped, so the caller must pass valid JSON members;
        // the comma before it is added by the reporter.
        AppendPlainInfo(R"("raw":[1,2])");
    }
    std::string Build() {
        BeginMessage();
        AppendPlainInfo("");  // an empty text first: the next member is still first
        AppendKeyValue("a", "x");
        return EndMessage();
    }
};

TEST_F(ProfilerCoreTest, SubclassesAddTheirOwnMembers) {
    HarbelProfiler* p = MakeProfiler();
    auto bi = std::make_shared<CustomBI>();
    p->SetBI(bi);
    // SetBI also links the reporter back to its profiler.
    EXPECT_EQ(bi->profiler(), p);
    const std::string json = *bi->BuildLaunchTime();
    EXPECT_NE(json.find(R"("session":1709629507,"level":12,"vip":"true","ratio":0.5,"coins":1099511627776,"raw":[1,2]})"),
              std::string::npos)
        << json;
    EXPECT_EQ(bi->Build(), R"({"a":"x"})");
}

TEST_F(ProfilerCoreTest, NoReporterNoReportAndNoRetry) {
    HarbelProfiler* p = MakeProfiler();
    Frame(0.1f);
    Frame(0.1f);  // the report task ran without a reporter
    // Installed after the report task has run, so the launch report is lost for this run and is
    // not sent later.
    auto bi = Reporter(p);
    for (int i = 0; i < 5; ++i) Frame(0.1f);
    EXPECT_TRUE(bi->sent.empty());
    auto step = p->AddLaunchTimeStamp("loaddata");
    EXPECT_GE(p->EndLaunchTimeStamp(step), 0.0f);
    // Steps do not depend on that task: they go to whichever reporter is set when they end.
    EXPECT_EQ(bi->sent.size(), 1u);
    // Without a reporter, the step in the next block ends silently. bi can still be read because
    // the test holds it too.
    p->SetBI(nullptr);
    { HarbelProfiler::LaunchTimeStamp quiet("loadlua"); }
    EXPECT_EQ(bi->sent.size(), 1u);

    // A reporter installed before the task runs is used.
    HarbelProfiler* q = NextRun(1);
    auto later = Reporter(q);
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(later->sent.size(), 1u);
    // A second Init must not start another report task, which would send the launch report twice.
    q->Init();  // runs once
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(later->sent.size(), 1u);
}

TEST_F(ProfilerCoreTest, LaunchStepsEndOnceAndStopAtEnterGame) {
    HarbelProfiler* p = MakeProfiler();
    auto bi = Reporter(p);
    // This step is ended by hand through the profiler, the same rules applying as for the scope
    // object: one result, then -1.
    auto step = p->AddLaunchTimeStamp("luaEngine");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->tag(), "launchTimeProfile");
    clock.Advance(0.5);
    EXPECT_FLOAT_EQ(p->EndLaunchTimeStamp(step), 0.5f);
    EXPECT_FLOAT_EQ(p->EndLaunchTimeStamp(step), -1.0f);  // already ended
    EXPECT_FLOAT_EQ(p->EndLaunchTimeStamp(p->CreateTimeStamp("other", "")), -1.0f);  // not a launch step
    EXPECT_FLOAT_EQ(p->EndLaunchTimeStamp(nullptr), -1.0f);
    EXPECT_EQ(bi->sent.size(), 1u);
    EXPECT_EQ(p->launchTimeProfiler().launchStepCount(), 1);
    EXPECT_EQ(p->launchTimeProfiler().GetLaunchStepAt(0), step);
    // An index past the end gives a null pointer, so callers can walk the steps without knowing
    // the count.
    EXPECT_EQ(p->launchTimeProfiler().GetLaunchStepAt(1), nullptr);

    // Two steps are left open on purpose, one plain and one held by a scope, to see what EnterGame
    // does with them.
    auto open = p->AddLaunchTimeStamp("luaInit");
    HarbelProfiler::LaunchTimeStamp scope("luaStart");
    EXPECT_FLOAT_EQ(p->launchTimeProfiler().enterGameTime(), 0.0f);
    clock.Advance(2);
    p->EnterGame();
    EXPECT_TRUE(p->launchTimeProfiler().isEnterGame());
    // 0.5 s of the first step plus the 2 s here, counted from the start of the profiler.
    EXPECT_FLOAT_EQ(p->launchTimeProfiler().enterGameRealTime(), 2.5f);
    EXPECT_EQ(p->AddLaunchTimeStamp("late"), nullptr);
    // EnterGame closes the launch phase: steps still open then end with -1 and are not reported.
    EXPECT_FLOAT_EQ(p->EndLaunchTimeStamp(open), -1.0f);
    EXPECT_FLOAT_EQ(scope.End(), -1.0f);
    EXPECT_EQ(bi->sent.size(), 2u);  // the step and "enterGame"
    HarbelProfiler::LaunchTimeStamp none("after");
    // No stamp is created after EnterGame, so code that still opens a launch scope gets an empty
    // one and needs no check of its own.
    EXPECT_EQ(none.stamp(), nullptr);
}

TEST_F(ProfilerCoreTest, LaunchStepScopeWithoutProfiler) {
    // With no profiler there is nothing to measure, but the scope keeps its name and its open or
    // closed state, so launch code can use it in the same way.
    HarbelProfiler::LaunchTimeStamp step("setup");
    EXPECT_EQ(step.stamp(), nullptr);
    EXPECT_EQ(step.name(), "setup");
    EXPECT_FALSE(step.closed());
    EXPECT_FLOAT_EQ(step.End(), -1.0f);
    EXPECT_TRUE(step.closed());
}

TEST_F(ProfilerCoreTest, LaunchStepScopeClosesOnceAlsoWhenMovedOrFailing) {
    HarbelProfiler* p = MakeProfiler();
    auto bi = Reporter(p);
    try {
        // Unwinding destroys the scope before the catch block is entered, which ends the step
        // after 0.125 s.
        HarbelProfiler::LaunchTimeStamp step("luaInit");
        clock.Advance(0.125);
        throw std::runtime_error("require('Main') failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(bi->sent.size(), 1u);  // the failing step still reports
    EXPECT_NE(bi->sent[0].json.find(R"("step":"luaInit","time":125,)"), std::string::npos);
    {
        HarbelProfiler::LaunchTimeStamp first("luaStart");
        // The step passes to the new object, and the old one must not end it again when both are
        // destroyed: one report here, two in total.
        HarbelProfiler::LaunchTimeStamp moved(std::move(first));
        moved.End();
        EXPECT_TRUE(moved.closed());
    }
    EXPECT_EQ(bi->sent.size(), 2u);
}

TEST_F(ProfilerCoreTest, ABurstOfSlowFramesIsReportedOnceAfterAQuietSecond) {
    HarbelProfiler* p = MakeProfiler();
    // The burst watch starts with EnterGame, so slow frames during launch do not reach the
    // listeners.
    p->EnterGame();
    EXPECT_TRUE(p->hiccupCheckRunning());
    std::vector<std::pair<int, int>> bursts, second;
    p->AddHiccupCallback([&](int frames, int longest) { bursts.emplace_back(frames, longest); });
    p->AddHiccupCallback([&](int frames, int longest) { second.emplace_back(frames, longest); });
    // Frames above 100 ms count: 150, 230 and 120 make three, the longest being 230. The 16 ms
    // frame in between does not split the burst, since it is far shorter than a quiet second.
    FramesOf({0.016f, 0.150f, 0.016f, 0.230f, 0.120f});
    // A frame of exactly 100 ms is not slow, so these count as quiet time. Nine of them stay just
    // short of the second that ends a burst.
    for (int i = 0; i < 9; ++i) Frame(0.1f);  // 0.9 s quiet
    EXPECT_TRUE(bursts.empty());
    // Three frames, not one, leave room for rounding in the sum of 0.1 s steps.
    for (int i = 0; i < 3; ++i) Frame(0.1f);
    EXPECT_EQ(bursts, (std::vector<std::pair<int, int>>{{3, 230}}));
    EXPECT_EQ(second, bursts);
    for (int i = 0; i < 30; ++i) Frame(0.1f);
    EXPECT_EQ(bursts.size(), 1u);
    Frame(0.101f);  // a new burst starts from a cleared record
    for (int i = 0; i < 12; ++i) Frame(0.1f);
    // 101 ms is just over the limit. The count of 1 and the new maximum show that nothing of the
    // first burst is left.
    EXPECT_EQ(bursts.back(), std::make_pair(1, 101));

    // A listener that throws: the burst is still over, the next one is reported once.
    p->AddHiccupCallback([](int, int) { throw std::runtime_error("burst listener broke"); });
    // The third burst. The two recording listeners still receive it, and the exception ends up in
    // the log.
    Frame(0.2f);
    for (int i = 0; i < 12; ++i) Frame(0.1f);
    EXPECT_EQ(bursts.size(), 3u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "burst listener broke"));
    for (int i = 0; i < 30; ++i) Frame(0.1f);
    EXPECT_EQ(bursts.size(), 3u);

    p->Stop();
    EXPECT_FALSE(p->hiccupCheckRunning());
    EXPECT_EQ(p->hiccupCallbackCount(), 0);
    // The watch keeps its own frame-time record under this name, which has to go together with the
    // default one.
    EXPECT_EQ(p->frameTimeProfiler().FindRecord("_HiccupCheck"), nullptr);
    EXPECT_EQ(p->frameTimeProfiler().FindRecord("Default"), nullptr);
    EXPECT_TRUE(p->gameEntered());  // Stop does not undo EnterGame
}

TEST_F(ProfilerCoreTest, EnterGameStartsTheDefaultRecords) {
    HarbelProfiler* p = MakeProfiler();
    p->EnterGame();
    const auto* rec = p->frameTimeProfiler().FindRecord("Default");
    ASSERT_NE(rec, nullptr);
    // The default record uses 83 ms for the whole frame and for the main thread, apart from the
    // 100 ms of the burst watch.
    EXPECT_EQ(rec->hiccupThresholdMilliSecond, 83);
    EXPECT_EQ(rec->mainThreadHiccupThresholdMilliSecond, 83);
    EXPECT_NE(p->hiccupProfiler().FindRecord("Default"), nullptr);
    EXPECT_EQ(p->frameTimeProfiler().FindRecord("_HiccupCheck")->hiccupThresholdMilliSecond, 100);
    Frame(0.1f);
    p->EnterGame();  // the records are not replaced
    // One frame was counted before the second EnterGame; a replaced record would be back at 0.
    EXPECT_EQ(p->frameTimeProfiler().FindRecord("Default")->frames, 1);
}

TEST_F(ProfilerCoreTest, SessionsMeasureGrowthAndKeepTheNewestTen) {
    HarbelProfiler* p = MakeProfiler();
    std::int64_t lua = 1000;
    p->WatchMemory("Lua", [&] { return lua; });
    counters->Set(CounterCategory::Memory, "System Used Memory", 5000);
    counters->Set(CounterCategory::Memory, "GC Reserved Memory", 300);
    counters->Set(CounterCategory::Memory, "GC Used Memory", 200);
    counters->state->allocated = 700;
    counters->state->reserved = 900;
    counters->state->texture = 4096;
    // One bundle is loaded before the session starts, so the result must be a difference and not
    // the total.
    p->assetBundleProfiler().OnProviderStarted({"https://cdn/first.bundle", true, 100});
    p->assetBundleProfiler().OnProviderCompleted({"https://cdn/first.bundle", true, 100}, true, "");
    // The session takes its starting values from the last samples, so a frame has to run between
    // setting the counters and StartSession.
    Frame(0.1f);
    ASSERT_TRUE(p->StartSession("battle"));
    EXPECT_FALSE(p->StartSession("battle"));  // open already
    // A session keeps its frame times in a record of the same name, so a name already taken there
    // cannot be used for a session.
    ASSERT_TRUE(p->StartFrameTime("busy", 10, 10));
    EXPECT_FALSE(p->StartSession("busy"));  // a frame-time record of that name runs
    // The second set of values rises for some figures and falls for others, so the sign is tested
    // too: native used goes from 700 to 650 and gives -50.
    lua = 1600;
    counters->Set(CounterCategory::Memory, "System Used Memory", 9000);
    counters->Set(CounterCategory::Memory, "GC Reserved Memory", 340);
    counters->Set(CounterCategory::Memory, "GC Used Memory", 190);
    counters->state->allocated = 650;
    counters->state->reserved = 1100;
    counters->state->texture = 4096 + 1024;
    for (const char* id : {"https://cdn/second.bundle", "https://cdn/third.bundle"}) {
        p->assetBundleProfiler().OnProviderStarted({id, true, 100});
        p->assetBundleProfiler().OnProviderCompleted({id, true, 100}, true, "");
    }
    // 20 + 40 + 150 ms over three frames gives an average of 70 and a maximum of 150; the longest
    // frame is the single hiccup.
    FramesOf({0.02f, 0.04f, 0.15f});
    SessionProfiler::SessionRecord r;
    ASSERT_TRUE(p->EndSession("battle", &r));
    EXPECT_EQ(r.name, "battle");
    EXPECT_EQ(r.totalMemIncr, 4000);
    EXPECT_EQ(r.luaIncr, 600);
    EXPECT_EQ(r.nativeUsedIncr, -50);
    // Every growth field, each from its own source.
    EXPECT_EQ(r.nativeReservedIncr, 200);
    EXPECT_EQ(r.monoReservedIncr, 40);
    EXPECT_EQ(r.monoUsedIncr, -10);
    EXPECT_EQ(r.textureIncr, 1024);
    EXPECT_EQ(r.assetbundleIncr, 2);
    EXPECT_EQ(r.frames, 3);
    EXPECT_FLOAT_EQ(r.frametime, 70.0f);
    EXPECT_FLOAT_EQ(r.maxframetime, 150.0f);
    EXPECT_EQ(r.hiccups, 1);
    // Ending the session also removes its frame-time record, which frees the name.
    EXPECT_EQ(p->frameTimeProfiler().FindRecord("battle"), nullptr);
    EXPECT_FALSE(p->EndSession("battle", &r));
    // A failed EndSession clears the caller's record, so old figures cannot be taken for a result.
    EXPECT_EQ(r.frames, 0);

    SessionProfiler& sessions = p->sessionProfiler();
    // With "battle" this makes twelve finished sessions. The limit of ten drops "battle" and "s0",
    // and index 0 is the oldest one left.
    for (int i = 0; i < 11; ++i) {
        ASSERT_TRUE(p->StartSession("s" + std::to_string(i)));
        ASSERT_TRUE(p->EndSession("s" + std::to_string(i)));
    }
    EXPECT_EQ(sessions.recordCount(), 10);  // twelve finished: the two oldest are gone
    EXPECT_EQ(sessions.GetRecordAt(0).name, "s1");
    EXPECT_EQ(sessions.GetRecordAt(9).name, "s10");
    // An index past the end yields an empty record.
    EXPECT_EQ(sessions.GetRecordAt(10).name, "");
    // Lowering the limit trims at once, from the oldest end: s8, s9 and s10 remain.
    sessions.SetMaxSessions(3);
    EXPECT_EQ(sessions.recordCount(), 3);
    EXPECT_EQ(sessions.GetRecordAt(0).name, "s8");
}

TEST_F(ProfilerCoreTest, DeviceInfoAndFixedAnswers) {
    HarbelProfiler* p = MakeProfiler();
    EXPECT_EQ(p->GetDeviceInfo("language"), "English");
    EXPECT_EQ(p->GetDeviceInfo("model"), "Test Phone 7");
    EXPECT_EQ(p->GetDeviceInfo("platform"), "Linux");
    EXPECT_EQ(p->GetDeviceInfo("system"), "TestOS 14");
    // An unknown key gives an empty text, not an error.
    EXPECT_EQ(p->GetDeviceInfo("gpu"), "");
    EXPECT_FALSE(p->isHighPerformanceMode());
    EXPECT_FALSE(p->isHighPerformancePlusMode());
    EXPECT_EQ(HarbelProfiler::Instance(), p);
    EXPECT_EQ(p->sceneObject().name(), "[HarbelProfiler]");
}

TEST_F(ProfilerCoreTest, PauseAndResumeSaveTheIdentity) {
    HarbelProfiler* p = MakeProfiler();
    // The file is removed before each of the two events, so finding it again proves that this
    // event wrote it.
    fs::remove(dir.path() / "profiling.session");
    engine_->SetPaused(true);
    EXPECT_TRUE(fs::exists(dir.path() / "profiling.session"));
    fs::remove(dir.path() / "profiling.session");
    engine_->SetPaused(false);
    EXPECT_NE(SessionFile().find(p->uuid()), std::string::npos);
}

TEST_F(ProfilerCoreTest, CounterRegistry) {
    // Offered before the profiler is made, because that is when the registry takes in the counters
    // and warns about a duplicate.
    counters->Offer(CounterCategory::Memory, "System Used Memory");  // offered twice
    counters->Set(CounterCategory::Internal, "Main Thread", 1234);
    HarbelProfiler* p = MakeProfiler();
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "duplicated profiler recorder System Used Memory Memory Int64 Bytes 0"));
    auto& registry = p->orvoProfilerRecorder();
    EXPECT_TRUE(registry.IsAvailable(CounterCategory::Internal, "Main Thread"));
    EXPECT_EQ(registry.GetLast(CounterCategory::Internal, "Main Thread"), 1234);  // started by the frame-time profiler
    EXPECT_EQ(registry.GetCurrent(CounterCategory::Internal, "Main Thread"), 1234);
    // Category and name form the key together: the same name under Render is unknown and reads -1.
    EXPECT_EQ(registry.GetLast(CounterCategory::Render, "Main Thread"), -1);
    EXPECT_FALSE(registry.StartRecord(CounterCategory::Internal, "Unknown"));
    EXPECT_FALSE(registry.StopRecord(CounterCategory::Internal, "Unknown"));
    EXPECT_TRUE(registry.StopRecord(CounterCategory::Internal, "Main Thread"));
    EXPECT_EQ(registry.GetLast(CounterCategory::Internal, "Main Thread"), -1);  // stopped
    EXPECT_TRUE(registry.StartRecord(CounterCategory::Internal, "Main Thread"));
    // A stopped counter can be started again, and its value is there without a frame in between.
    EXPECT_EQ(registry.GetLast(CounterCategory::Internal, "Main Thread"), 1234);
}

TEST_F(ProfilerCoreTest, WithoutCountersEveryMainThreadFigureIsZero) {
    // Cleared before the profiler is made, so its registry finds no counters at all.
    counters->offered.clear();
    HarbelProfiler* p = MakeProfiler();
    p->StartFrameTime("f", 10, 10);
    Frame(0.05f);
    Harbel::Profiling::FrameTimeProfiler::Stats s;
    p->GetFrameTime("f", s);
    // The frame itself is still counted. The missing main-thread counter must enter the averages
    // as 0, since the registry's -1 would give a negative time.
    EXPECT_EQ(s.frames, 1);
    EXPECT_FLOAT_EQ(s.avgMainThreadMilliSecond, 0.0f);
    EXPECT_EQ(s.mainThreadHiccupFrames, 0);
    EXPECT_EQ(p->memoryProfiler().total(), 0);
}

}  // namespace
