// What netlib costs over doing the same work by hand, printed as ratios at the end:
//   HTTP: requests per second over keep-alive on loopback, netlib vs a plain libcurl multi loop
//         with the same concurrency (1, 8, 100, 1,000 in flight), URL and header lines (goal: ratio
//         >= 0.9), and the CPU per request of each side (the plain loop's thread against netlib's
//         caller and I/O threads together; goal: at most 1.2 times the plain loop's);
//   UDP:  round trips per second, netlib vs a plain connected-socket loop;
// and one figure of its own: the I/O thread's CPU while a download trickles in (its brief waits
// for the next event must not turn into busy-polling when events are far apart).
// Each benchmark iteration runs one batch on the plain side and one on the netlib side, back to
// back against the same in-process server, so load changes of the machine hit both alike. The
// batches are short (tens of milliseconds) so that a pair sees one load, the side that goes first
// alternates, and a first pair that opens the connections is not counted; the figures are
// medians over the iterations. The netlib side runs its main thread two ways: "pump"
// calls netlib_handle_response continuously (a busy frame loop), "wait" sleeps in
// netlib_wait_response between deliveries (a headless tool). Threads are pinned so that the plain
// loop and netlib's I/O thread run on the same CPU against the same server CPU (cpu_placement.h).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cpu_placement.h"
#include "loopback_servers.h"
#include "platform/netlib/netlib.h"

namespace {

using Clock = std::chrono::steady_clock;

// Also the numerator of the per-second figures: 500 requests in 0.025 s are recorded as 20000/s.
constexpr int kHttpBatch = 500;
constexpr int kUdpBatch = 1000;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes its argument by value because it sorts: the caller's samples stay in the order they were
// measured. With an even count it returns the upper of the two middle values, so {1, 2, 3, 4}
// gives 3.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Best(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

struct Pair {
    std::vector<double> plain, netlib, ratio;
    std::vector<double> plainCpu, netlibCpu, cpuRatio;  // CPU nanoseconds per request
    std::vector<double> ioCpu;                          // netlib's I/O thread alone
};

// CPU time of the calling thread.
std::uint64_t ThreadCpuNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(t.tv_nsec);
}
std::map<std::string, Pair>& Results() {
    static std::map<std::string, Pair> results;
    return results;
}

// Started on first use and kept until the process exits, so repeated calls of a benchmark meet the
// same server on the same port.
netlibbench::LoopbackHttpServer& HttpServer() {
    static netlibbench::LoopbackHttpServer server(std::string(512, 'x'), netlibbench::BenchPlacement().server);
    return server;
}
netlibbench::LoopbackUdpEcho& UdpServer() {
    static netlibbench::LoopbackUdpEcho server(netlibbench::BenchPlacement().server);
    return server;
}

