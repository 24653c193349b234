// A slow main thread slows the download instead of growing memory.
#include <gtest/gtest.h>

#include <thread>

#include "platform/netlib/netlib.h"
#include "platform/netlib/netlib_harness.h"
#include "support/http_server.h"

namespace netlibtest {
namespace {

using testsupport::HttpReply;
using testsupport::HttpServer;

class NetlibBackpressureTest : public NetlibTest {};

// 50 MiB pumped at 10 Hz: everything the I/O thread has read but the main thread not yet taken is
// handed over at the next pump, so what one pump delivers is what sat in memory. It must stay
// under the cap (1 MiB per transfer, plus one read of curl's), and every byte must be right.
TEST_F(NetlibBackpressureTest, FiftyMebibytesAtTenHertzStayUnderTheCap) {
    constexpr uint64_t kSize = 50ull * 1024 * 1024;
    constexpr uint64_t kCap = 1024 * 1024 + 64 * 1024;
    HttpServer server;
    server.Serve("/big", HttpReply::Generated(kSize, 42));
    Start();
    HttpReq& r = NewHttp(server.Url("/big"));
    netlib_set_http_request_timeout(r.h, 120000);
    uint64_t received = 0;
    uint64_t deliveredThisPump = 0;
    uint64_t maxPerPump = 0;
    bool contentOk = true;
    r.onBody = [&](HttpReq& q, const uint8_t* data, uint32_t length) {
        if (contentOk && std::string(reinterpret_cast<const char*>(data), length) !=
                             testsupport::GeneratedBytes(received, length, 42)) {
            contentOk = false;
        }
        received += length;
        deliveredThisPump += length;
        q.body.clear();  // the harness keeps bodies; this one is checked as it streams
    };
    ASSERT_EQ(netlib_perform_http_request(r.h), 1);
    int pumps = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (r.finishes == 0 && std::chrono::steady_clock::now() < deadline) {
        deliveredThisPump = 0;
        Dispatch();
        maxPerPump = std::max(maxPerPump, deliveredThisPump);
        ++pumps;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the 10 Hz frame
    }
    ASSERT_EQ(r.finishes, 1);
    EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED) << r.errorAtFinish;
    EXPECT_EQ(received, kSize);
    EXPECT_TRUE(contentOk);
    EXPECT_LE(maxPerPump, kCap);
    EXPECT_GE(pumps, static_cast<int>(kSize / kCap)) << "the download had to wait for the main thread";
}

TEST_F(NetlibBackpressureTest, ManyParallelDownloadsShareTheTotalCap) {
    constexpr uint64_t kSize = 6ull * 1024 * 1024;
    constexpr int kCount = 12;  // 12 x 1 MiB caps would exceed the 8 MiB total
    HttpServer server;
    server.Serve("/six", HttpReply::Generated(kSize, 5));
    Start();
    std::vector<HttpReq*> reqs;
    uint64_t deliveredThisPump = 0;
    uint64_t maxPerPump = 0;
    for (int i = 0; i < kCount; ++i) {
        HttpReq& r = NewHttp(server.Url("/six"));
        netlib_set_http_request_timeout(r.h, 120000);
        r.onBody = [&deliveredThisPump](HttpReq& q, const uint8_t*, uint32_t length) {
            deliveredThisPump += length;
            q.body.clear();
        };
        netlib_perform_http_request(r.h);
        reqs.push_back(&r);
    }
    auto allDone = [&] {
        for (auto* r : reqs) {
            if (!r->finishes) return false;
        }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!allDone() && std::chrono::steady_clock::now() < deadline) {
        deliveredThisPump = 0;
        Dispatch();
        maxPerPump = std::max(maxPerPump, deliveredThisPump);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(allDone());
    for (auto* r : reqs) EXPECT_EQ(r->code, NETLIB_RESULT_SUCCEEDED);
    EXPECT_LE(maxPerPump, 8ull * 1024 * 1024 + kCount * 256 * 1024);
}

}  // namespace
}  // namespace netlibtest
