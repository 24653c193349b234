/*
 * Runs FileLogger on a real temporary folder under a hand-set clock, so that entry prefixes and
 * rotated names can be compared as exact strings. Init prepares the folder and takes stock of
 * rotated files already there, Log and its siblings buffer entries, Flush writes them out and then
 * checks the size limit, and GetLog joins the rotated files and the current one. Files placed by
 * hand before Init stand for an earlier run, and files placed after it stand for a grown or
 * blocked log. The checks read names, sizes and text back from disk.
 */
#include "profiling/trace/file_logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "profiling/trace/profiling_clock.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

using Harbel::LocalDateTime;
using Harbel::Trace::FileLogger;
namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// 2024-03-05 09:05:07.0000 local: entries start "09:05:07", rotated files end "2403050905070000".
class FileLoggerTest : public testsupport::EngineTest {
protected:
    // The folder is only named here, not created, so a test that finds it after Make sees the work
    // of Init.
    void SetUp() override {
        EngineTest::SetUp();
        folder = (dir.path() / "mlogs").string();
    }
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    // Each call builds a new logger on the same folder, which is how a test plays a second run. A
    // failed Init is recorded but does not stop the test.
    std::unique_ptr<FileLogger> Make(int size = 1048576, int count = 5) {
        auto logger = std::make_unique<FileLogger>();
        EXPECT_TRUE(logger->Init("log", folder, size, count));
        return logger;
    }
    // A directory iterator gives its entries in no fixed order, so the names are sorted before
    // they are compared. Folders are listed too.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    testsupport::TempDir dir;
    std::string folder;
    // Time stands still until a test calls Advance or SetLocal, so entries logged in a row share
    // one time.
    Harbel::ManualProfilingClockForTests clock;
};

TEST_F(FileLoggerTest, EntriesAreTimeTagMessageLinesInAFileOpenedOnFirstWrite) {
    auto logger = Make();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(logger->currentLogFilePath(), folder + "/log");
    EXPECT_FALSE(logger->isOpen());
    EXPECT_FALSE(fs::exists(Path("log")));
    logger->Log("hello");
    logger->Warning("careful");
    // 3600 * 5 + 61 seconds are 5 h 1 min 1 s, which changes hour, minute and second at once.
    clock.Advance(3600 * 5 + 61);  // 14:06:08
    logger->Error("multi\nline");
    logger->Flush();
    // A line break inside a message is written as it is, so the second line of such an entry has
    // no time or tag.
    EXPECT_EQ(ReadFile(Path("log")), "09:05:07[I]hello\n09:05:07[W]careful\n14:06:08[E]multi\nline\n");
    EXPECT_EQ(logger->dataSinceLastFlush(), 0);
}

// The file stays UTF-8 text: what is no UTF-8 becomes U+FFFD, one per maximal invalid part.
TEST_F(FileLoggerTest, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    auto logger = Make();
    // The first pair is well-formed, with sequences of two, three and four bytes, and must come
    // out unchanged. The surrogate gives three marks because its second byte may not follow its
    // first, so each byte is an invalid part of its own.
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xc3\xa9 \xe8\x8b\xb1\xe9\x9b\x84 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe8\x8b\xb1\xe9\x9b\x84 \xf0\x9f\x98\x80"},
        {"a\xff", "a\xef\xbf\xbd"},
        {"\xe8\x8b x", "\xef\xbf\xbd x"},                        // a cut sequence: one
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},              // an overlong: two
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
    };
    std::string expected;
    for (const auto& [message, written] : cases) {
        logger->Log(message);
        expected += "09:05:07[I]" + written + "\n";
    }
    logger->Flush();
    EXPECT_EQ(ReadFile(Path("log")), expected);
}

TEST_F(FileLoggerTest, TheCurrentFileKeepsGrowingAcrossRuns) {
    // The temporary logger is destroyed at the end of the statement. Nothing calls Flush, so the
    // entry reaches the file only because destruction writes out the buffer.
    Make()->Log("first run");
    Make()->Log("second run");
    EXPECT_EQ(ReadFile(Path("log")), "09:05:07[I]first run\n09:05:07[I]second run\n");
}

