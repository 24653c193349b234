// UDP datagram requests: answers by message id, resends, failover, unclaimed datagrams.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <thread>

#include "platform/netlib/netlib.h"
#include "platform/netlib/netlib_harness.h"
#include "support/peak_memory.h"
#include "support/udp_server.h"

namespace netlibtest {
namespace {

using testsupport::UdpServer;

// Sends UDP requests to servers on the loopback address and checks what each request reports: the
// order of its events, its result code, its retry count and the address that answered. A test
// creates a request with NewUdp, sets its limits, performs it and then pumps on its own thread,
// since callbacks arrive through the pump. Datagrams that no request claims go through OnGeneric
// into m_deliveries, labelled with the handler that received them. Channel lists and generic
// handlers are set before Start in the tests that use them.
std::string UdpUrl(int port) { return "udp://127.0.0.1:" + std::to_string(port); }

// A port where no UDP socket listens: a server that was there and left.
int DeadUdpPort() {
    UdpServer gone;
    // Read while the server still runs; after Stop only the number is left.
    const int port = gone.Port();
    gone.Stop();
    return port;
}

// One OnGeneric call, kept for later checks. `who` is the label of the handler that ran, and
// `bytes` is the whole datagram with its id header, not just the text.
struct Delivery {
    std::string who;
    std::string bytes;
    uint64_t id;
};

// Keeps what the generic handlers write. The library calls back through a plain function pointer
// and a context pointer, so each tag pairs this fixture with a label.
class NetlibUdpTest : public NetlibTest {
protected:
    // The C-string pointers borrow from `hosts` and the array is local, so with the temporary
    // lists the tests pass, neither outlives the call.
    void LoadChannel(const std::string& key, const std::vector<std::string>& hosts) {
        std::vector<const char*> list;
        for (const auto& h : hosts) list.push_back(h.c_str());
        netlib_load_channel_config_array(key.c_str(), list.data(), static_cast<uint32_t>(list.size()));
    }

    // One function serves both registrations; the tag given as context tells which of them was
    // called.
    static void OnGeneric(void* context, const uint8_t* data, uint32_t length, uint64_t id) {
        auto* tag = static_cast<std::pair<NetlibUdpTest*, std::string>*>(context);
        // Counted rather than failed on the spot, so a test can compare the total with 0 at its
        // end.
        if (!CallbackGuard::Allowed()) ++tag->first->m_misplacedGeneric;
        // Built from pointer and length because a datagram has no terminator and its id header can
        // hold zero bytes.
        tag->first->m_deliveries.push_back({tag->second, std::string(reinterpret_cast<const char*>(data), length), id});
    }

    std::vector<Delivery> m_deliveries;
    int m_misplacedGeneric = 0;
    // The address of this member is what the library gets as context, so the fixture must stay in
    // place while handlers can run.
    std::pair<NetlibUdpTest*, std::string> m_channelTag{this, "channel"};
    std::pair<NetlibUdpTest*, std::string> m_globalTag{this, "global"};
};

TEST_F(NetlibUdpTest, EchoAnswersTheRequestWithTheSameMessageId) {
    UdpServer server;
    Start();
    UdpReq& r = NewUdp(UdpUrl(server.Port()), 77, "hello");
    ASSERT_EQ(netlib_perform_udp_request(r.h), 1);
    // Performing only starts the request: no callback may run before the first pump.
    EXPECT_TRUE(r.events.empty());
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "datagram", "finish 0"}));
    ASSERT_EQ(r.datagrams.size(), 1u);
    EXPECT_EQ(r.datagrams[0], Datagram(77, "hello"));
    EXPECT_EQ(r.ipAtFinish, "127.0.0.1");
    EXPECT_EQ(r.realUrlAtFinish, UdpUrl(server.Port()));
    EXPECT_EQ(r.retryAtFinish, 0u);
}

TEST_F(NetlibUdpTest, DroppedDatagramsAreResentAfterTheTimeout) {
    UdpServer server;
    // Two drops against three allowed resends: the third send is answered, so the request finishes
    // with a retry count of 2 and one resend unused.
    server.DropNext(2);
    Start();
    UdpReq& r = NewUdp(UdpUrl(server.Port()), 5, "again");
    netlib_set_udp_request_timeout(r.h, 200);
    netlib_set_udp_request_max_retry_count(r.h, 3);
    ASSERT_EQ(netlib_perform_udp_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED);
    EXPECT_EQ(r.retryAtFinish, 2u);
    // Each failed attempt ends in a reset and the next starts with its own begin; finish comes
    // once, after the last attempt.
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "reset", "begin", "reset", "begin", "datagram", "finish 0"}));
    const auto got = server.Datagrams();
    // The server records the datagrams it drops too: 1 first send + 2 resends = 3.
    ASSERT_EQ(got.size(), 3u);
    for (const auto& d : got) EXPECT_EQ(d.bytes, Datagram(5, "again")) << "every resend carries the same bytes";
}