// ---------------- plain libcurl multi ----------------

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// The baseline: a fixed set of easy handles, each carrying one request at a time on a shared multi
// handle. Handles and multi live as long as the object, so connections opened by one Run can be
// reused by the next. `concurrency` must be at least 1, since Run only makes progress through
// completions.
class PlainHttp {
public:
    PlainHttp(const std::string& url, int concurrency) : m_multi(curl_multi_init()) {
        // The id matches the one NetlibHttp sets on its requests. A name with nothing after the
        // colon tells libcurl to leave out a header it might otherwise add by itself.
        m_headers = curl_slist_append(m_headers, "Message-Id: 1");
        m_headers = curl_slist_append(m_headers, "Content-Type:");
        m_headers = curl_slist_append(m_headers, "Expect:");
        for (int i = 0; i < concurrency; ++i) {
            CURL* e = curl_easy_init();
            curl_easy_setopt(e, CURLOPT_URL, url.c_str());
            // Discard reports size * count bytes as taken; any smaller number would make libcurl
            // abort the transfer with a write error.
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Discard);
            curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Discard);
            // libcurl keeps only the pointer to this list, unlike the URL string, which it copies.
            // The list therefore has to outlive the handles, and the destructor frees it after
            // cleaning them up.
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headers);
            curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(e, CURLOPT_PROXY, "");
            m_easy.push_back(e);
        }
    }
    // No handle is still attached to the multi here: Run ends only when everything it added has
    // completed and been removed.
    ~PlainHttp() {
        for (CURL* e : m_easy) curl_easy_cleanup(e);
        curl_slist_free_all(m_headers);
        curl_multi_cleanup(m_multi);
    }
    // Returns the seconds `batch` requests took; -1 when one failed.
    double Run(int batch) {
        const auto start = Clock::now();
        int issued = 0, completed = 0;
        bool failed = false;
        // Opens the window: with 8 handles and a batch of 500, 8 requests start here and the other
        // 492 are started one by one as earlier ones complete.
        for (CURL* e : m_easy) {
            if (issued < batch) {
                curl_multi_add_handle(m_multi, e);
                ++issued;
            }
        }
        // issued - completed requests are in flight at this point. A failed request still counts
        // as completed, so the batch runs to its end and leaves the multi empty for the next Run.
        while (completed < batch) {
            int running = 0;
            curl_multi_perform(m_multi, &running);
            int left = 0;
            // One perform call can finish several transfers, so the queue is read until it is
            // empty before going to sleep.
            while (CURLMsg* m = curl_multi_info_read(m_multi, &left)) {
                if (m->msg != CURLMSG_DONE) continue;
                CURL* e = m->easy_handle;
                // The result and the handle have to be read before the removal below, which
                // invalidates the message `m` points to.
                failed = failed || m->data.result != CURLE_OK;
                // A finished handle stays in the multi until it is removed, and only a removed one
                // can be added again to start its next request.
                curl_multi_remove_handle(m_multi, e);
                ++completed;
                if (issued < batch) {
                    curl_multi_add_handle(m_multi, e);
                    ++issued;
                }
            }
            // Skipped after the last completion: with no transfer left the poll could sleep its
            // full 100 ms, which would be counted in a batch of only tens of milliseconds.
            if (completed < batch) curl_multi_poll(m_multi, nullptr, 0, 100, nullptr);
        }
        return failed ? -1 : Seconds(start);
    }

private:
    CURLM* m_multi;
    curl_slist* m_headers = nullptr;
    std::vector<CURL*> m_easy;
};

// ---------------- netlib HTTP ----------------

class NetlibHttp {
public:
    // Each Slot is the context pointer of its request's callbacks. It is allocated on its own so
    // that its address stays the same while m_slots grows. The slots also point back to this
    // object, which therefore must stay where it was constructed.
    NetlibHttp(const std::string& url, int concurrency, bool pump) : m_pump(pump) {
        for (int i = 0; i < concurrency; ++i) {
            auto slot = std::make_unique<Slot>();
            slot->owner = this;
            slot->h = netlib_create_http_request();
            netlib_set_http_request_url(slot->h, url.c_str());
            netlib_set_http_request_message_id(slot->h, 1);
            netlib_set_http_request_finish_callback(slot->h, slot.get(), &OnFinish);
            netlib_set_http_request_download_body_callback(slot->h, slot.get(), &OnBody);
            m_slots.push_back(std::move(slot));
        }
    }
    // The requests go first, while the slots their callbacks refer to still exist; m_slots is
    // destroyed after this body.
    ~NetlibHttp() {
        for (auto& s : m_slots) netlib_release_http_request(s->h);
    }
    // Same contract as PlainHttp::Run, but the batch's progress lives in members, because OnFinish
    // is what counts completions and starts the follow-up requests. They are reset before the
    // first request is performed.
    double Run(int batch) {
        const auto start = Clock::now();
        m_batch = batch;
        m_issued = m_completed = 0;
        m_failed = false;
        for (auto& s : m_slots) {
            if (m_issued < m_batch) {
                ++m_issued;
                netlib_perform_http_request(s->h);
            }
        }
        // The counters are plain ints without a lock, so this loop relies on OnFinish running on
        // the calling thread while responses are handled.
        while (m_completed < m_batch) {
            netlib_handle_response();
            // m_completed is tested again because the call above may just have finished the batch;
            // waiting then would add idle time to the measurement.
            if (!m_pump && m_completed < m_batch) netlib_wait_response(100);
        }
        return m_failed ? -1 : Seconds(start);
    }

private:
    struct Slot {
        NetlibHttp* owner = nullptr;
        netlib_http_request* h = nullptr;
    };
    static void OnFinish(void* context, int32_t code) {
        auto* slot = static_cast<Slot*>(context);
        NetlibHttp& self = *slot->owner;
        ++self.m_completed;
        self.m_failed = self.m_failed || code != NETLIB_RESULT_SUCCEEDED;
        // Starting the next request on the slot that has just finished keeps the number in flight
        // constant, as PlainHttp does. Near the end, once m_issued reaches m_batch, slots simply
        // stay idle.
        if (self.m_issued < self.m_batch) {
            ++self.m_issued;
            netlib_perform_http_request(slot->h);
        }
    }
    static void OnBody(void*, const uint8_t*, uint32_t) {}

