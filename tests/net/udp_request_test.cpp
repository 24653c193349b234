/*
 * Runs UDP requests against a local server that echoes datagrams unless told otherwise. A test
 * takes a request from the manager, fills its datagram, sets a callback, sends, and pumps frames
 * until the callback has run. Answers find their request by the message id in the first eight
 * bytes, and datagrams that belong to no request go to the registered handlers. Finished requests
 * return to a pool and received buffers are emptied after use, so what a test needs later is
 * copied out in time.
 */
#include <gtest/gtest.h>

#include "net/net_fixture.h"

namespace NetLib {
namespace {

using nettest::MessageIdBytes;
using testsupport::HttpServer;
using testsupport::UdpServer;

// Makes a copy, so the result stays usable after the buffer has been emptied or reused.
std::string BytesOf(const BufferBlock& buffer) {
    const auto view = buffer.View();
    return std::string(view.begin(), view.end());
}

class UdpRequestTest : public nettest::NetTest {
protected:
    // Writes the id first because answers are matched by it. The writer belongs to the manager and
    // is handed back before the request is sent.
    void Compose(GeneralUdpRequest* request, const std::string& payload) {
        BufferBlockWriter* writer = manager->CreateBufferBlockWriter(&request->ReqDatagram());
        writer->writeMessageId(request->MessageId());
        writer->write(ByteArray(payload.begin(), payload.end()));
        manager->ReleaseBufferBlockWriter(writer);
    }
    std::string ChannelUrl() const { return manager->GetUrl("BL-UDP"); }

    HttpServer http;
    UdpServer udp;
};

TEST_F(UdpRequestTest, EchoRoundTrip) {
    StartManager(http, &udp);
    GeneralUdpRequest* request = manager->CreateGeneralUdpRequest(ChannelUrl(), 2000, 2);
    Compose(request, "hello gateway");
    const std::string sent = BytesOf(request->ReqDatagram());
    int calls = 0;
    std::string answer;
    request->SetCallback([&] {
        ++calls;
        EXPECT_EQ(request->Rcode(), ResultCode::Succeeded) << request->ErrorMsg();
        answer = BytesOf(request->RespDatagram());
    });
    request->Send();
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    // The echo equals the datagram as composed, so a general request goes out with nothing
    // appended.
    EXPECT_EQ(answer, sent);
    EXPECT_EQ(answer.substr(0, 8), MessageIdBytes(request->MessageId()));
    // Extra frames give a wrongly repeated callback the chance to show up before the count is
    // checked again.
    Frames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(manager->PoolCountsForTests().generalUdp, 1u);
}

TEST_F(UdpRequestTest, DroppedDatagramIsResentByteIdenticalWithOneTrailer) {
    StartManager(http, &udp);
    udp.DropNext(1);
    ApiServerUdpRequest* request = manager->CreateApiServerUdpRequest(31337, ChannelUrl(), 300, 3);
    Compose(request, "signed payload");
    // The length of "signed payload", which the trailer check below expects again.
    request->SetBodyLength(14);
    // Measured before the first Send, while the datagram has no trailer yet.
    const std::size_t payloadBytes = static_cast<std::size_t>(request->ReqDatagram().Bytes());
    int calls = 0;
    request->SetCallback([&] {
        ++calls;
        EXPECT_EQ(request->Rcode(), ResultCode::Succeeded) << request->ErrorMsg();
        // Without Retain the request would go back to the pool after its callback. The second
        // completion does not retain it, which is why the pool holds it at the end.
        if (calls == 1) request->Retain();  // keep it for a resend by hand
    });
    request->Send();
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    // Just the response is emptied; the request datagram has to survive, because the next Send
    // transmits it again.
    EXPECT_EQ(request->RespDatagram().Bytes(), 0) << "emptied when the retaining callback returned";
    request->Send();
    ASSERT_TRUE(PumpUntil([&] { return calls == 2; }));

    const auto datagrams = udp.Datagrams();
    // The dropped send, the automatic resend and the resend by hand.
    ASSERT_EQ(datagrams.size(), 3u);
    EXPECT_TRUE(datagrams[0].dropped);
    for (const auto& d : datagrams) {
        EXPECT_EQ(d.bytes, datagrams[0].bytes) << "every send carries the same bytes";
        // Appending a trailer on each send would make the second datagram 32 bytes longer than the
        // payload instead of 16.
        EXPECT_EQ(d.bytes.size(), payloadBytes + 16) << "one trailer";
        EXPECT_EQ(nettest::VerifyTrailer(d.bytes, 31337, 14), "");
    }
    ASSERT_TRUE(request->Hash().has_value());
    EXPECT_EQ(manager->PoolCountsForTests().apiUdp, 1u);
}

TEST_F(UdpRequestTest, UnclaimedDatagramsGoToTheChannelHandlerBeforeTheGlobalOne) {
    UdpServer stranger;  // a host in no channel, reached by a direct address
    StartManager(http, &udp);
    std::vector<std::string> channelGot, globalGot;
    // Kept past the handler just to show that the buffer is emptied; a handler has to copy the
    // bytes it wants to keep.
    const BufferBlock* kept = nullptr;
    manager->SetChannelUdpDatagramHandler(ChannelUrl(), [&](BufferBlock& b) {
        channelGot.push_back(BytesOf(b));
        kept = &b;
    });
    manager->SetGlobalUdpDatagramHandler([&](BufferBlock& b) { globalGot.push_back(BytesOf(b)); });

    // Each server learns the client's address from one echo exchange.
    for (const std::string& url : {ChannelUrl(), "udp://127.0.0.1:" + std::to_string(stranger.Port())}) {
        GeneralUdpRequest* request = manager->CreateGeneralUdpRequest(url, 2000, 2);
        Compose(request, "hi");
        bool done = false;
        request->SetCallback([&] { done = true; });
        request->Send();
        ASSERT_TRUE(PumpUntil([&] { return done; }));
    }
    // No pending request carries this id, so the datagram is unclaimed.
    const std::string push = MessageIdBytes(999999) + "server push";
    ASSERT_TRUE(udp.Push(push));
    ASSERT_TRUE(PumpUntil([&] { return channelGot.size() == 1; }));
    EXPECT_EQ(channelGot[0], push);
    EXPECT_TRUE(globalGot.empty());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Bytes(), 0) << "the shared buffer is emptied after the handler returns";

