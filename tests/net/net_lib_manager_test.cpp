#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "build_settings_values.h"
#include "net/net_fixture.h"
#include "platform/engine/paths.h"
#include "support/fixture_file.h"
#include "support/temp_dir.h"

namespace NetLib {
namespace {

using testsupport::HttpReply;
using testsupport::HttpServer;

class NetLibManagerTest : public nettest::NetTest {
protected:
    // A new app start: the store is read back from its file and a new manager is made.
    void RestartApp() {
        // The frame lets the old manager go before the store is reset and a new one is made;
        // CreateManager checks that the new one is the current instance.
        engine::Destroy(&manager->sceneObject());
        Frames(1);
        engine::PreferenceStore::ResetSharedForTests();
        CreateManager();
    }
};

TEST_F(NetLibManagerTest, MessageIdentifiersStartAtOneAndNeverRepeatAcrossRestarts) {
    CreateManager();
    EXPECT_EQ(manager->GenerateMessageId(), 1u) << "fresh install";
    EXPECT_EQ(manager->GenerateMessageId(), 2u);
    manager->ResetMessageId();
    EXPECT_EQ(manager->GenerateMessageId(), 1u);
    // Starts with the 1 handed out just after the reset. The set is ordered, so its last element
    // is the highest id so far.
    std::set<std::uint64_t> seen = {1};
    for (int i = 0; i < 5; ++i) seen.insert(manager->GenerateMessageId());
    const std::uint64_t last = *seen.rbegin();
    // No Save on the way out: a crash. The reservation was saved before its first identifier.
    RestartApp();
    const std::uint64_t next = manager->GenerateMessageId();
    // Greater is enough: a restart may skip the unused rest of a reservation, so the next id need
    // not be last + 1.
    EXPECT_GT(next, last);
    EXPECT_FALSE(seen.count(next));
    // Many identifiers, several reservations, then another crash.
    std::uint64_t high = next;
    // Three times the reserve size makes the sequence cross reservation borders, so an id past the
    // first block has to be covered by a saved one as well.
    for (std::uint64_t i = 0; i < 3 * NetLibManager::MESSAGE_ID_RESERVE; ++i) high = manager->GenerateMessageId();
    RestartApp();
    EXPECT_GT(manager->GenerateMessageId(), high);
}

// The manager adds every frame's time, whatever the frame lengths.
TEST_F(NetLibManagerTest, ElapsedTimeAddsTheFrameTimes) {
    CreateManager();
    Frames(1);  // the manager's first frame
    const float before = manager->ElapsedTime();
    Frames(10, 0.05f);
    Frames(4, 0.25f);
    EXPECT_NEAR(manager->ElapsedTime() - before, 1.5f, 1e-4f);
}

// A damaged preference file (the committed one was cut in the middle of a save by a full disk)
// must not send the sequence back to 1: the collector would drop every later post as a repeat.
TEST_F(NetLibManagerTest, DamagedPreferenceFileNeverSendsTheSequenceBack) {
    CreateManager();
    std::uint64_t high = 0;
    for (std::uint64_t i = 0; i < 2 * NetLibManager::MESSAGE_ID_RESERVE + 5; ++i) high = manager->GenerateMessageId();
    const auto prefs = engine::Paths::PersistentDataPath() / engine::PreferenceStore::FILE_NAME;
    testsupport::WriteFile(prefs, testsupport::ReadFixtureText("net/data/damaged_prefs.json"));
    RestartApp();
    const std::uint64_t next = manager->GenerateMessageId();
    EXPECT_GT(next, high);
    // The mark file damaged instead: the preference store still holds the sequence.
    for (std::uint64_t i = 0; i < NetLibManager::MESSAGE_ID_RESERVE; ++i) high = manager->GenerateMessageId();
    testsupport::WriteFile(engine::Paths::PersistentDataPath() / "message_id_mark", "12x");
    RestartApp();
    EXPECT_GT(manager->GenerateMessageId(), high);
}

TEST_F(NetLibManagerTest, StoredSequenceIsReadAsUnsigned32Bit) {
    // Written before the manager exists. As unsigned 32 bits, -2 is 4294967294, and the next
    // identifier is one more.
    engine::PreferenceStore::Shared().SetInt(NetLibManager::MessageIdKey, -2);
    CreateManager();
    EXPECT_EQ(manager->GenerateMessageId(), 4294967295u);
}

TEST_F(NetLibManagerTest, GetRecordsJoinsFourFieldLinesOldestFirst) {
    CreateManager();
    EXPECT_EQ(manager->GetRecords(), "[]");
    NetworkClient* client = &manager->Client();
    // Feeds lines in through the static log callback, with the client as its context pointer and
    // an explicit length.
    auto log = [client](const std::string& line) {
        NetworkClient::LogProxy(client, line.data(), static_cast<std::uint32_t>(line.size()));
    };
    // Only lines with exactly four tab-separated fields count, and the fourth is taken over as it
    // is. The lines with three and five fields are dropped, leaving ids 1 and 3.
    log("I\t1700000000000\thttp\t{\"id\":1}");
    log("W\tnetlib\tthree fields");
    log("I\t1\thttp\t{\"id\":2}\textra");
    log("E\t1700000000001\tudp\t{\"id\":3}");
    EXPECT_EQ(manager->GetRecords(), "[{\"id\":1},{\"id\":3}]");
    // Collecting empties the store, so a second call has nothing to return.
    EXPECT_EQ(manager->GetRecords(), "[]");

    // Producers on other threads while the main thread collects: nothing lost, order kept per thread.
    constexpr int kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kPerThread; ++i) log("I\t0\thttp\t" + std::to_string(t) + ":" + std::to_string(i));
        });
    }
    std::string all;
    // Collects while the producers are still writing; the call after the joins picks up what they
    // added later.
    for (int i = 0; i < 50; ++i) all += manager->GetRecords();
    for (auto& th : threads) th.join();
    all += manager->GetRecords();
    int next[2] = {0, 0};
    std::size_t pos = 0;
    int total = 0;
    // Each record reads "thread:index". In "[0:0,1:0]" the search stops at the first 0, reads the
    // index between colon and comma, then goes on from the comma, so digits of an index are not
    // taken for a thread number. Each index must equal the next one expected for its thread, which
    // catches loss, repeats and reordering.
    while ((pos = all.find_first_of("01", pos)) != std::string::npos) {
        const int t = all[pos] - '0';
        const std::size_t colon = all.find(':', pos);
        const std::size_t end = all.find_first_of(",]", colon);
        EXPECT_EQ(std::stoi(all.substr(colon + 1, end - colon - 1)), next[t]++);
        ++total;
        pos = end;
    }
    EXPECT_EQ(total, 2 * kPerThread);
}