    bool m_pump;
    std::vector<std::unique_ptr<Slot>> m_slots;
    int m_batch = 0, m_issued = 0, m_completed = 0;
    bool m_failed = false;
};

// ---------------- plain UDP socket ----------------

class PlainUdp {
public:
    // Connecting a UDP socket sends nothing; it fixes the peer, so send and recv need no address
    // and the kernel passes on only datagrams from the echo server.
    PlainUdp(int port, int concurrency) : m_concurrency(concurrency) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ~PlainUdp() { ::close(m_fd); }
    // Keeps up to m_concurrency datagrams in flight and counts replies without matching them to
    // what was sent. Unlike the other Run methods it never returns -1; loss shows up as a longer
    // time.
    double Run(int batch) {
        const auto start = Clock::now();
        char out[64] = {};
        char in[2048];
        int issued = 0, completed = 0;
        for (; issued < m_concurrency && issued < batch; ++issued) ::send(m_fd, out, sizeof out, 0);
        while (completed < batch) {
            pollfd p{m_fd, POLLIN, 0};
            // The resend leaves `issued` alone because it replaces a datagram already counted. If
            // 1000 are issued and 999 answered, the one sent here is what lets `completed` reach
            // 1000. The 1000 ms wait is part of the batch's time.
            if (::poll(&p, 1, 1000) <= 0) {  // a lost datagram: send another
                ::send(m_fd, out, sizeof out, 0);
                continue;
            }
            // A recv that returns an error is not counted; the loop goes back to poll.
            if (::recv(m_fd, in, sizeof in, 0) > 0) {
                ++completed;
                if (issued < batch) {
                    ::send(m_fd, out, sizeof out, 0);
                    ++issued;
                }
            }
        }
        return Seconds(start);
    }

private:
    int m_fd = -1;
    int m_concurrency;
};

// ---------------- netlib UDP ----------------

uint64_t ParseId(const uint8_t* data, uint32_t length) {
    // Send numbers its datagrams from 1, so 0 cannot be mistaken for the id of a request.
    if (length < 8) return 0;
    uint64_t id = 0;
    // Reads the id lowest byte first, the layout Send writes, whatever the byte order of the
    // machine. Bytes 1, 2, 0, 0, 0, 0, 0, 0 give (2 << 8) | 1 = 513.
    for (int i = 7; i >= 0; --i) id = (id << 8) | data[i];
    return id;
}