    // The sender's address is in no channel, so the channel handler is passed over and the global
    // one gets the datagram.
    ASSERT_TRUE(stranger.Push(MessageIdBytes(5) + "from elsewhere"));
    ASSERT_TRUE(PumpUntil([&] { return globalGot.size() == 1; }));
    EXPECT_EQ(globalGot[0], MessageIdBytes(5) + "from elsewhere");
    EXPECT_EQ(channelGot.size(), 1u);
}

// Late duplicates of finished requests are dropped, but only within the session that sent them:
// after a network restart a datagram carrying an id the last session used is news again.
TEST_F(UdpRequestTest, ANewSessionHearsIdsTheLastSessionFinished) {
    StartManager(http, &udp);
    // The request ends unanswered, which leaves its id finished while an answer could still
    // arrive.
    udp.DropNext(1);
    GeneralUdpRequest* request = manager->CreateGeneralUdpRequest(ChannelUrl(), 100, 0);
    Compose(request, "lost");
    const std::uint64_t id = request->MessageId();
    bool done = false;
    request->SetCallback([&] { done = true; });
    request->Send();
    ASSERT_TRUE(PumpUntil([&] { return done; }));

    std::vector<std::string> got;
    manager->SetChannelUdpDatagramHandler(ChannelUrl(), [&](BufferBlock& b) { got.push_back(BytesOf(b)); });
    // The server dropped the first datagram but still learned the client's address from it, so it
    // can push.
    ASSERT_TRUE(udp.Push(MessageIdBytes(id) + "late answer"));
    // That nothing arrives cannot be waited for, so a fixed number of frames has to pass.
    Frames(20);
    EXPECT_TRUE(got.empty()) << "a late answer within the session is dropped";

    manager->RestartNetwork();  // the handler stays
    // The server learns the new socket's address from one exchange.
    GeneralUdpRequest* hello = manager->CreateGeneralUdpRequest(ChannelUrl(), 2000, 2);
    Compose(hello, "hi");
    bool answered = false;
    hello->SetCallback([&] { answered = true; });
    hello->Send();
    ASSERT_TRUE(PumpUntil([&] { return answered; }));
    ASSERT_TRUE(udp.Push(MessageIdBytes(id) + "server push"));
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0], MessageIdBytes(id) + "server push");
}