TEST_F(NetLibManagerTest, RecordsOfLoggedRequestsComeFromTheLibrary) {
    HttpServer server;
    server.Serve("/logged", HttpReply::Text(200, "x"));
    StartManager(server);
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/logged"), "GET", 10000, 0);
    request->SetLogAll();
    request->SetHeader("Token", "do-not-log-me");
    bool done = false;
    request->SetCallback([&] { done = true; });
    request->Send();
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    std::string records;
    // The records are added up because each call empties the store, and the wait is separate
    // because the log line may come later than the callback.
    ASSERT_TRUE(PumpUntil([&] {
        records += manager->GetRecords();
        return records.find("/logged") != std::string::npos;
    }));
    EXPECT_EQ(records.find("do-not-log-me"), std::string::npos);
}

TEST_F(NetLibManagerTest, UrlHelpers) {
    HttpServer server;
    UrlConfigContent table;
    for (const char* key : UrlConfigContent::keys) table.Set(key, {server.Origin()});
    table.Set("BL-UDP", {"udp://127.0.0.1:7755"});
    // Three hosts make the effect of the index visible.
    table.Set("HT", {"http://127.0.0.1:1001", "http://127.0.0.1:1002", "http://127.0.0.1:1003"});
    table.Set("DA", {"http://127.0.0.1:2001"});
    ASSERT_TRUE(UrlConfigInitializer::SetOverride(table));
    CreateManager();
    ASSERT_TRUE(manager->Init());
    EXPECT_EQ(manager->GetUrl("BL"), server.Origin());
    EXPECT_EQ(manager->GetVantioBIUrl(), "http://127.0.0.1:2001/dotJSON");
    EXPECT_EQ(manager->GetCheckHotfixUrl(), server.Origin() + "/api/checkupdate");
    // A test environment that is not a staging one serves hot updates from the local folder.
    ASSERT_EQ(UrlConfigInitializer::GetTestEnv().find("staging"), std::string::npos);
    // With three hosts, 5 and -1 both end at the last one and 0 at the first, so an index outside
    // the list still gives a usable address.
    EXPECT_EQ(manager->GetHotfixUrl(5), "http://127.0.0.1:1003/tamo_hotfix/local");
    EXPECT_EQ(manager->GetHotfixUrl(0), "http://127.0.0.1:1001/tamo_hotfix/local");
    EXPECT_EQ(manager->GetHotfixUrl(-1), "http://127.0.0.1:1003/tamo_hotfix/local");
    // An unknown key gives an empty string and logs an error instead of failing.
    EXPECT_EQ(manager->GetUrl("XX"), "");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "Key 'XX' not found in URL configuration."));
}