TEST_F(FileLoggerTest, FlushesAfterMoreThan65535Characters) {
    struct Case {
        std::size_t messageLength;
        bool flushed;
    };
    // An entry is 11 characters of prefix, the message and a line break.
    for (const Case c : {Case{65523, false}, Case{65524, true}}) {
        SCOPED_TRACE(c.messageLength);
        // The file of the previous case must go, or its bytes would count in the file size checked
        // below.
        fs::remove_all(folder);
        auto logger = Make();
        logger->Log(std::string(c.messageLength, 'x'));
        // 65523 + 12 = 65535 characters stay buffered and show in the counter. 65524 + 12 = 65536
        // pass the limit, so Log flushes by itself and the counter is back at 0.
        EXPECT_EQ(logger->dataSinceLastFlush(), c.flushed ? 0 : 65535);
        if (c.flushed) {
            EXPECT_EQ(fs::file_size(Path("log")), c.messageLength + 12);
        }
    }
}

TEST_F(FileLoggerTest, RotatesAtTheSizeLimitExactlyOnTheNextFlush) {
    struct Case {
        std::uintmax_t sizeAfterEntry;
        bool rotated;
    };
    for (const Case c : {Case{1048575, false}, Case{1048576, true}, Case{1048577, true}}) {
        SCOPED_TRACE(c.sizeAfterEntry);
        fs::remove_all(folder);
        auto logger = Make();
        // The logger opens its file on the first write and appends, so filler put here after Init
        // counts towards the limit. For the first case 1048562 bytes of filler and the 13 of the
        // entry make 1048575, one below the limit; reaching 1048576 exactly is enough to rotate.
        WriteFile(Path("log"), std::string(c.sizeAfterEntry - 13, 'a'));
        logger->Log("x");  // 13 bytes: "09:05:07[I]x\n"
        EXPECT_EQ(Names(), std::vector<std::string>{"log"});  // only a flush checks the size
        logger->Flush();
        if (c.rotated) {
            EXPECT_EQ(Names(), std::vector<std::string>{"log2403050905070000"});
            EXPECT_EQ(fs::file_size(Path("log2403050905070000")), c.sizeAfterEntry);
            EXPECT_EQ(logger->savedLogs(), std::vector<std::string>{Path("log2403050905070000")});
            // Rotation took the current file away under its new name, so this entry must start a
            // new "log" that holds nothing else.
            logger->Log("after");
            logger->Flush();
            EXPECT_EQ(ReadFile(Path("log")), "09:05:07[I]after\n");
        } else {
            EXPECT_EQ(Names(), std::vector<std::string>{"log"});
            EXPECT_TRUE(logger->savedLogs().empty());
        }
    }
}

TEST_F(FileLoggerTest, KeepsTheNewestRotatedFilesAndFindsThoseOfAnEarlierRun) {
    // Six files against a limit of five: Init alone deletes the oldest, the one ending in 1,
    // before anything is logged.
    for (int i = 1; i <= 6; ++i) WriteFile(Path("log240101000000000" + std::to_string(i)), "old " + std::to_string(i));
    auto logger = Make();
    std::vector<std::string> expected;
    for (int i = 2; i <= 6; ++i) expected.push_back(Path("log240101000000000" + std::to_string(i)));
    EXPECT_EQ(logger->savedLogs(), expected);
    EXPECT_FALSE(fs::exists(Path("log2401010000000001")));

    // A run that starts with only rotated files (the last one rotated its current file away)
    // still hands them all out.
    EXPECT_EQ(logger->GetLog(), "old 2\nold 3\nold 4\nold 5\nold 6\n");
}

TEST_F(FileLoggerTest, NamesThatAreNotTheBaseNameAndDigitsAreLeftAlone) {
    // Each name breaks the rule in its own way: an extension, letters, a sign, a space, a trailing
    // letter, digits that are not ASCII, a number too large for 64 bits, a prefix before the base
    // name, another case. A looser match would delete files that belong to someone else.
    const std::vector<std::string> strangers = {"log.txt", "logbook", "log-123", "log 12", "log+5", "log12a", "log١٢",
                                                "log99999999999999999999", "mylog1", "Log2401010000000001"};
    for (const auto& name : strangers) WriteFile(Path(name), "stranger");
    fs::create_directories(Path("log2401010000000009"));  // a folder, not a file
    WriteFile(Path("log2401010000000001"), "rotated");
    auto logger = Make(1048576, 0);  // keep no rotated file: every real one is deleted
    EXPECT_TRUE(logger->savedLogs().empty());
    EXPECT_FALSE(fs::exists(Path("log2401010000000001")));
    for (const auto& name : strangers) EXPECT_TRUE(fs::exists(Path(name))) << name;
    EXPECT_TRUE(fs::is_directory(Path("log2401010000000009")));
    EXPECT_EQ(logger->GetLog(), std::nullopt);  // no rotated file, no current file
    // The suffix is read as a number, so leading zeros vanish. The largest signed 64-bit value is
    // still accepted, and one more gives no suffix instead of wrapping round.
    EXPECT_EQ(FileLogger::RotatedSuffix("log0042", "log"), 42);
    EXPECT_EQ(FileLogger::RotatedSuffix("log", "log"), std::nullopt);
    EXPECT_EQ(FileLogger::RotatedSuffix("log9223372036854775807", "log"), INT64_MAX);
    EXPECT_EQ(FileLogger::RotatedSuffix("log9223372036854775808", "log"), std::nullopt);
}