TEST_F(UdpRequestTest, HandlersOfAScriptHostThatIsGoneNeverRun) {
    StartManager(http, &udp);
    auto hostAlive = std::make_shared<bool>(true);
    int calls = 0;
    // The flag is passed along with the handler, which is called only while the flag is true.
    manager->SetChannelUdpDatagramHandler(ChannelUrl(), [&](BufferBlock&) { ++calls; }, hostAlive);
    GeneralUdpRequest* request = manager->CreateGeneralUdpRequest(ChannelUrl(), 2000, 2);
    Compose(request, "hi");
    bool done = false;
    request->SetCallback([&] { done = true; });
    request->Send();
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    ASSERT_TRUE(udp.Push(MessageIdBytes(777001) + "one"));
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    *hostAlive = false;
    ASSERT_TRUE(udp.Push(MessageIdBytes(777002) + "two"));
    // An echo over the same socket after the push: once it is answered, the push has been handled.
    GeneralUdpRequest* after = manager->CreateGeneralUdpRequest(ChannelUrl(), 2000, 2);
    Compose(after, "after");
    bool echoed = false;
    after->SetCallback([&] { echoed = true; });
    after->Send();
    ASSERT_TRUE(PumpUntil([&] { return echoed; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(UdpRequestTest, LargeAnswerIsReadableAndItsBufferDroppedAfterwards) {
    StartManager(http, &udp);
    // Keeps the eight id bytes so that the answer still matches its request, then fills up to 3000
    // bytes in total.
    udp.SetResponder([](const std::string& datagram) -> std::optional<std::string> {
        return datagram.substr(0, 8) + std::string(3000 - 8, 'L');
    });
    GeneralUdpRequest* request = manager->CreateGeneralUdpRequest(ChannelUrl(), 2000, 2);
    Compose(request, "big please");
    int size = 0;
    // Read inside the callback, because the response is emptied once the callback returns.
    request->SetCallback([&] { size = request->RespDatagram().Bytes(); });
    request->Send();
    ASSERT_TRUE(PumpUntil([&] { return size != 0; }));
    EXPECT_EQ(size, 3000);
    // Lets the finished request reach the pool, so that the next create call returns the same
    // object.
    Frames(1);
    GeneralUdpRequest* again = manager->CreateGeneralUdpRequest(ChannelUrl(), 2000, 2);
    ASSERT_EQ(again, request);
    EXPECT_EQ(again->RespDatagram().Capacity(), 0) << "4096-byte buffer dropped, not kept";
    again->Discard("unused");
}

TEST_F(UdpRequestTest, CompletionRunsEvenWhenTheManagerIsNotWorking) {
    // Sending must still end in the callback here, or a caller waiting for it would wait forever.
    CreateManager();  // no Init: the library is not running
    GeneralUdpRequest* request = manager->CreateGeneralUdpRequest("udp://127.0.0.1:9", 500, 0);
    Compose(request, "x");
    int calls = 0;
    ResultCode rcode = ResultCode::Unknown;
    request->SetCallback([&] {
        ++calls;
        rcode = request->Rcode();
    });
    request->Send();
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    EXPECT_NE(rcode, ResultCode::Succeeded);
    request = manager->CreateGeneralUdpRequest("udp://127.0.0.1:9", 500, 0);
    request->SetCallback([&] { ++calls; });
    // Discard runs the callback before it returns, so the count is already 2 without pumping a
    // frame.
    request->Discard("gone");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(request->Rcode(), ResultCode::Unavailable);
    // A request that has already completed ignores a further Discard, so its callback is not run
    // twice.
    request->Discard("twice");
    EXPECT_EQ(calls, 2);
    // One object served both requests, and the repeated Discard did not put it into the pool a
    // second time.
    EXPECT_EQ(manager->PoolCountsForTests().generalUdp, 1u);
}

}  // namespace
}  // namespace NetLib
