// CDNWriter: refusals, folder creation, the atomic replacement seen from a reader thread, the
// order of writes to one target, and failures.
#include "assets/cdn_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/main_thread.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class CDNWriterTest : public testsupport::EngineTest {
protected:
    // The writer is used through static calls, so its state outlives a single test; resetting it
    // here gives every test an idle writer.
    void SetUp() override {
        EngineTest::SetUp();
        CDNWriter::ResetForTests();
    }
    void TearDown() override {
        // Writes still on a worker must not call into the next test.
        EXPECT_TRUE(Drain());
        // Reset comes after draining, so no queued write is still counted, and before the base
        // teardown, because draining needs the engine fixture to run frames.
        CDNWriter::ResetForTests();
        EngineTest::TearDown();
    }
    // Runs frames until every write has called back; false after a generous deadline.
    bool Drain(double seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (CDNWriter::PendingCount() > 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    testsupport::TempDir dir;
};

TEST_F(CDNWriterTest, RefusedWritesCallBackFalseAtOnce) {
    struct Row {
        std::string path;
        bool withBytes;
        std::string error;
    };
    const Row rows[] = {
        {"", true, "[File][CDNWriter]write file error: content or path is null"},
        {(dir / "a.txt").string(), false, "[File][CDNWriter]write file error: content or path is null"},
        {"a.txt", true, "[File][CDNWriter]write file error: directory is null"},
    };
    for (const Row& row : rows) {
        log_.clear();
        int calls = 0;
        bool result = true;
        // Left without a value it stands for missing content, which is refused; this is not the
        // same as a vector with no bytes in it.
        std::optional<std::vector<std::uint8_t>> bytes;
        if (row.withBytes) bytes = Bytes("x");
        CDNWriter::WriteFileBytesAsync(row.path, bytes, [&](bool ok) {
            ++calls;
            result = ok;
        });
        EXPECT_EQ(calls, 1) << row.path;
        EXPECT_FALSE(result) << row.path;
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, row.error)) << row.path;
        // A refused write never enters the queue, so nothing is left for a later frame to finish.
        EXPECT_EQ(CDNWriter::PendingCount(), 0);
    }
    // A bare file name has no folder part and would have landed in the working directory.
    EXPECT_FALSE(fs::exists("a.txt"));
}

TEST_F(CDNWriterTest, WritesIntoANewFolderAndCallsBackLaterOnTheMainThread) {
    const std::string target = (dir / "cdn/deep/er/file.bytes").string();
    int calls = 0;
    bool result = false;
    CDNWriter::WriteFileBytesAsync(target, Bytes("hello cdn"), [&](bool ok) {
        // The file work happens on a worker, but the result is handed over on the main thread, so
        // callbacks can change test variables without locking.
        EXPECT_TRUE(engine::MainThread::IsCurrent());
        ++calls;
        result = ok;
    });
    EXPECT_EQ(calls, 0);  // never inside the call
    // Not a race with the worker: a write stays pending until its callback has run, and no frame
    // has run yet, so the count is 1 even if the file is already on disk.
    EXPECT_EQ(CDNWriter::PendingCount(), 1);
    ASSERT_TRUE(Drain());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(result);
    EXPECT_EQ(testsupport::ReadFile(target), "hello cdn");
    // The temporary file sits in the target's own folder with temp_ before the name. That keeps
    // both on one file system, where a rename can replace the target in a single step; afterwards
    // no temporary file remains.
    EXPECT_FALSE(fs::exists(CDNWriter::TempPathFor(target)));
    EXPECT_EQ(CDNWriter::TempPathFor(target), (dir / "cdn/deep/er/temp_file.bytes").string());

    // The argument is the path of a file, not of a folder: made/here is created and x.png is not.
    // A name without a folder part needs nothing created and counts as success.
    EXPECT_TRUE(CDNWriter::CreateDirectoryIfNotExist((dir / "made/here/x.png").string()));
    EXPECT_TRUE(fs::is_directory(dir / "made/here"));
    EXPECT_TRUE(CDNWriter::CreateDirectoryIfNotExist(""));
    EXPECT_TRUE(CDNWriter::CreateDirectoryIfNotExist("nofolder.txt"));
}