// Built like NetlibHttp, with one difference: replies share no connection with their request, so
// every datagram starts with an id. The server echoes it and ParseId, registered by
// BM_UdpRoundTrip, reads it back.
class NetlibUdp {
public:
    NetlibUdp(int port, int concurrency, bool pump) : m_pump(pump) {
        const std::string url = "udp://127.0.0.1:" + std::to_string(port);
        for (int i = 0; i < concurrency; ++i) {
            auto slot = std::make_unique<Slot>();
            slot->owner = this;
            slot->h = netlib_create_udp_request();
            netlib_set_udp_request_url(slot->h, url.c_str());
            // PlainUdp resends lost datagrams in its own loop; this side configures a timeout and
            // retries on the request instead. A request that still ends without success turns the
            // whole batch into -1.
            netlib_set_udp_request_timeout(slot->h, 1000);
            netlib_set_udp_request_max_retry_count(slot->h, 3);
            netlib_set_udp_request_finish_callback(slot->h, slot.get(), &OnFinish);
            m_slots.push_back(std::move(slot));
        }
    }
    ~NetlibUdp() {
        for (auto& s : m_slots) netlib_release_udp_request(s->h);
    }
    double Run(int batch) {
        const auto start = Clock::now();
        m_batch = batch;
        m_issued = m_completed = 0;
        m_failed = false;
        for (auto& s : m_slots) {
            if (m_issued < m_batch) {
                ++m_issued;
                Send(*s);
            }
        }
        while (m_completed < m_batch) {
            netlib_handle_response();
            if (!m_pump && m_completed < m_batch) netlib_wait_response(100);
        }
        return m_failed ? -1 : Seconds(start);
    }

private:
    struct Slot {
        NetlibUdp* owner = nullptr;
        netlib_udp_request* h = nullptr;
    };
    // Takes a new id each time, also across batches, so a late echo of an earlier datagram does
    // not carry the id of the request now using the slot. The bytes after the id stay zero and
    // bring the datagram to 64 bytes, the size PlainUdp sends.
    void Send(Slot& slot) {
        uint8_t datagram[64] = {};
        const uint64_t id = m_nextId++;
        // Lowest byte first, the inverse of ParseId: id 513 is written as 1, 2, 0, 0, 0, 0, 0, 0.
        for (int i = 0; i < 8; ++i) datagram[i] = static_cast<uint8_t>(id >> (8 * i));
        netlib_set_udp_request_message_id(slot.h, id);
        netlib_set_udp_request_datagram(slot.h, datagram, sizeof datagram);
        netlib_perform_udp_request(slot.h);
    }
    static void OnFinish(void* context, int32_t code) {
        auto* slot = static_cast<Slot*>(context);
        NetlibUdp& self = *slot->owner;
        ++self.m_completed;
        self.m_failed = self.m_failed || code != NETLIB_RESULT_SUCCEEDED;
        if (self.m_issued < self.m_batch) {
            ++self.m_issued;
            self.Send(*slot);
        }
    }

    bool m_pump;
    std::vector<std::unique_ptr<Slot>> m_slots;
    int m_batch = 0, m_issued = 0, m_completed = 0;
    bool m_failed = false;
    uint64_t m_nextId = 1;
};

// ---------------- paired benchmarks ----------------

const char* ModeName(bool pump) { return pump ? "pump" : "wait"; }

