// The queue of unacknowledged BI entries and its file: bounds, combining, acknowledgement by
// identifier, and reading damaged files.
#include "telemetry/bi_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture_file.h"
#include "support/temp_dir.h"

namespace {

// A one-digit n gives an 11-byte record, the size that the byte limits below are worked out from.
std::string Rec(int n) { return "{\"msg\":\"" + std::to_string(n) + "\"}"; }

// "id:n,n|id:n" for the queue, to compare whole queues at a glance.
std::string Shape(const BICache& cache) {
    std::string out;
    for (const ReqData& e : cache.Entries()) {
        if (!out.empty()) out += "|";
        out += std::to_string(e.messageId) + ":";
        for (std::size_t i = 0; i < e.messageList.size(); ++i) {
            const std::string& r = e.messageList[i];
            // The value starts at offset 8, just past {"msg":", and runs up to the next quote.
            // Records holding an escaped quote would be cut short there.
            out += (i ? "," : "") + r.substr(8, r.find('"', 8) - 8);
        }
    }
    return out;
}

TEST(BICacheTest, RemoveTakesOnlyTheAcknowledgedIdentifier) {
    BICache cache;
    for (int i = 1; i <= 3; ++i) cache.Add(Rec(i));
    // Three single-record entries become one, since the default limits leave room for all of them.
    cache.CombineNeverPosted({});
    ASSERT_EQ(cache.EntryCount(), 1u);
    cache.First()->messageId = 7;
    cache.Add(Rec(4));
    // The predicate names entries to skip, not the one to find: entry 7 counts as busy, so First
    // returns the entry holding record 4, and that one becomes 8.
    cache.First([](const ReqData& e) { return e.messageId == 7; })->messageId = 8;
    cache.Add(Rec(5));
    EXPECT_EQ(Shape(cache), "7:1,2,3|8:4|0:5");

    EXPECT_FALSE(cache.Remove(0));   // never-posted entries are never "acknowledged"
    EXPECT_FALSE(cache.Remove(99));  // an unknown answer removes nothing (not the head)
    EXPECT_EQ(Shape(cache), "7:1,2,3|8:4|0:5");
    EXPECT_TRUE(cache.Remove(8));
    EXPECT_EQ(Shape(cache), "7:1,2,3|0:5");
    EXPECT_FALSE(cache.Remove(8));  // a duplicate answer
    // Records are counted, not entries: 1, 2, 3 and 5 remain in two entries.
    EXPECT_EQ(cache.RecordCount(), 4u);
}

TEST(BICacheTest, CombiningTouchesOnlyNeverPostedEntriesAndRespectsChunkLimits) {
    BICache cache;
    cache.Add(Rec(1));
    cache.Add(Rec(2));
    cache.Find(0);  // (never finds never-posted entries)
    EXPECT_EQ(cache.Find(0), nullptr);
    // A nonzero identifier takes the entry out of combining, so record 1 stays alone while 2 to 7
    // are regrouped in threes.
    cache.First()->messageId = 5;  // 1 was posted
    for (int i = 3; i <= 7; ++i) cache.Add(Rec(i));
    const std::vector<ReqData*> combined = cache.CombineNeverPosted({3, 1u << 20});
    EXPECT_EQ(Shape(cache), "5:1|0:2,3,4|0:5,6,7");
    // The result points at the combined entries in queue order, so a caller can go on to post
    // them.
    ASSERT_EQ(combined.size(), 2u);
    EXPECT_EQ(combined[0]->messageList.front(), Rec(2));
    EXPECT_EQ(combined[1]->messageList.front(), Rec(5));
    EXPECT_EQ(cache.RecordCount(), 7u);

    // Byte limit: each record is 11 bytes; 25 bytes hold two.
    BICache bytes;
    for (int i = 1; i <= 5; ++i) bytes.Add(Rec(i));
    // Two records take 22 bytes and a third would make 33, so 1,2 and 3,4 pair up and 5 is left
    // alone.
    bytes.CombineNeverPosted({100, 25});
    EXPECT_EQ(Shape(bytes), "0:1,2|0:3,4|0:5");
}

TEST(BICacheTest, BoundsDropTheOldestIdleEntriesAndCountThem) {
    BICache cache;
    cache.SetLimits({3, 1u << 20});
    // Add returns how many records it had to drop; filling the queue exactly to its limit drops
    // none.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(cache.Add(Rec(i)), 0u);
    cache.First()->messageId = 9;  // in flight below
    const auto busy = [](const ReqData& e) { return e.messageId == 9; };
    // The fourth record exceeds the limit of three. The head is busy and must survive, as its
    // answer may still come, so the oldest idle record, 2, goes instead.
    EXPECT_EQ(cache.Add(Rec(4), busy), 1u);
    EXPECT_EQ(Shape(cache), "9:1|0:3|0:4");
    EXPECT_EQ(cache.Add(Rec(5), busy), 1u);
    EXPECT_EQ(Shape(cache), "9:1|0:4|0:5");
    // The return value covers a single call, while both counters add up over the two drops.
    EXPECT_EQ(cache.droppedPending, 2u);
    EXPECT_EQ(cache.droppedTotal, 2u);

    BICache bySize;
    bySize.SetLimits({100, 30});
    for (int i = 1; i <= 4; ++i) bySize.Add(Rec(i));
    // Two records fit in 30 bytes and three do not, so adding 3 pushes out 1 and adding 4 pushes
    // out 2.
    EXPECT_EQ(Shape(bySize), "0:3|0:4");
    EXPECT_EQ(bySize.Bytes(), 22u);
    EXPECT_EQ(bySize.droppedTotal, 2u);
}

TEST(BICacheTest, FileRoundTripsAndIsReplacedAtomically) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir / "bi_cache.json";
    BICache cache;
    cache.Add(Rec(1));
    cache.Add("{\"msg\":\"雪\\\"\"}");
    cache.First()->messageId = 42;
    cache.biMsgId = 77;
    cache.droppedPending = 3;
    cache.droppedTotal = 5;
    ASSERT_TRUE(cache.Save(file));
    EXPECT_EQ(testsupport::ReadFile(file),
              "{\"format\":1,\"biMsgId\":77,\"droppedPending\":3,\"droppedTotal\":5,\"journal\":1,\"entries\":["
              "{\"messageId\":42,\"messageList\":[\"{\\\"msg\\\":\\\"1\\\"}\"]},"
              "{\"messageId\":0,\"messageList\":[\"{\\\"msg\\\":\\\"雪\\\\\\\"\\\"}\"]}]}");
    EXPECT_FALSE(std::filesystem::exists(dir / "bi_cache.json.tmp"));