TEST_F(FileLoggerTest, GetLogIsOlderRotatedNewerRotatedThenCurrent) {
    // The newer file is written first, so the order in GetLog has to come from the names and not
    // from the time of creation.
    WriteFile(Path("log2401010000000002"), "B");
    WriteFile(Path("log2401010000000001"), "A");
    auto logger = Make();
    logger->Log("C");  // still buffered: GetLog hands it over first
    EXPECT_EQ(logger->GetLog(), "A\nB\n09:05:07[I]C\n");
    logger->Log("D");  // reopened in append mode
    EXPECT_EQ(logger->GetLog(), "A\nB\n09:05:07[I]C\n09:05:07[I]D\n");
}

TEST_F(FileLoggerTest, GetLogRightAfterARotationReturnsEveryFile) {
    auto logger = Make(20, 5);
    // 11 characters of prefix, 12 of message and a line break make 24 bytes, above the limit of
    // 20, so the flush rotates and leaves no current file.
    logger->Log("first entry!");  // 24 bytes
    logger->Flush();
    EXPECT_FALSE(fs::exists(Path("log")));
    // The first line break belongs to the entry, the second is the one GetLog adds after a rotated
    // file.
    EXPECT_EQ(logger->GetLog(), "09:05:07[I]first entry!\n\n");
}

TEST_F(FileLoggerTest, RotatedNamesStayUniqueAndOrderedWhenTheClockRepeatsOrGoesBack) {
    // With a limit of 10 bytes even the shortest entry here, 15 bytes, rotates on its flush.
    auto logger = Make(10, 5);
    logger->Log("one");
    logger->Flush();
    logger->Log("two");
    logger->Flush();  // the same tenth of a millisecond
    // A name taken from this clock would be log2312312300000000 and sort before the others. The
    // logger uses its last suffix plus one instead, ending in 0002, while the entry itself still
    // shows the clock's 23:00:00.
    clock.SetLocal(LocalDateTime::FromFields(2023, 12, 31, 23, 0, 0));  // the wall clock went back
    logger->Log("three");
    logger->Flush();
    EXPECT_EQ(Names(), (std::vector<std::string>{"log2403050905070000", "log2403050905070001", "log2403050905070002"}));
    EXPECT_EQ(logger->GetLog(), "09:05:07[I]one\n\n09:05:07[I]two\n\n23:00:00[I]three\n\n");
}

TEST_F(FileLoggerTest, AFailureSilencesTheLoggerForTheRest) {
    auto logger = Make();
    logger->Log("before");
    logger->Flush();
    fs::remove_all(folder);
    WriteFile(folder, "a file where the folder was");
    logger->Log("lost");
    logger->Flush();  // the writer is still open on the unlinked file: the size check cannot see it
    auto fresh = std::make_unique<FileLogger>();
    EXPECT_FALSE(fresh->Init("log", folder, 1048576, 5));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[HarbelLogger] cannot create the log folder"));

    // A logger whose file cannot be opened keeps the failure and stays silent, also later.
    fs::remove(folder);
    // Init succeeds because the folder can be created again. The file is opened only on the first
    // write, so the blocker placed afterwards is met in Log, not in Init.
    auto silent = Make();
    fs::remove_all(folder);
    WriteFile(folder, "blocker");
    // The failed Init above has already logged an error, so the check compares counts rather than
    // expecting none.
    const std::size_t errorsBefore = Logged(engine::LogType::Error).size();
    silent->Log("cannot open");
    ASSERT_TRUE(silent->error().has_value());
    EXPECT_NE(silent->error()->find("open"), std::string::npos);
    EXPECT_EQ(Logged(engine::LogType::Error).size(), errorsBefore);  // an input/output failure: silent
    // The obstacle is gone and opening would now work, yet nothing is written: the failure stays
    // with this logger object.
    fs::remove(folder);
    fs::create_directories(folder);
    silent->Log("still silent");
    silent->Flush();
    EXPECT_FALSE(fs::exists(Path("log")));
}

}  // namespace
