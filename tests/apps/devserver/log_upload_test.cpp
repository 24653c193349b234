// The dev server's log upload endpoint: what it stores and what it refuses, directly and through
// the running server.
#include "log_upload.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "dev_server.h"
#include "support/temp_dir.h"

namespace devserver {
namespace {

// A minimal gzip stream of an empty file (header, empty deflate block, CRC and size).
const std::string kGzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20);
// The time in the name is written with hyphens, while the date header of the bucket form writes
// the same moment with colons: 03-02-01 here matches 03:02:01 there.
constexpr const char* kName = "42_2026-05-04T03-02-01Z.zip";

// Calls AcceptLogUpload without a server, so the answer's status and the files on disk can be
// checked for each input.
TEST(LogUploadTest, StoresWellFormedUploadsAndRefusesTheRest) {
    struct Case {
        const char* what;
        LogUpload upload;
        int status;
    };
    // After name and body come the flag for the bucket form and the values of its acl and date
    // headers. Wrong headers give 403, while a bad name or body gives 400. The refused date is one
    // second off the name's, so a nearly equal time is not enough.
    const Case cases[] = {
        {"test host form", {kName, kGzip, false, "", ""}, 200},
        {"bucket form with its headers", {kName, kGzip, true, "bucket-owner-full-control", "2026-05-04T03:02:01Z"}, 200},
        {"user 0", {"0_2026-05-04T03-02-01Z.zip", kGzip, false, "", ""}, 200},
        {"bucket form without acl", {kName, kGzip, true, "", "2026-05-04T03:02:01Z"}, 403},
        {"bucket form with another date", {kName, kGzip, true, "bucket-owner-full-control", "2026-05-04T03:02:02Z"}, 403},
        {"not gzip", {kName, "plain log text, not compressed", false, "", ""}, 400},
        {"name with colons", {"42_2026-05-04T03:02:01Z.zip", kGzip, false, "", ""}, 400},
        {"name climbing out", {"../42_2026-05-04T03-02-01Z.zip", kGzip, false, "", ""}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, because the refusals check that "uploads" does not exist and
        // an earlier accepted upload would have created it.
        testsupport::TempDir out;
        const LogUploadAnswer answer = AcceptLogUpload(out.path() / "uploads", c.upload);
        EXPECT_EQ(answer.status, c.status) << answer.message;
        const auto stored = out.path() / "uploads" / c.upload.name;
        // A refusal has to be decided before the uploads folder is created, not merely before the
        // file is written.
        if (c.status == 200) EXPECT_EQ(testsupport::ReadFile(stored), c.upload.body);
        else EXPECT_FALSE(std::filesystem::exists(out.path() / "uploads")) << "nothing stored";
    }
}

// The path selects the form: /tamo_hotfix/logs/ needs no extra headers, /tamo_feedback/ does. Both
// use the same name and body, so a different status can only come from the route or the headers.
TEST(LogUploadTest, TheServerRoutesBothForms) {
    testsupport::TempDir root, out;
    Options options;
    options.root = root.path();
    options.out = out.path();
    options.maxSeconds = 60;
    DevServer server(options);
    ASSERT_TRUE(server.Start());
    httplib::Client client("127.0.0.1", server.httpPort());
    auto test = client.Put(std::string("/tamo_hotfix/logs/") + kName, kGzip, "application/octet-stream");
    ASSERT_TRUE(test);
    EXPECT_EQ(test->status, 200);
    // The file is read as soon as the answer arrives, so the server has to store it before it
    // replies.
    EXPECT_EQ(testsupport::ReadFile(out.path() / "uploads" / kName), kGzip);
    // The bucket path without its two headers is refused, although the same bytes were just
    // accepted on the other path.
    auto unsigned_ = client.Put(std::string("/tamo_feedback/1.0.0/") + kName, kGzip, "application/octet-stream");
    ASSERT_TRUE(unsigned_);
    EXPECT_EQ(unsigned_->status, 403);
    // The date has to name the same second as kName, or the answer would be 403 again.
    httplib::Headers headers{{"x-amz-acl", "bucket-owner-full-control"}, {"x-amz-meta-date", "2026-05-04T03:02:01Z"}};
    auto bucket = client.Put(std::string("/tamo_feedback/1.0.0/") + kName, headers, kGzip, "application/octet-stream");
    ASSERT_TRUE(bucket);
    EXPECT_EQ(bucket->status, 200);
    server.Stop();
}

}  // namespace
}  // namespace devserver
