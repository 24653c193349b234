// Network client benchmarks: signing cost, and pooled request cycles that must not allocate once
// warm (counted by replacing the global operator new).
//
//   bench_net --benchmark_counters_tabular=true
//
// The loopback cycle talks to a minimal HTTP/1.1 keep-alive server on 127.0.0.1 inside this
// program; it stops with the benchmark.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "boot/url_config_initializer.h"
#include "net/encryption_handler.h"
#include "net/message_signature.h"
#include "net/net_lib_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/scene_object.h"
#include "platform/netlib/netlib.h"

namespace {

// Counts this thread's allocations while it lives (see alloc_counter.cpp).
struct CountScope {
    // Start resets this thread's count to zero, so scopes must not overlap on one thread: an inner
    // one would wipe what the outer one had counted. Read Count() before the scope closes.
    CountScope() { AllocationCounter::Start(); }
    ~CountScope() { AllocationCounter::Stop(); }
    std::uint64_t Count() const { return AllocationCounter::Count(); }
};

// ---- signing --------------------------------------------------------------------------------

void BM_SignHttpRequest1KiB(benchmark::State& state) {
    // Everything built before the loop is untimed. The input keeps a pointer to these headers, so
    // they have to outlive every ComputeHttpSignature call.
    NetLib::HeaderMap headers;
    headers.Set("Content-Type", "application/json");
    headers.Set("Token", "0123456789abcdef0123456789abcdef");
    headers.Set("Game-Client", "ver(1.0);game(tamo#C60#1.45.1#abroad);device(Android#Pixel 7#stock#13)");
    const std::string body(1024, 'b');
    NetLib::HttpSignatureInput input;
    input.method = "POST";
    input.url = "https://api.tamo.example/api/user/info?x=1";
    input.headers = &headers;
    input.body = NetLib::AsBytes(body);
    input.userId = 1234567;
    input.serverTime = 1782820900;
    // One output object serves all iterations, so whatever storage it keeps between calls is there
    // for the next one.
    NetLib::HttpSignature out;
    const auto keys = NetLib::HttpSignatureKeys::Configured();
    for (auto _ : state) {
        NetLib::ComputeHttpSignature(input, "Signature", keys, false, out);
        benchmark::DoNotOptimize(out.headerValue.data());
    }
    // Only the 1024 body bytes count towards throughput, not the URL or the headers: 1000
    // iterations report 1,024,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_SignHttpRequest1KiB);

void BM_DatagramTrailer256B(benchmark::State& state) {
    const std::string payload(256, 'p');
    const auto keys = NetLib::DatagramSignatureKeys::Configured();
    // The keys are looked up once above, so an iteration covers only the trailer over the same 256
    // bytes. DoNotOptimize keeps the unused result from being optimized away.
    for (auto _ : state) benchmark::DoNotOptimize(NetLib::DatagramTrailer(NetLib::AsBytes(payload), 1234567, 248, keys));
}
BENCHMARK(BM_DatagramTrailer256B);

void BM_TextCipherEncrypt64B(benchmark::State& state) {
    const std::string message(64, 'm');
    // The returned value is a temporary, so its destruction is timed together with the encryption.
    for (auto _ : state) benchmark::DoNotOptimize(NetLib::EncryptionHandler::Encrypt(message));
}
BENCHMARK(BM_TextCipherEncrypt64B);

// ---- pooled request cycles ------------------------------------------------------------------

// A minimal keep-alive HTTP/1.1 server: answers every request with "200 ok".
class TinyServer {
public:
    TinyServer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays zero, which lets the kernel pick a free one; getsockname below reads back
        // which one it was, for Port().
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last: the thread uses the listening socket at once. Clients that connect before
        // the first accept wait in the listen backlog.
        m_accept = std::thread([this] { AcceptLoop(); });
    }
    ~TinyServer() {
        // The order matters. Shutting down the listener wakes the blocked accept, and joining that
        // thread first means nobody appends to m_fds or m_connections while they are walked here.
        // Shutting down each connection then ends its blocked recv so that its thread can be
        // joined. The descriptors are closed only after that, so no number can be reused while a
        // Serve thread still holds it.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_accept.join();
        for (int fd : m_fds) ::shutdown(fd, SHUT_RDWR);
        for (auto& t : m_connections) t.join();
        for (int fd : m_fds) ::close(fd);
    }
    int Port() const { return m_port; }

private:
    // Runs on m_accept and starts one thread per connection. Any failing accept ends it, which is
    // how the destructor gets it to return. Until it is joined, only this thread touches the two
    // vectors, so they need no lock.
    void AcceptLoop() {
        while (!m_stop) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) return;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_fds.push_back(fd);
            m_connections.emplace_back([fd] { Serve(fd); });
        }
    }
    // Answers requests on one connection until the peer closes or an error occurs. It does not
    // close fd: the descriptor stays in m_fds and the destructor closes it.
    static void Serve(int fd) {
        static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        std::string in;
        char buf[4096];
        for (;;) {
            // A request is complete once the blank line and the announced body have arrived. For
            // "GET / HTTP/1.1", "Content-Length: 3" and body "abc", end is 33, so 33 + 4 + 3 = 40
            // bytes are needed. Without the header before the blank line, length stays 0.
            const std::size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                const std::size_t cl = in.find("Content-Length: ");
                if (cl != std::string::npos && cl < end) length = std::stoul(in.substr(cl + 16));
                if (in.size() >= end + 4 + length) {
                    // Removes just this request, so the start of a following one is kept. The
                    // continue then parses again before reading, because a second complete request
                    // may already be buffered and recv could block with it unanswered.
                    in.erase(0, end + 4 + length);
                    // The size leaves out the literal's terminating zero, which would otherwise be
                    // taken as the start of the next response. MSG_NOSIGNAL turns a closed peer
                    // into an error return instead of SIGPIPE.
                    if (::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL) < 0) return;
                    continue;
                }
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<std::size_t>(n));
        }
    }
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::vector<int> m_fds;
    std::vector<std::thread> m_connections;
};