    BICache back;
    std::vector<std::string> problems;
    EXPECT_EQ(back.Load(file, problems), engine::ReadFileResult::Ok);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(back.ToText(), cache.ToText());
    EXPECT_EQ(back.RecordCount(), 2u);

    BICache missing;
    EXPECT_EQ(missing.Load(dir / "none.json", problems), engine::ReadFileResult::Missing);
    EXPECT_TRUE(missing.Empty());
}

TEST(BICacheTest, DamageIsDroppedAndTheSoundPartKept) {
    struct Row {
        const char* name;
        std::string text;
        std::string shape;   // what survives
        bool clean;
    };
    const std::string head = "{\"format\":1,\"biMsgId\":4,\"entries\":[";
    const std::string good = "{\"messageId\":3,\"messageList\":[\"{\\\"msg\\\":\\\"1\\\"}\"]}";
    const Row rows[] = {
        {"sound", head + good + "]}", "3:1", true},
        {"empty file", "", "", false},
        {"cut in the middle", head + good.substr(0, 20), "", false},
        {"not an object", "[1,2]", "", false},
        {"newer format", "{\"format\":2,\"entries\":[]}", "", false},
        {"no entries", "{\"format\":1}", "", false},
        {"entry not an object", head + good + ",7]}", "3:1", false},
        {"entry without list", head + good + ",{\"messageId\":5}]}", "3:1", false},
        {"record not a record", head + "{\"messageId\":6,\"messageList\":[\"{\\\"msg\\\":\\\"2\\\"}\",\"oops\"]}]}", "6:2", false},
        {"entry with nothing left", head + good + ",{\"messageId\":0,\"messageList\":[\"x\"]}]}", "3:1", false},
        {"repeated identifier", head + good + "," + good + "]}", "3:1", false},
        {"bad counter", "{\"format\":1,\"biMsgId\":-1,\"entries\":[" + good + "]}", "3:1", false},
        {"invalid UTF-8", head + "{\"messageId\":1,\"messageList\":[\"\xff\"]}]}", "", false},
        {"nested 200000 deep", testsupport::ReadFixtureText("telemetry/data/deep_bi_cache.json"), "", false},
        {"a record nested 200000 deep", head + good + ",{\"messageId\":6,\"messageList\":[\"" + std::string(200000, '[') + "\"]}]}", "3:1", false},
    };
    for (const Row& row : rows) {
        BICache cache;
        std::vector<std::string> problems;
        EXPECT_EQ(cache.FromText(row.text, problems), row.clean) << row.name;
        EXPECT_EQ(problems.empty(), row.clean) << row.name;
        EXPECT_EQ(Shape(cache), row.shape) << row.name;
    }
}

