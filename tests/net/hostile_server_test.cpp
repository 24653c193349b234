// Servers that try to exhaust the client's memory: a small gzip answer that inflates a
// thousandfold, and bodies beyond the response limit. The body kept and the process's peak stay
// under the caps, and the request ends with a clear failure.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <iostream>

#include "net/net_fixture.h"
#include "support/peak_memory.h"

namespace NetLib {
namespace {

using nettest::Completions;
using testsupport::HttpReply;
using testsupport::HttpServer;

// `inflated` zero bytes, gzip-compressed (about 1 byte per 1000).
std::string GzipBomb(std::size_t inflated) {
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    // The zeroed stream selects zlib's default allocator.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // The same 1 MiB of zeros is fed again for each piece, so building the answer never needs the
    // inflated size in memory.
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (std::size_t done = 0; done < inflated;) {
        const std::size_t piece = std::min(zeros.size(), inflated - done);
        done += piece;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(piece);
        // Z_FINISH ends the stream, so it may go only with the last piece. For a size of 0 the
        // loop is not entered and the result is an empty string.
        const int flush = done == inflated ? Z_FINISH : Z_NO_FLUSH;
        // A buffer filled to the end means that deflate may hold more output, so it is called
        // again until some room is left. By then the piece is used up and next_in can be set anew.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// Adds a blocking GET to the fixture, so that a test can read the outcome as a plain value.
class HostileServerTest : public nettest::NetTest {
protected:
    // Zero for maxResponseBytes leaves the request's own limit in place. The body is copied inside
    // the callback, because the view refers to memory of a request that is recycled afterwards.
    Completions Get(const std::string& url, std::int32_t maxResponseBytes) {
        Completions done;
        GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(url, "GET", 60000, 0);
        if (maxResponseBytes) request->SetMaxResponseBytes(maxResponseBytes);
        request->SetCallback([request, &done] {
            ++done.count;
            done.rcode = request->Rcode();
            done.status = request->Status();
            done.error = request->ErrorMsg();
            const auto body = request->RespBody().View();
            done.body.assign(reinterpret_cast<const char*>(body.data()), body.size());
        });
        request->Send();
        EXPECT_TRUE(PumpUntil([&] { return done.count > 0; }));
        return done;
    }
};

TEST_F(HostileServerTest, GzipBombEndsAtTheBodyCapAndThePeakStaysUnderIt) {
    constexpr std::size_t kInflated = 256u << 20;
    constexpr std::int32_t kCap = 4 << 20;
    const std::string bomb = GzipBomb(kInflated);
    // The compressed answer has to stay well below the 4 MiB cap. Otherwise the limit could trip
    // on the bytes received and say nothing about the inflated size.
    ASSERT_LT(bomb.size(), 1u << 20);
    HttpServer server;
    HttpReply reply = HttpReply::Text(200, bomb, "application/json");
    reply.headers.push_back({"Content-Encoding", "gzip"});
    server.Serve("/bomb", reply);
    StartManager(server);
    // The peak is reset only after the bomb is built and the server is running, so their memory
    // belongs to the starting level and not to the growth measured.
    if (!testsupport::ResetPeakResidentBytes()) GTEST_SKIP() << "the peak resident size cannot be reset here";
    const std::int64_t before = testsupport::ResidentBytes();
    const Completions done = Get(server.Url("/bomb"), kCap);
    const std::int64_t grown = testsupport::PeakResidentBytes() - before;
    EXPECT_EQ(done.rcode, ResultCode::Except);
    EXPECT_NE(done.error.find("response body exceeds 4194304 bytes"), std::string::npos) << done.error;
    EXPECT_TRUE(done.body.empty());
    // Well under the 256 MiB the inflated body alone would take; the margin covers the sanitizer's
    // quarantine of freed chunks (about 40 MiB of growth without it).
    EXPECT_LT(grown, 160 << 20) << "peak grew by " << (grown >> 20) << " MiB for a " << (kInflated >> 20) << " MiB bomb";
    std::cout << "gzip bomb: " << bomb.size() << " bytes inflating to " << (kInflated >> 20) << " MiB, cap "
              << (kCap >> 20) << " MiB, peak resident growth " << (grown >> 20) << " MiB\n";
}

TEST_F(HostileServerTest, BodiesUpToTheCapArriveWholeAndTheDefaultCapHolds) {
    HttpServer server;
    // These two sizes sit on either side of the limit of 100000: a body that just fills it must
    // pass and one byte more must fail.
    server.Serve("/exact", HttpReply::Generated(100000, 3));
    server.Serve("/over", HttpReply::Generated(100001, 3));
    // The constant is widened to 64 bits before 1 is added, so the sum cannot overflow the
    // constant's own type.
    server.Serve("/big", HttpReply::Generated(std::uint64_t(GeneralHttpRequest::DEFAULT_MAX_RESPONSE_BYTES) + 1, 4));
    StartManager(server);
    const Completions exact = Get(server.Url("/exact"), 100000);
    EXPECT_EQ(exact.rcode, ResultCode::Succeeded);
    EXPECT_EQ(exact.body, testsupport::GeneratedBytes(0, 100000, 3));
    const Completions over = Get(server.Url("/over"), 100000);
    EXPECT_EQ(over.rcode, ResultCode::Except);
    EXPECT_NE(over.error.find("response body exceeds 100000 bytes"), std::string::npos) << over.error;
    // The 0 makes Get skip SetMaxResponseBytes, so the default limit is the one that applies.
    const Completions big = Get(server.Url("/big"), 0);
    EXPECT_EQ(big.rcode, ResultCode::Except);
    EXPECT_NE(big.error.find("exceeds " + std::to_string(GeneralHttpRequest::DEFAULT_MAX_RESPONSE_BYTES)), std::string::npos) << big.error;
    // A pooled request taken again has the default limit back.
    GeneralHttpRequest* again = manager->CreateGeneralHttpRequest(server.Url("/exact"), "GET", 1000, 0);
    EXPECT_EQ(again->MaxResponseBytes(), GeneralHttpRequest::DEFAULT_MAX_RESPONSE_BYTES);
    // A request that is created but not sent still has to be ended, and Discard does that without
    // touching the network.
    again->Discard("not needed");
}

}  // namespace
}  // namespace NetLib