TEST_F(NetlibUdpTest, NoAnswerTimesOutOnceAfterEveryResend) {
    UdpServer server;
    // Far more drops than the three sends this request can make, so no answer ever comes.
    server.DropNext(100);
    Start();
    UdpReq& r = NewUdp(UdpUrl(server.Port()), 6, "lost");
    netlib_set_udp_request_timeout(r.h, 100);
    netlib_set_udp_request_max_retry_count(r.h, 2);
    ASSERT_EQ(netlib_perform_udp_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    // Keeps pumping after the finish, so that a second finish or a further resend would show in
    // the counts below.
    PumpFor(300ms);
    EXPECT_EQ(r.code, NETLIB_RESULT_TIMEOUT);
    EXPECT_EQ(r.finishes, 1);
    EXPECT_EQ(server.DatagramCount(), 3u);
}

TEST_F(NetlibUdpTest, UnreachablePortsFailOverThenGiveError) {
    // This server holds its port before DeadUdpPort runs, so it cannot be given the port which
    // that call frees.
    UdpServer alive;
    const int dead = DeadUdpPort();
    // The .invalid domain never resolves, so an answer can only come through the channel's host
    // list.
    const std::string key = "udp://gateway.invalid:9000";
    LoadChannel(key, {UdpUrl(dead), UdpUrl(alive.Port())});
    Start();
    UdpReq& ok = NewUdp(key, 1, "via second");
    netlib_set_udp_request_max_retry_count(ok.h, 2);
    netlib_set_udp_request_timeout(ok.h, 2000);
    ASSERT_EQ(netlib_perform_udp_request(ok.h), 1);
    ASSERT_TRUE(PumpUntilFinished(ok));
    EXPECT_EQ(ok.code, NETLIB_RESULT_SUCCEEDED) << ok.errorAtFinish;
    // The one retry is the step from the dead first host to the live second one.
    EXPECT_EQ(ok.retryAtFinish, 1u);
    EXPECT_EQ(ok.realUrlAtFinish, UdpUrl(alive.Port()));

    UdpReq& allDown = NewUdp(UdpUrl(DeadUdpPort()), 2, "nobody");
    netlib_set_udp_request_max_retry_count(allDown.h, 1);
    // Longer than the 2500 ms limit checked below, so even a single attempt that waited for its
    // time-out would fail the test.
    netlib_set_udp_request_timeout(allDown.h, 3000);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(netlib_perform_udp_request(allDown.h), 1);
    ASSERT_TRUE(PumpUntilFinished(allDown));
    EXPECT_EQ(allDown.code, NETLIB_RESULT_ERROR) << allDown.errorAtFinish;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms) << "a refusal does not wait for the time-out";
}

TEST_F(NetlibUdpTest, UnsolicitedDatagramsGoToTheirChannelsHandlerElseTheGlobalOne) {
    UdpServer inChannel, outside;
    const std::string key = "udp://push.invalid:7000";
    LoadChannel(key, {UdpUrl(inChannel.Port())});
    netlib_set_channel_handle_generic_datagram_callback(key.c_str(), &m_channelTag, &OnGeneric);
    netlib_set_global_handle_generic_datagram_callback(&m_globalTag, &OnGeneric);
    Start();
    // A request to each server opens the sockets the servers can push to.
    UdpReq& a = NewUdp(key, 10, "hi");
    UdpReq& b = NewUdp(UdpUrl(outside.Port()), 11, "hi");
    netlib_perform_udp_request(a.h);
    netlib_perform_udp_request(b.h);
    ASSERT_TRUE(PumpUntil([&] { return a.finishes && b.finishes; }));
    ASSERT_TRUE(inChannel.Push(Datagram(900, "channel push")));
    ASSERT_TRUE(outside.Push(Datagram(901, "other push")));
    // Id 10 belongs to request `a`, which has finished. This datagram must reach neither handler,
    // so two deliveries are expected from three pushes.
    ASSERT_TRUE(inChannel.Push(Datagram(10, "late duplicate of a finished request")));
    ASSERT_TRUE(PumpUntil([&] { return m_deliveries.size() >= 2; }));
    // Gives a wrong third delivery time to arrive before the exact count is checked.
    PumpFor(200ms);
    ASSERT_EQ(m_deliveries.size(), 2u);
    // The pushes come from two servers and may be handled in either order; sorting by id puts 900
    // before 901.
    std::sort(m_deliveries.begin(), m_deliveries.end(), [](auto& x, auto& y) { return x.id < y.id; });
    EXPECT_EQ(m_deliveries[0].who, "channel");
    EXPECT_EQ(m_deliveries[0].id, 900u);
    EXPECT_EQ(m_deliveries[0].bytes, Datagram(900, "channel push"));
    EXPECT_EQ(m_deliveries[1].who, "global");
    EXPECT_EQ(m_deliveries[1].id, 901u);
    EXPECT_EQ(m_misplacedGeneric, 0);
}