TEST_F(NetLibManagerTest, AliasChannelsReachTheDataHosts) {
    HttpServer data;
    data.Serve("/dotJSON", HttpReply::Text(200, "collected"));
    StartManager(data);
    // The request names the alias host, yet the loopback server is the one that has to receive it,
    // which shows that the address was replaced on the way.
    GeneralHttpRequest* request =
        manager->CreateGeneralHttpRequest(std::string(HARBEL_NET_BI_ALIAS_URL) + "/dotJSON", "POST", 10000, 0);
    request->SetRequestString("{}");
    std::string body;
    bool done = false;
    request->SetCallback([&] {
        done = true;
        body = request->GetResponseString();
    });
    request->Send();
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_EQ(body, "collected");
    EXPECT_EQ(data.RequestCount(), 1u);
}

TEST_F(NetLibManagerTest, NativeHandlesArePooledUpTo64) {
    CreateManager();
    NetworkClient& client = manager->Client();
    std::vector<netlib_http_request*> http;
    std::vector<netlib_udp_request*> udp;
    // The handles are all held at once; releasing them one by one in this loop would just reuse a
    // single one.
    for (int i = 0; i < 65; ++i) {
        http.push_back(client.CreateHttpRequestHandler());
        udp.push_back(client.CreateUdpRequestHandler());
        ASSERT_NE(http.back(), nullptr);
        ASSERT_NE(udp.back(), nullptr);
    }
    for (auto* h : http) client.ReleaseHttpRequestHandler(h);
    for (auto* u : udp) client.ReleaseUdpRequestHandler(u);
    // Of 65 released, the last finds the pool full and is not kept. That makes index 63 the newest
    // one in the pool, and the next create returns it.
    EXPECT_EQ(client.HttpHandlerCount(), 64u);
    EXPECT_EQ(client.UdpHandlerCount(), 64u);
    EXPECT_EQ(client.CreateHttpRequestHandler(), http[63]) << "the most recently pooled comes back first";
    client.ReleaseHttpRequestHandler(http[63]);
}

TEST_F(NetLibManagerTest, CursorsArePooledOnce) {
    CreateManager();
    BufferBlock buffer;
    BufferBlockWriter* writer = manager->CreateBufferBlockWriter(&buffer);
    writer->writeMessageId(0x0102030405060708ull);
    BufferBlockReader* reader = manager->CreateBufferBlockReader(&buffer);
    EXPECT_EQ(reader->readMessageId(), 0x0102030405060708ull);
    manager->ReleaseBufferBlockReader(reader);
    // A repeated release must change nothing. If the same cursor were pooled twice, two later
    // callers would be given one object.
    manager->ReleaseBufferBlockReader(reader);
    manager->ReleaseBufferBlockWriter(writer);
    manager->ReleaseBufferBlockWriter(writer);
    const auto counts = manager->PoolCountsForTests();
    EXPECT_EQ(counts.reader, 1u);
    EXPECT_EQ(counts.writer, 1u);
    EXPECT_EQ(reader->Buf(), nullptr) << "unbound when pooled";
    BufferBlockReader* again = manager->CreateBufferBlockReader(&buffer);
    EXPECT_EQ(again, reader);
    manager->ReleaseBufferBlockReader(again);
}

TEST_F(NetLibManagerTest, MessageIdOfADatagramIsItsFirstEightBytesLittleEndian) {
    // The lowest byte comes first, so 0x08 ends up as the last digits of the id. A ninth byte is
    // ignored, and fewer than eight give 0.
    const std::uint8_t bytes[9] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xFF};
    EXPECT_EQ(NetworkClient::MessageIdProxy(bytes, 9), 0x0102030405060708ull);
    EXPECT_EQ(NetworkClient::MessageIdProxy(bytes, 8), 0x0102030405060708ull);
    EXPECT_EQ(NetworkClient::MessageIdProxy(bytes, 7), 0u);
    EXPECT_EQ(NetworkClient::MessageIdProxy(nullptr, 0), 0u);
}

TEST_F(NetLibManagerTest, DestroyingTheManagerEndsRequestsInFlightWithoutCallbacks) {
    HttpServer server;
    server.Serve("/stall", HttpReply{.stall = true});
    StartManager(server);
    int calls = 0;
    GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(server.Url("/stall"), "GET", 60000, 0);
    request->SetCallback([&calls] { ++calls; });
    request->Send();
    // Waits until the server has the request, so it is really in flight when the manager is
    // destroyed.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    engine::Destroy(&manager->sceneObject());
    Frames(1);
    // The manager is gone after that frame, so the fixture must not keep the old pointer.
    manager = nullptr;
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(NetLibManager::Instance(), nullptr);
}

}  // namespace
}  // namespace NetLib