TEST_F(CDNWriterTest, WritesOfOneTargetRunInOrderAndTheLastWins) {
    const std::string target = (dir / "cdn/order.txt").string();
    // Spelt differently, the same file: still one queue.
    const std::string sameTarget = (dir / "cdn/./order.txt").string();
    std::vector<int> order;
    for (int i = 0; i < 30; ++i) {
        // Every version has a different length, growing by 997 filler characters each time, so a
        // final file mixing two writes would not match the comparison at the end.
        const std::string content = "version " + std::to_string(i) + std::string(static_cast<std::size_t>(i * 997), 'x');
        // Odd numbers use the other spelling of the path. If queues were keyed by the raw text,
        // the two halves could overtake each other and would also share one temporary file.
        CDNWriter::WriteFileBytesAsync(i % 2 ? sameTarget : target, Bytes(content), [&order, i](bool ok) {
            EXPECT_TRUE(ok);
            order.push_back(i);
        });
    }
    EXPECT_EQ(CDNWriter::PendingCount(), 30);
    ASSERT_TRUE(Drain());
    ASSERT_EQ(order.size(), 30u);
    // The callbacks must arrive in the order of the calls, not merely leave the right content
    // behind.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(testsupport::ReadFile(target), "version 29" + std::string(29 * 997, 'x'));
}

TEST_F(CDNWriterTest, CallbackMayWriteTheSameTargetAgain) {
    const std::string target = (dir / "cdn/chain.txt").string();
    int done = 0;
    std::function<void(bool)> next = [&](bool ok) {
        EXPECT_TRUE(ok);
        // The first callback raises done to 1 and queues "round 1", and so on; the fifth raises it
        // to 5 and queues nothing, so the last content is "round 4". The function hands itself on
        // and refers to local variables, so the chain has to finish before the test returns.
        if (++done < 5) CDNWriter::WriteFileBytesAsync(target, Bytes("round " + std::to_string(done)), next);
    };
    CDNWriter::WriteFileBytesAsync(target, Bytes("round 0"), next);
    // One drain covers the entire chain, because each follow-up write is queued inside the
    // callback and is therefore counted before the pending count is looked at again.
    ASSERT_TRUE(Drain());
    EXPECT_EQ(done, 5);
    EXPECT_EQ(testsupport::ReadFile(target), "round 4");
}

TEST_F(CDNWriterTest, AFailedWriteLeavesTheTargetAsItWasAndIsReported) {
    // The target is a non-empty folder: the rename over it fails.
    const fs::path target = dir / "cdn/busy";
    testsupport::WriteFile(target / "inside.txt", "keep me");
    bool result = true;
    int calls = 0;
    CDNWriter::WriteFileBytesAsync(target.string(), Bytes("new"), [&](bool ok) {
        ++calls;
        result = ok;
    });
    ASSERT_TRUE(Drain());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(result);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[File][CDNWriter]write file " + target.string() + " exception: "));
    // The new bytes go to the temporary file first, so a failed rename has not touched the target.
    // The temporary file is cleaned up after the failure as well.
    EXPECT_EQ(testsupport::ReadFile(target / "inside.txt"), "keep me");
    EXPECT_FALSE(fs::exists(CDNWriter::TempPathFor(target.string())));

    // A callback that throws is logged; the writer goes on.
    const std::string ok = (dir / "cdn/ok.txt").string();
    // The exception must neither reach the frame loop nor block the queue: the second write to the
    // same target still has to run, and it finishes without a callback too.
    CDNWriter::WriteFileBytesAsync(ok, Bytes("1"), [](bool) { throw std::runtime_error("callback broke"); });
    CDNWriter::WriteFileBytesAsync(ok, Bytes("2"), nullptr);
    ASSERT_TRUE(Drain());
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "callback broke"));
    EXPECT_EQ(testsupport::ReadFile(ok), "2");
}