TEST(BICacheTest, MarkingRestoredRecordsIsIdempotent) {
    BICache cache;
    cache.Add(Rec(1));
    cache.MarkAllRecovered();
    cache.MarkAllRecovered();
    // The marker goes in before the closing brace, and the second call leaves it alone instead of
    // adding another.
    EXPECT_EQ(cache.First()->messageList[0], "{\"msg\":\"1\",\"recover\":\"1\"}");
    // Marking makes the record longer, from 11 to 25 bytes, and the running byte total has to
    // follow or the size limit would drift.
    EXPECT_EQ(cache.Bytes(), cache.First()->messageList[0].size());
}

}  // namespace

namespace {

// Every change a save leaves in the journal comes back on load, in order; a line cut short by a
// crash is skipped, a line that cannot be applied stops the replay there (reported), and the next
// save after a load compacts.
TEST(BICacheTest, TheJournalReplaysEveryChangeAndStopsWhereItCannotGoOn) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir / "bi_cache.json";
    BICache cache;
    cache.SetLimits({3, 1u << 20});
    ASSERT_TRUE(cache.Save(file));  // the first snapshot
    for (int i = 1; i <= 3; ++i) cache.Add(Rec(i));
    ASSERT_TRUE(cache.Save(file));
    cache.SetMessageId(*cache.First(), 9);
    cache.biMsgId = 12;
    ASSERT_TRUE(cache.Save(file));
    cache.Add(Rec(4));  // over the limit: the oldest entry (posted as 9) is dropped
    EXPECT_EQ(cache.Find(9), nullptr);
    EXPECT_EQ(cache.droppedTotal, 1u);
    cache.SetMessageId(*cache.First(), 10);
    ASSERT_TRUE(cache.Save(file));
    EXPECT_TRUE(cache.Remove(10));
    ASSERT_TRUE(cache.Save(file));
    cache.Add(Rec(5));
    EXPECT_EQ(cache.CombineNeverPosted({2, 1u << 20}).size(), 2u);  // 3, 4 | 5
    ASSERT_TRUE(cache.Save(file));
    EXPECT_EQ(Shape(cache), "0:3,4|0:5");
    EXPECT_EQ(cache.CompactionsForTests(), 1u) << "changes went to the journal, not to new snapshots";
    const std::string expected = cache.ToText();

    auto load = [&](std::vector<std::string>& problems) {
        BICache back;
        back.Load(file, problems);
        return back.ToText();
    };
    std::vector<std::string> problems;
    EXPECT_EQ(load(problems), expected);
    EXPECT_TRUE(problems.empty());