TEST_F(NetlibUdpTest, AnswersFromStrangersAreNeverHeard) {
    UdpServer server;
    // The real server records the request but never answers, so only the stranger's datagram could
    // complete it.
    server.DropNext(100);
    netlib_set_global_handle_generic_datagram_callback(&m_globalTag, &OnGeneric);
    Start();
    UdpReq& r = NewUdp(UdpUrl(server.Port()), 31337, "q");
    // Leaves time to learn the client's port and send to it while the request is still waiting.
    netlib_set_udp_request_timeout(r.h, 800);
    ASSERT_EQ(netlib_perform_udp_request(r.h), 1);
    ASSERT_TRUE(PumpUntil([&] { return server.DatagramCount() == 1; }));
    // The source port the server saw is the port of the library's own socket.
    const int clientPort = server.Datagrams()[0].peerPort;
    // A stranger sends the "answer" straight to the library's socket.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(clientPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // It carries the id of the waiting request, so only the sender's address sets it apart from a
    // real answer.
    const std::string forged = Datagram(31337, "forged");
    ASSERT_EQ(::sendto(fd, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(forged.size()));
    ::close(fd);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_TIMEOUT);
    EXPECT_TRUE(r.datagrams.empty());
    // The datagram is not passed on as an unclaimed one either.
    EXPECT_TRUE(m_deliveries.empty());
}

// A server floods datagrams while the main thread is busy elsewhere: the queue between the I/O
// thread and the main thread stays bounded, the excess is dropped and counted, and the datagrams
// kept are delivered once the main thread pumps again.
TEST_F(NetlibUdpTest, FloodWhileTheMainThreadIsSlowIsBoundedDroppedAndCounted) {
    UdpServer server;
    netlib_set_global_handle_generic_datagram_callback(&m_globalTag, &OnGeneric);
    Start();
    UdpReq& opener = NewUdp(UdpUrl(server.Port()), 1, "hi");
    ASSERT_EQ(netlib_perform_udp_request(opener.h), 1);
    // The finished exchange gives the server an address to push to.
    ASSERT_TRUE(PumpUntil([&] { return opener.finishes > 0; }));
    constexpr int kFlood = 4000;
    // 16368 bytes, so 4000 datagrams carry about 62 MiB, while only about 256 of them fit in the 4
    // MiB checked below.
    const std::string payload(16 * 1024 - 16, 'f');
    std::vector<std::string> flood;  // made before measuring: only what the library keeps counts
    // Ids start at 100000, clear of the opener's id 1, so no request claims them.
    for (int i = 0; i < kFlood; ++i) flood.push_back(Datagram(100000 + i, payload));
    // When the peak cannot be reset, the growth figure may include earlier use, so its check is
    // skipped.
    const bool measured = testsupport::ResetPeakResidentBytes();
    const std::int64_t before = testsupport::ResidentBytes();
    for (int i = 0; i < kFlood; ++i) {
        ASSERT_TRUE(server.Push(flood[static_cast<std::size_t>(i)]));
        if (i % 32 == 31) std::this_thread::sleep_for(1ms);  // paced so the I/O thread reads most of them
    }
    std::this_thread::sleep_for(300ms);  // the main thread still busy: nothing is handled
    // Taken before pumping, because OnGeneric copies every delivered datagram and those copies
    // would count as growth.
    const std::int64_t grown = testsupport::PeakResidentBytes() - before;
    const std::uint64_t dropped = netlib_get_dropped_datagram_count();
    PumpFor(300ms);
    EXPECT_GT(dropped, 0u);
    EXPECT_GT(m_deliveries.size(), 100u);
    std::size_t bytes = 0;
    for (const Delivery& d : m_deliveries) bytes += d.bytes.size();
    EXPECT_LE(bytes, 4u << 20) << "more was queued than the bound";
    if (measured) {
        // Leaves room above the 4 MiB of queued data, yet stays far below the 62 MiB a queue
        // without a bound would hold.
        EXPECT_LT(grown, 24 << 20) << "a flood of " << (kFlood * payload.size() >> 20) << " MiB";
    }
    std::cout << "datagram flood: " << kFlood << " x " << payload.size() + 16 << " bytes, " << m_deliveries.size()
              << " delivered, " << dropped << " dropped by the bound, peak resident growth " << (grown >> 20) << " MiB\n";
    // Once handled, the queue takes datagrams again.
    m_deliveries.clear();
    ASSERT_TRUE(server.Push(Datagram(99, "after")));
    ASSERT_TRUE(PumpUntil([&] { return !m_deliveries.empty(); }));
    EXPECT_EQ(m_deliveries.back().id, 99u);
}

