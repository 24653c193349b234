/*
 * Runs downloads against a test HTTP server that cuts bodies short, ignores ranges or answers from
 * a wrong offset. Download creates a downloader, sends it and pumps frames until its callback has
 * copied the outcome. The tests then compare the result code, the Range headers the server
 * recorded and the files on disk. The target may change only on success, and the ".part" file
 * beside it must be gone at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "net/net_fixture.h"

namespace NetLib {
namespace {

using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::RangeMode;
using testsupport::RecordedRequest;

// Larger than each cut used below, so a cut body is always incomplete.
constexpr std::uint64_t kSize = 100000;

class FileDownloaderTest : public nettest::NetTest {
protected:
    std::string Target() const { return (dir / "download.bin").string(); }

    // Runs one download to completion; returns its result code.
    ResultCode Download(const std::string& url, std::uint32_t retry, std::string* error = nullptr,
                        RangeState* stateAtEnd = nullptr) {
        FileDownloader* d = manager->CreateFileDownloader(Target(), url, 20000, retry);
        int calls = 0;
        ResultCode rcode = ResultCode::Unknown;
        // Everything of interest is copied inside the callback, because a finished downloader goes
        // back to the manager's pool. The captured locals stay alive since this method waits for
        // the call.
        d->SetCallback([&] {
            ++calls;
            rcode = d->Rcode();
            if (error) *error = d->ErrorMsg();
            if (stateAtEnd) *stateAtEnd = d->State();
        });
        d->Send();
        EXPECT_TRUE(PumpUntil([&] { return calls > 0; }));
        // The extra frames give a wrongly repeated callback the chance to show up before the exact
        // count is checked.
        Frames(2);
        EXPECT_EQ(calls, 1);
        return rcode;
    }

    // The default of -1 sends the whole body. The generator arguments must match those given to
    // GeneratedBytes in the comparisons.
    static HttpReply Body(RangeMode mode, std::int64_t cutAfter = -1) {
        HttpReply reply = HttpReply::Generated(kSize, 7);
        reply.range = mode;
        reply.cutAfterBodyBytes = cutAfter;
        return reply;
    }
};

TEST_F(FileDownloaderTest, ResumesAfterACutBodyIntoAByteIdenticalFile) {
    HttpServer server;
    std::atomic<int> calls{0};
    server.Route("GET", "/file", [&calls](const RecordedRequest&) {
        // Only the first answer is cut, after 30000 bytes, so the second attempt can finish the
        // file.
        return ++calls == 1 ? Body(RangeMode::Honor, 30000) : Body(RangeMode::Honor);
    });
    StartManager(server);
    ASSERT_EQ(Download(server.Url("/file"), 2), ResultCode::Succeeded);
    EXPECT_EQ(testsupport::ReadFile(Target()), testsupport::GeneratedBytes(0, kSize, 7));
    EXPECT_FALSE(std::filesystem::exists(Target() + ".part"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=0-");
    const std::string resumed = requests[1].Header("Range");
    ASSERT_EQ(resumed.rfind("bytes=", 0), 0u);
    // std::stoll stops at the dash, so "bytes=12000-" gives 12000.
    const long long from = std::stoll(resumed.substr(6));
    EXPECT_GT(from, 0);
    // The offset may lie below 30000, as the client resumes from what it received; above 0 proves
    // that it did not start over.
    EXPECT_LE(from, 30000);
    EXPECT_EQ(manager->PoolCountsForTests().fileDownloader, 1u);
}

TEST_F(FileDownloaderTest, AFullAnswerToAResumedAttemptRestartsTheFileAndStopsRanges) {
    HttpServer server;
    std::atomic<int> calls{0};
    server.Route("GET", "/file", [&calls](const RecordedRequest&) {
        switch (++calls) {
            case 1: return Body(RangeMode::Honor, 30000);
            // This answer starts at byte 0, so the bytes of the first attempt must be discarded,
            // not appended to. After the second cut, the third attempt fetches the whole file
            // without a range.
            case 2: return Body(RangeMode::Ignore, 20000);  // 200 with the whole file, cut again
            default: return Body(RangeMode::Ignore);
        }
    });
    StartManager(server);
    // Starts as Enable, so the Disable expected below can only come from the callback.
    RangeState state = RangeState::Enable;
    ASSERT_EQ(Download(server.Url("/file"), 3, nullptr, &state), ResultCode::Succeeded);
    EXPECT_EQ(state, RangeState::Disable);
    EXPECT_EQ(testsupport::ReadFile(Target()), testsupport::GeneratedBytes(0, kSize, 7));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=0-");
    EXPECT_TRUE(requests[1].HasHeader("Range"));
    EXPECT_FALSE(requests[2].HasHeader("Range")) << "no range after the server ignored one";
}

TEST_F(FileDownloaderTest, APartialAnswerFromTheWrongOffsetIsRefused) {
    HttpServer server;
    std::atomic<int> calls{0};
    server.Route("GET", "/file", [&calls](const RecordedRequest&) {
        // The second answer claims another offset than the one requested. Joining it to the first
        // part would give a corrupt file.
        return ++calls == 1 ? Body(RangeMode::Honor, 30000) : Body(RangeMode::WrongContentRange);
    });
    StartManager(server);
    std::string error;
    EXPECT_EQ(Download(server.Url("/file"), 2, &error), ResultCode::Except);
    EXPECT_NE(error.find("starts at byte"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(Target())) << "nothing committed";
    EXPECT_FALSE(std::filesystem::exists(Target() + ".part"));
}

TEST_F(FileDownloaderTest, TheTargetIsReplacedOnlyOnSuccess) {
    HttpServer server;
    server.Serve("/missing", HttpReply::Status(404));
    server.Serve("/file", Body(RangeMode::Ignore));
    server.Serve("/cut", Body(RangeMode::Ignore, 5000));
    StartManager(server);
    // Existing content makes an early overwrite visible: neither the 404 nor the cut body may
    // touch it.
    testsupport::WriteFile(Target(), "old content");
    EXPECT_EQ(Download(server.Url("/missing"), 0), ResultCode::Not2xx);
    EXPECT_EQ(testsupport::ReadFile(Target()), "old content");
    // With a retry count of 0, the cut body ends the request at once instead of being resumed.
    EXPECT_EQ(Download(server.Url("/cut"), 0), ResultCode::Error);
    EXPECT_EQ(testsupport::ReadFile(Target()), "old content");
    EXPECT_FALSE(std::filesystem::exists(Target() + ".part")) << "cleaned up when the request ended";
    EXPECT_EQ(Download(server.Url("/file"), 0), ResultCode::Succeeded);
    EXPECT_EQ(testsupport::ReadFile(Target()), testsupport::GeneratedBytes(0, kSize, 7));
}

TEST_F(FileDownloaderTest, UnsatisfiableRangeStopsRanges) {
    HttpServer server;
    // 416 means that the requested range cannot be served.
    server.Serve("/file", HttpReply::Status(416));
    StartManager(server);
    RangeState state = RangeState::Enable;
    EXPECT_EQ(Download(server.Url("/file"), 0, nullptr, &state), ResultCode::Not2xx);
    // Ranges are switched off even though no retry follows here; the state is recorded when the
    // answer arrives.
    EXPECT_EQ(state, RangeState::Disable);
    EXPECT_FALSE(std::filesystem::exists(Target()));
}

TEST_F(FileDownloaderTest, AnUnwritableTargetAbortsTheRequest) {
    HttpServer server;
    server.Serve("/file", Body(RangeMode::Ignore));
    StartManager(server);
    // The parent folder does not exist, so opening the file fails. The downloader is created
    // directly because the Download helper writes to Target().
    FileDownloader* d = manager->CreateFileDownloader((dir / "no-such-folder" / "f.bin").string(), server.Url("/file"), 20000, 0);
    int calls = 0;
    d->SetCallback([&] {
        ++calls;
        EXPECT_NE(d->ErrorMsg().find("Failed to open file "), std::string::npos) << d->ErrorMsg();
        EXPECT_NE(d->Rcode(), ResultCode::Succeeded);
    });
    d->Send();
    // The callback refers to locals of this test, so it has to run before the test returns.
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
}

}  // namespace
}  // namespace NetLib