    const std::filesystem::path journal = BIJournal::PathOf(file, 1);
    const std::string lines = testsupport::ReadFile(journal);
    testsupport::WriteFile(journal, lines + "[\"a\",\"{\\\"msg\\\":\\\"cut");  // a crash mid-line
    problems.clear();
    EXPECT_EQ(load(problems), expected);
    EXPECT_TRUE(problems.empty());

    testsupport::WriteFile(BIJournal::PathOf(file, 0), "[\"a\",\"{\\\"msg\\\":\\\"stale\\\"}\"]\n");  // an older generation
    testsupport::WriteFile(journal, "[\"x\",99]\n" + lines);  // cannot be applied: nothing after it is
    problems.clear();
    BICache back;
    back.Load(file, problems);
    EXPECT_EQ(back.EntryCount(), 0u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("journal 1 line 1"), std::string::npos) << problems[0];

    // After a load the next save writes a snapshot and starts the next generation.
    ASSERT_TRUE(back.Save(file));
    EXPECT_EQ(back.CompactionsForTests(), 1u);
    EXPECT_TRUE(std::filesystem::exists(BIJournal::PathOf(file, 2)));
    EXPECT_FALSE(std::filesystem::exists(journal));
    problems.clear();
    EXPECT_EQ(load(problems), back.ToText());
}

}  // namespace

namespace {

// A compaction of a queue in use writes its snapshot on a worker while the saves go on into the
// next journal generation; a crash before that snapshot is in place leaves the old snapshot, its
// journal and the next one, which reading chains.
TEST(BICacheTest, BackgroundCompactionHandsOverToTheNextJournalGeneration) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir / "bi_cache.json";
    BICache cache;
    BICache::Limits limits;
    limits.journalBytes = 0;  // past twice the snapshot
    cache.SetLimits(limits);
    ASSERT_TRUE(cache.Save(file));
    for (int i = 1; i <= 40; ++i) {
        cache.Add(Rec(i));
        ASSERT_TRUE(cache.Save(file));
    }
    cache.WaitForBackgroundCompaction();
    cache.Add(Rec(41));
    ASSERT_TRUE(cache.Save(file));
    EXPECT_GE(cache.CompactionsForTests(), 2u) << "no compaction ran in the background";
    std::vector<std::string> problems;
    BICache back;
    back.Load(file, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(back.ToText(), cache.ToText());
    EXPECT_FALSE(std::filesystem::exists(BIJournal::PathOf(file, 1))) << "the first generation outlived its snapshot";

    // The disk as a crash during a background compaction leaves it: snapshot 1, journal 1, and
    // journal 2 already started.
    testsupport::TempDir crashed;
    const std::filesystem::path snapshot = crashed / "bi_cache.json";
    testsupport::WriteFile(snapshot, "{\"format\":1,\"biMsgId\":0,\"droppedPending\":0,\"droppedTotal\":0,\"journal\":1,\"entries\":[]}");
    testsupport::WriteFile(BIJournal::PathOf(snapshot, 1), "[\"a\",\"{\\\"msg\\\":\\\"1\\\"}\"]\n");
    testsupport::WriteFile(BIJournal::PathOf(snapshot, 2), "[\"a\",\"{\\\"msg\\\":\\\"2\\\"}\"]\n[\"i\",0,7]\n");
    testsupport::WriteFile(BIJournal::PathOf(snapshot, 4), "[\"a\",\"{\\\"msg\\\":\\\"gap\\\"}\"]\n");  // not next in line
    BICache chained;
    chained.Load(snapshot, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(Shape(chained), "7:1|0:2");
    // Its next snapshot goes past both generations read.
    ASSERT_TRUE(chained.Save(snapshot));
    EXPECT_TRUE(std::filesystem::exists(BIJournal::PathOf(snapshot, 3)));
    EXPECT_FALSE(std::filesystem::exists(BIJournal::PathOf(snapshot, 2)));
    EXPECT_FALSE(std::filesystem::exists(BIJournal::PathOf(snapshot, 4))) << "a stale later generation would be chained";
}

}  // namespace