// The surroundings a request needs: a data folder of its own, an engine and a manager component.
// The process id in the folder name keeps benchmark processes running at the same time apart. The
// data path is set before the engine is created.
struct NetWorld {
    NetWorld() {
        folder = std::filesystem::temp_directory_path() / ("harbel-bench-net-" + std::to_string(::getpid()));
        engine::Paths::SetPersistentDataPath(folder);
        engine::Log::SetEnabled(false);
        engine = std::make_unique<engine::Engine>();
        manager = engine::SceneObject::Create("net")->AddComponent<NetLib::NetLibManager>();
    }
    ~NetWorld() {
        // The engine goes first, while the URL override and the folder still exist; manager must
        // not be used after this. The error_code overload keeps a failed removal from throwing out
        // of the destructor.
        engine.reset();
        UrlConfigInitializer::ClearOverride();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::unique_ptr<engine::Engine> engine;
    NetLib::NetLibManager* manager = nullptr;
};

// A plain int, not an atomic, so OnComplete has to run on the thread that reads it. The loopback
// cycle compares it with an earlier value to see that its request is done.
int g_completions = 0;
void OnComplete() { ++g_completions; }

// Create, configure and discard a pooled request: the managed side of a cycle, with no I/O.
void BM_PooledRequestCycleDiscard(benchmark::State& state) {
    NetWorld world;
    // Body and callback are made once, outside the counted scope, so their own creation does not
    // show up in the result.
    const auto body = std::make_shared<NetLib::ByteArray>(512, std::uint8_t('x'));
    const auto callback = Callback<void()>::Function(&OnComplete);
    // Each cycle ends in Discard without a Send, so nothing contacts the address. The request
    // pointer is not used after Discard.
    auto cycle = [&](std::uint64_t id) {
        NetLib::GeneralHttpRequest* r =
            world.manager->CreateGeneralHttpRequest(id, "http://127.0.0.1:9/api/x", "POST", 5000, 1);
        r->SetHeader("Content-Type", "application/json");
        r->SetHeader("Token", "0123456789abcdef0123456789abcdef");
        r->AppendBody(*body);
        r->SetCallback(callback);
        r->Discard("benchmark");
    };
    for (int i = 0; i < 16; ++i) cycle(i + 1);  // warm the pool and the buffers
    // Measured cycles use ids from 101 on, apart from the warm-up's 1 to 16.
    std::uint64_t id = 100, allocations = 0;
    for (auto _ : state) {
        CountScope count;
        cycle(++id);
        allocations += count.Count();
    }
    // An average, so rare allocations still show: 5 in 1000 iterations give 0.005, and only a run
    // with none gives 0.
    state.counters["allocs_per_cycle"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PooledRequestCycleDiscard);

// Create, send and complete a pooled request against a loopback server, one at a time.
void BM_PooledRequestCycleLoopback(benchmark::State& state) {
    // Declared before world and therefore destroyed after it, so the server is still there while
    // the engine shuts down.
    TinyServer server;
    NetWorld world;
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port());
    UrlConfigContent table;
    for (const char* key : UrlConfigContent::keys) table.Set(key, {origin});
    table.Set("BL-UDP", {"udp://127.0.0.1:9"});
    // Init runs only if the override was accepted. The early return still runs both destructors,
    // which clear the override and stop the server.
    if (!UrlConfigInitializer::SetOverride(table) || !world.manager->Init()) {
        state.SkipWithError("the network did not start");
        return;
    }
    const std::string url = origin + "/api/x";
    const auto callback = Callback<void()>::Function(&OnComplete);
    std::uint64_t sendAllocations = 0, pumpAllocations = 0;
    auto cycle = [&](std::uint64_t id) {
        // Taken before Send, so a completion at any later moment makes the comparison below
        // differ.
        const int before = g_completions;
        {
            // This block closes the scope before the pump loop opens its own. Only this thread is
            // counted, so allocations on other threads appear in neither total.
            CountScope count;
            NetLib::GeneralHttpRequest* r = world.manager->CreateGeneralHttpRequest(id, url, "GET", 5000, 0);
            r->SetHeader("Token", "0123456789abcdef0123456789abcdef");
            r->SetCallback(callback);
            r->Send();
            sendAllocations += count.Count();
        }
        while (g_completions == before) {
            // The wait stands outside the scope, so only the allocations of RunFrame are added to
            // the pump total. The loop ends only when OnComplete has run.
            netlib_wait_response(50);
            CountScope count;
            world.engine->RunFrame(0.016f);
            pumpAllocations += count.Count();
        }
    };
    for (int i = 0; i < 32; ++i) cycle(i + 1);
    // The warm-up cycles added to the same totals; without this reset their first-time allocations
    // would be spread over the measured iterations.
    sendAllocations = pumpAllocations = 0;
    std::uint64_t id = 1000;
    for (auto _ : state) cycle(++id);
    const auto n = static_cast<double>(state.iterations());
    // Create + configure + Send (the request's side, including the library's setters and perform),
    // and the frames until the completion (the library's delivery and the request's callbacks).
    state.counters["send_allocs"] = static_cast<double>(sendAllocations) / n;
    state.counters["pump_allocs"] = static_cast<double>(pumpAllocations) / n;
}
// A cycle mostly waits for other threads, which this thread's CPU time would leave out, so wall
// time is what is reported and what sets the iteration count.
BENCHMARK(BM_PooledRequestCycleLoopback)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