// The I/O thread names itself once it runs, which may be just after netlib_startup returned.
bool AwaitIoThread() {
    const auto until = Clock::now() + std::chrono::seconds(1);
    // Zero CPU time is taken to mean that the thread is not there yet. The deadline is tested only
    // after a look has failed, so a thread already running is found without sleeping.
    while (netlibbench::CpuNanosOfThreadsNamed("netlib-io") == 0) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One batch of a side, on its thread's CPU: the plain loop where netlib's I/O thread runs, the
// netlib caller on a CPU of its own.
// `cpuNanos` gets the CPU the side spent: the plain loop's thread, or netlib's caller thread and
// its I/O thread together.
template <typename Side>
double RunOn(int cpu, Side& side, int batch, double* cpuNanos = nullptr, bool countIoThread = false, double* ioNanos = nullptr) {
    netlibbench::PinThisThread(cpu);
    const std::uint64_t ioBefore = countIoThread ? netlibbench::CpuNanosOfThreadsNamed("netlib-io") : 0;
    const std::uint64_t before = ThreadCpuNanos();
    const double seconds = side.Run(batch);
    const std::uint64_t own = ThreadCpuNanos() - before;
    const std::uint64_t io = countIoThread ? netlibbench::CpuNanosOfThreadsNamed("netlib-io") - ioBefore : 0;
    if (cpuNanos) *cpuNanos = static_cast<double>(own + io);
    if (ioNanos) *ioNanos = static_cast<double>(io);
    return seconds;
}

template <typename Plain, typename Ours>
void RunPaired(benchmark::State& state, const std::string& key, int batch, Plain& plain, Ours& ours) {
    Pair& pair = Results()[key];
    const netlibbench::Placement& cpus = netlibbench::BenchPlacement();
    if (!AwaitIoThread() || (cpus.Active() && !netlibbench::PinThreadsNamed("netlib-io", cpus.worker))) {
        state.SkipWithError("cannot find or pin the netlib I/O thread");
        return;
    }
    // Connections opened, caches warm: both sides start the measured pairs alike.
    if (RunOn(cpus.worker, plain, batch) <= 0 || RunOn(cpus.caller, ours, batch) <= 0) {
        state.SkipWithError("a request failed");
        return;
    }
    bool plainFirst = true;
    for (auto _ : state) {
        double a, b, cpuA = 0, cpuB = 0, ioB = 0;
        if (plainFirst) {
            a = RunOn(cpus.worker, plain, batch, &cpuA);
            b = RunOn(cpus.caller, ours, batch, &cpuB, true, &ioB);
        } else {
            b = RunOn(cpus.caller, ours, batch, &cpuB, true, &ioB);
            a = RunOn(cpus.worker, plain, batch, &cpuA);
        }
        plainFirst = !plainFirst;
        if (a <= 0 || b <= 0) {
            state.SkipWithError("a request failed");
            break;
        }
        pair.plain.push_back(batch / a);
        pair.netlib.push_back(batch / b);
        pair.ratio.push_back(a / b);
        pair.plainCpu.push_back(cpuA / batch);
        pair.netlibCpu.push_back(cpuB / batch);
        pair.cpuRatio.push_back(cpuB / std::max(1.0, cpuA));
        pair.ioCpu.push_back(ioB / batch);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * batch * 2);
    state.counters["plain_per_s"] = Median(pair.plain);
    state.counters["netlib_per_s"] = Median(pair.netlib);
    state.counters["ratio"] = Median(pair.ratio);
    state.counters["cpu_us_per_request_plain"] = Median(pair.plainCpu) / 1000;
    state.counters["cpu_us_per_request_netlib"] = Median(pair.netlibCpu) / 1000;
    state.counters["cpu_ratio"] = Median(pair.cpuRatio);
    // The caller's share includes its own loop (a busy pump calls without pause by design).
    state.counters["cpu_us_per_request_io_thread"] = Median(pair.ioCpu) / 1000;
}

void BM_HttpKeepAlive(benchmark::State& state) {
    const int concurrency = static_cast<int>(state.range(0));
    const bool pump = state.range(1) != 0;
    const std::string url = "http://127.0.0.1:" + std::to_string(HttpServer().Port()) + "/bench";
    if (!netlib_startup()) {
        state.SkipWithError("netlib_startup failed");
        return;
    }
    {
        PlainHttp plain(url, concurrency);
        NetlibHttp ours(url, concurrency, pump);
        // A batch keeps every slot busy a few times over.
        RunPaired(state, "HTTP keep-alive, " + std::to_string(concurrency) + " in flight, " + ModeName(pump),
                  std::max(kHttpBatch, 3 * concurrency), plain, ours);
    }
    netlib_shutdown();
}

void BM_UdpRoundTrip(benchmark::State& state) {
    const int concurrency = static_cast<int>(state.range(0));
    const bool pump = state.range(1) != 0;
    // Registered before startup, so the parser is in place when the first echo arrives.
    netlib_set_parse_message_id_callback(&ParseId);
    if (!netlib_startup()) {
        state.SkipWithError("netlib_startup failed");
        return;
    }
    {
        PlainUdp plain(UdpServer().Port(), concurrency);
        NetlibUdp ours(UdpServer().Port(), concurrency, pump);
        RunPaired(state, "UDP round trips, " + std::to_string(concurrency) + " in flight, " + ModeName(pump),
                  kUdpBatch, plain, ours);
    }
    netlib_shutdown();
}

// A download of 1 KiB per millisecond for 200 ms while the caller pumps at 60 Hz, as a game does.
constexpr int kTrickleChunks = 200;
// Fractions of one core, one per download, collected over all calls of the benchmark and read
// again by main for the summary.
std::vector<double>& TrickleCpuShares() {
    static std::vector<double> shares;
    return shares;
}

void BM_TrickleDownloadCpu(benchmark::State& state) {
    static netlibbench::LoopbackTrickleServer server(kTrickleChunks, 1024, netlibbench::BenchPlacement().server);
    if (!netlib_startup()) {
        state.SkipWithError("netlib_startup failed");
        return;
    }
    if (!AwaitIoThread()) {
        state.SkipWithError("cannot find the netlib I/O thread");
        netlib_shutdown();
        return;
    }
    // Context of both callbacks. Each iteration resets it by assignment, which keeps the address
    // the callbacks were given.
    struct Download {
        bool done = false;
        int code = -1;
        std::int64_t bytes = 0;
    } download;
    netlib_http_request* h = netlib_create_http_request();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/trickle";
    netlib_set_http_request_download_body_callback(h, &download, [](void* c, const uint8_t*, uint32_t n) {
        static_cast<Download*>(c)->bytes += n;
    });
    netlib_set_http_request_finish_callback(h, &download, [](void* c, int32_t code) {
        auto* d = static_cast<Download*>(c);
        d->done = true;
        d->code = code;
    });
    for (auto _ : state) {
        download = Download{};
        netlib_set_http_request_url(h, url.c_str());
        const std::uint64_t cpuBefore = netlibbench::CpuNanosOfThreadsNamed("netlib-io");
        const auto start = Clock::now();
        netlib_perform_http_request(h);
        while (!download.done) {
            netlib_handle_response();
            // 16667 microseconds is one frame at 60 Hz. Completion is noticed only between sleeps,
            // so the measured wall time can run about a frame past the last chunk.
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        const double wall = Seconds(start);
        const std::uint64_t cpu = netlibbench::CpuNanosOfThreadsNamed("netlib-io") - cpuBefore;
        // 200 chunks of 1024 bytes must add up to 204800; a short download would make the CPU
        // share meaningless.
        if (download.code != NETLIB_RESULT_SUCCEEDED || download.bytes != kTrickleChunks * 1024 || cpuBefore == 0) {
            state.SkipWithError("the trickling download failed or the I/O thread's CPU time is unknown");
            break;
        }
        // 4,000,000 ns of CPU over 0.2 s of wall time is 0.004 / 0.2 = 0.02, shown as 2%.
        TrickleCpuShares().push_back(static_cast<double>(cpu) / 1e9 / wall);
    }
    state.counters["io_cpu_percent"] = 100 * Median(TrickleCpuShares());
    netlib_release_http_request(h);
    netlib_shutdown();
}

BENCHMARK(BM_HttpKeepAlive)
    ->ArgsProduct({{1, 8, 100, 1000}, {0, 1}})
    ->ArgNames({"inflight", "pump"})
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UdpRoundTrip)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->ArgNames({"inflight", "pump"})
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrickleDownloadCpu)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nnetlib / plain (medians of paired batches):\n");
    for (const auto& [name, pair] : Results()) {
        if (pair.ratio.empty()) continue;
        // The best batches are the ones the machine's other load disturbed least: their ratio is a
        // second, steadier view on a busy machine.
        std::printf("  %-40s netlib %9.0f/s  plain %9.0f/s  ratio %.2f  (best batches: %.2f)  CPU per request: netlib %.1f us"
                    " (I/O thread %.1f), plain %.1f us, ratio %.2f\n",
                    name.c_str(), Median(pair.netlib), Median(pair.plain), Median(pair.ratio),
                    Best(pair.netlib) / std::max(1.0, Best(pair.plain)), Median(pair.netlibCpu) / 1000,
                    Median(pair.ioCpu) / 1000, Median(pair.plainCpu) / 1000, Median(pair.cpuRatio));
    }
    std::printf("  (goal: HTTP keep-alive ratio >= 0.90 at <= 1.20 CPU per request, at 1, 8, 100 and 1,000 in flight; %s)\n",
                netlibbench::BenchPlacement().Describe().c_str());
    if (!TrickleCpuShares().empty()) {
        std::printf("netlib I/O thread CPU while a download trickles (1 KiB/ms, caller at 60 Hz): %.1f%% of a core\n",
                    100 * Median(TrickleCpuShares()));
    }
    return 0;
}