// Every version is self-describing: "<size>:<version>:" and filler up to the size, so a reader
// can tell a complete file from a partial or mixed one.
std::string Version(int v) {
    // Sizes jump up and down instead of growing steadily: version 1 has 4096 + 7919 = 12015 bytes,
    // version 26 has 4096 + 5894 = 9990. Overwriting in place would therefore sometimes leave the
    // tail of a longer version behind. The minimum of 4096 leaves ample room for the header.
    const std::size_t size = 4096 + static_cast<std::size_t>((v * 7919) % 200000);
    std::string head = std::to_string(size) + ":" + std::to_string(v) + ":";
    std::string s = head;
    s.reserve(size);
    while (s.size() < size) s.push_back(static_cast<char>('a' + (v + s.size()) % 26));
    return s;
}

// The version is set as soon as the header parses, even if the content turns out wrong, so callers
// may use it only when the result is true.
bool Valid(const std::string& s, int& version) {
    const auto c1 = s.find(':');
    if (c1 == std::string::npos) return false;
    const auto c2 = s.find(':', c1 + 1);
    if (c2 == std::string::npos) return false;
    try {
        // Compares the length stated in the header with the real one, which exposes a cut file
        // before its content is rebuilt. Header text that is no number, or too large a number,
        // makes the conversion throw, and that counts as invalid.
        if (std::stoull(s.substr(0, c1)) != s.size()) return false;
        version = std::stoi(s.substr(c1 + 1, c2 - c1 - 1));
    } catch (const std::exception&) {
        return false;
    }
    // Rebuilds the expected text and compares all of it, so filler from another version is noticed
    // even when header and length agree.
    return s == Version(version);
}

TEST_F(CDNWriterTest, AReaderNeverSeesAMissingOrPartialFile) {
    const std::string target = (dir / "cdn/live.bytes").string();
    CDNWriter::WriteFileBytesAsync(target, Bytes(Version(0)));
    // The first version must be in place before the reader starts; after that, failing to open the
    // file can only mean that a replacement left a gap.
    ASSERT_TRUE(Drain());

    std::atomic<bool> stop{false};
    // Shared between the reader and the main thread, hence atomic. Only the reader changes these
    // counters; the main thread just reads them.
    std::atomic<int> reads{0}, missing{0}, broken{0}, lastSeen{0};
    std::thread reader([&] {
        while (!stop.load()) {
            std::ifstream in(target, std::ios::binary);
            if (!in) {
                ++missing;
                continue;
            }
            const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            int v = -1;
            if (!Valid(s, v)) ++broken;
            else if (v < lastSeen.load()) ++broken;  // went back in time
            else lastSeen = v;
            ++reads;
        }
    });
    constexpr int WRITES = 150;
    for (int v = 1; v <= WRITES; ++v) {
        CDNWriter::WriteFileBytesAsync(target, Bytes(Version(v)));
        // Writes pile up in groups of ten between drains, so the reader meets both a busy queue
        // and moments of rest.
        if (v % 10 == 0) {
            ASSERT_TRUE(Drain());  // let the reader overlap with finished replacements too
        }
    }
    ASSERT_TRUE(Drain());
    // The reader keeps going until it has seen the final version.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lastSeen.load() != WRITES && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    stop = true;
    // Joined before the counters are judged, so they are final, and before the local variables the
    // reader refers to go out of scope.
    reader.join();
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(lastSeen.load(), WRITES);
    // Guards against an empty success: with no reads at all, the counts of missing and broken
    // files would be zero as well.
    EXPECT_GT(reads.load(), 0);
    int v = -1;
    EXPECT_TRUE(Valid(testsupport::ReadFile(target), v));
    EXPECT_EQ(v, WRITES);
}

}  // namespace