TEST_F(NetlibUdpTest, GenerateAndCheckCallbacksShapeEachAttempt) {
    UdpServer server;
    int answers = 0;
    // Keeps the 8-byte id header so that the answer matches its request, then says "bad" to the
    // first attempt and "good" to later ones.
    server.SetResponder([&answers](const std::string& d) -> std::optional<std::string> {
        return d.substr(0, 8) + (++answers == 1 ? "bad" : "good");
    });
    Start();
    UdpReq& r = NewUdp(UdpUrl(server.Port()), 4, "ignored");
    netlib_set_udp_request_max_retry_count(r.h, 2);
    int generated = 0;
    // Writes the datagram into the library's buffer and returns its length. It runs for each
    // attempt, so the server sees "attempt 1" and "attempt 2" and never the text "ignored".
    r.onGenerate = [&generated](UdpReq&, uint8_t* buffer, uint32_t capacity) -> uint32_t {
        const std::string d = Datagram(4, "attempt " + std::to_string(++generated));
        EXPECT_GE(capacity, 65000u);
        std::memcpy(buffer, d.data(), d.size());
        return static_cast<uint32_t>(d.size());
    };
    // nullptr accepts the answer; a message rejects it and uses up a retry, just as a lost
    // datagram does.
    r.onCheck = [](UdpReq& q) -> const char* {
        return q.datagrams.back().substr(8) == "good" ? nullptr : "bad answer";
    };
    netlib_set_udp_request_generate_datagram_callback(r.h, &r, &NetlibTest::OnUdpGenerate);
    netlib_set_udp_request_check_response_callback(r.h, &r, &NetlibTest::OnUdpCheck);
    ASSERT_EQ(netlib_perform_udp_request(r.h), 1);
    ASSERT_TRUE(PumpUntilFinished(r));
    EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED);
    EXPECT_EQ(r.retryAtFinish, 1u);
    const auto got = server.Datagrams();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, Datagram(4, "attempt 1"));
    EXPECT_EQ(got[1].bytes, Datagram(4, "attempt 2"));
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "generate", "datagram", "check", "reset", "begin",
                                                  "generate", "datagram", "check", "finish 0"}));
}

TEST_F(NetlibUdpTest, HostNamesAreResolvedThroughQueuedTasks) {
    std::vector<std::thread> workers;
    // A lambda that captures nothing can become a plain function pointer, so it reaches the test's
    // locals through statics.
    static std::vector<std::thread>* s_workers;
    static std::atomic<int> s_tasks;
    s_workers = &workers;
    // Statics outlive the test, so a repeated run in the same process must start again from 0.
    s_tasks = 0;
    netlib_set_queue_task_callback([](void* task) {
        ++s_tasks;
        s_workers->emplace_back([task] { netlib_process_task(task); });  // the "worker pool"
    });
    UdpServer server;
    Start();
    UdpReq& r = NewUdp("udp://localhost:" + std::to_string(server.Port()), 12, "named");
    ASSERT_EQ(netlib_perform_udp_request(r.h), 1);
    // Kept and asserted only after the joins: leaving the test early would destroy joinable
    // threads, which ends the process.
    const bool finished = PumpUntilFinished(r);
    // Comes before the joins because the loop walks `workers`, and no queued task may add to it
    // meanwhile.
    Shutdown();
    for (auto& t : workers) t.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(r.code, NETLIB_RESULT_SUCCEEDED) << r.errorAtFinish;
    EXPECT_GE(s_tasks.load(), 1);
    // Only checked for being set, since localhost can resolve to an IPv4 or an IPv6 address.
    EXPECT_FALSE(r.ipAtFinish.empty());
}

TEST_F(NetlibUdpTest, RetainedRequestCanBeSentAgainWithTheSameId) {
    UdpServer server;
    Start();
    UdpReq& r = NewUdp(UdpUrl(server.Port()), 50, "first");
    r.onFinish = [](UdpReq& q) {
        // The second send finishes through this same callback; without the check, it would send
        // again without end.
        if (q.finishes == 1) {
            const std::string d = Datagram(50, "second");
            netlib_set_udp_request_datagram(q.h, d.data(), static_cast<uint32_t>(d.size()));
            // Performed from inside the finish callback, so the request must already be free for
            // reuse at that point.
            EXPECT_EQ(netlib_perform_udp_request(q.h), 1);
        }
    };
    ASSERT_EQ(netlib_perform_udp_request(r.h), 1);
    ASSERT_TRUE(PumpUntil([&] { return r.finishes == 2; }));
    ASSERT_EQ(r.datagrams.size(), 2u);
    EXPECT_EQ(r.datagrams[1], Datagram(50, "second"));
}

}  // namespace
}  // namespace netlibtest
