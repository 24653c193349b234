// A hot update from a loopback content host (200 bundles of 100 KB, and 20 bundles of 5 MB), against
// the curl command-line tool fetching the same files (the catalog hash, the catalog and the bundles)
// with --parallel in the same run, at the same number of parallel transfers. Both write into the
// same file system. curl's process start-up (a run that fetches nothing from the network, measured
// in the same run) is taken off curl's time, so only the transfers and writes are compared.
//
// The hot update is the whole TryHotfix: catalog check, catalog update (verified, stored
// crash-safely), download size, and the download of every bundle (each verified against its MD5 and
// size, and stored crash-safely: temp file, fsync, rename, folder fsync). Reported: milliseconds of
// each, and ratio = hot update / curl (goal: 1.2 or less). curl writes without fsync, so on a disk
// the ratio also holds the cost of durability; HARBEL_BENCH_DIR=/dev/shm compares the transfers
// alone. The frame loop runs unpaced and, as the client does, paced at 60 frames per second
// (every step that hands over to the next waits for a frame there). max_frame_ms is the longest
// frame of the main thread during the hot update, max_download_frame_ms that of the frames that began
// with web requests running (goal: 2 ms or less).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "assets/addressable_manager.h"
#include "boot/project_config.h"
#include "boot/url_config_initializer.h"
#include "content_build.h"
#include "net/net_lib_manager.h"
#include "platform/content/addressables.h"
#include "platform/content/bundle_cache.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/web_request.h"

namespace fs = std::filesystem;

namespace {

struct ContentSet {
    int bundles;
    std::size_t bytes;
};
constexpr ContentSet SETS[] = {{200, 100 * 1024}, {20, 5 * 1024 * 1024}};

// The same seed gives the same bytes on each run, so runs are comparable. Only the low 8 bits of
// each generator output are kept.
std::string Random(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// Creates the parent folders first, since opening a stream does not. Binary mode keeps the bytes
// of the random bundles unchanged.
void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Content version `tag`: remote bundles of the set, one asset each, all labelled Default.
fs::path Build(const fs::path& work, char tag, ContentSet set) {
    const fs::path source = work / "source";
    std::string manifest = "{\"bundles\":[";
    std::string assets;
    for (int i = 0; i < set.bundles; ++i) {
        std::string name = "b";
        name += std::to_string(i);
        WriteText(source / (name + ".bin"), Random(set.bytes, static_cast<std::uint32_t>(i * 131 + tag)));
        // Appended piece by piece: g++ 12 reports a false -Wrestrict for literal + std::string&&.
        if (i) {
            manifest += ',';
            assets += ',';
        }
        manifest.append("{\"name\":\"").append(name).append("\",\"remote\":true}");
        assets.append("{\"address\":\"Assets/Bin/").append(name).append(".bin\",\"file\":\"").append(name);
        assets.append(".bin\",\"bundle\":\"").append(name).append("\",\"labels\":[\"Default\"],\"type\":\"text\"}");
    }
    manifest += "],\"assets\":[" + assets + "]}";
    WriteText(source / "manifest.json", manifest);
    pack::BuildOptions options;
    options.contentDir = source;
    options.manifest = source / "manifest.json";
    options.outDir = work / "out";
    options.version = ProjectConfig::CLIENT_INPACK_VERSION;
    options.remoteLoadPath = pack::DefaultRemoteLoadPath();
    pack::BuildReport report;
    std::string error;
    if (!pack::BuildContent(options, report, error)) {
        std::fprintf(stderr, "content build failed: %s\n", error.c_str());
        std::exit(1);
    }
    return work / "out";
}

// A keep-alive HTTP/1.1 server of files held in memory, one thread per connection, with a listen
// backlog deep enough for every parallel connect (a dropped SYN costs a one-second retransmit).
class StaticServer {
public:
    explicit StaticServer(std::map<std::string, std::shared_ptr<const std::string>> files) : m_files(std::move(files)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The zeroed address leaves the port at 0, which lets the system pick a free one;
        // getsockname below reads back which one it was. This way runs side by side do not compete
        // for a fixed port.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 1024) != 0) {
            std::perror("bench server");
            std::exit(1);
        }
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, when the socket is listening and all members are constructed, because
        // Accept uses the mutex and both vectors at once.
        m_accept = std::thread([this] { Accept(); });
    }
    // The order matters. m_stop is set before the shutdown that wakes accept(), so Accept takes
    // the failure as the end and not as something to retry. Once that thread is joined, no new
    // connection can be added, and the open ones can be shut down to wake their recv calls.
    ~StaticServer() {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_accept.join();
        ::close(m_listen);
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
            // The threads are moved out under the lock but joined after it is released. Each of
            // them takes the same mutex in Close, so joining with it held would deadlock.
            threads.swap(m_threads);
        }
        for (auto& t : threads) t.join();
    }
    int Port() const { return m_port; }

private:
    void Accept() {
        while (!m_stop) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) {
                // A failed accept ends the thread only during shutdown; otherwise it is retried.
                if (m_stop) return;
                continue;
            }
            // Turns off Nagle's algorithm, so the short last segment of a reply is not held back
            // until earlier data is acknowledged. Such a delay would show up in both timings.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // m_open is shared with the connection threads, which remove their own descriptor in
            // Close. The thread objects stay in m_threads after their connection ends and are
            // joined in the destructor.
            std::lock_guard lock(m_mutex);
            m_open.push_back(fd);
            m_threads.emplace_back([this, fd] { Serve(fd); });
        }
    }
    // Serves requests on one connection until the peer closes, an error occurs or the client asks
    // to close. A request is taken to be its head alone, up to the blank line, and the method is
    // not looked at. `in` outlives each request, so bytes that arrived early for the next one are
    // kept.
    void Serve(int fd) {
        std::string in;
        char buffer[16384];
        for (;;) {
            std::size_t end;
            // The buffer is searched before recv is called, so a request already read along with
            // the previous one is answered without waiting for more data. It also joins a head
            // that arrives in several pieces.
            while ((end = in.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) return Close(fd);
                in.append(buffer, static_cast<std::size_t>(n));
            }
            const std::string head = in.substr(0, end);
            in.erase(0, end + 4);
            // The path lies between the first two spaces. For "GET /hotfix/x HTTP/1.1", a is 3 and
            // b is 13, so 9 characters are taken from index 4. A request line without two spaces
            // gives an empty path, which ends as a 404.
            const std::size_t a = head.find(' '), b = head.find(' ', a + 1);
            std::string path = a == std::string::npos || b == std::string::npos ? "" : head.substr(a + 1, b - a - 1);
            // Drops a query string, since the map is keyed by plain paths. Without a '?', find
            // returns npos and substr keeps the whole path.
            path = path.substr(0, path.find('?'));
            auto it = m_files.find(path);
            std::string reply;
            if (it == m_files.end()) {
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            } else {
                reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(it->second->size()) + "\r\n\r\n";
                reply += *it->second;
            }
            // send may accept only part of a 100 KB reply, so the loop goes on from where it
            // stopped. MSG_NOSIGNAL makes a vanished client an error return here instead of a
            // SIGPIPE that would end the benchmark.
            for (std::size_t sent = 0; sent < reply.size();) {
                const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) return Close(fd);
                sent += static_cast<std::size_t>(n);
            }
            if (head.find("Connection: close") != std::string::npos) return Close(fd);
        }
    }
    // The descriptor leaves m_open before it is closed, both under the lock. Otherwise the
    // destructor could call shutdown on a number that the system had already given to another file
    // or socket.
    void Close(int fd) {
        std::lock_guard lock(m_mutex);
        m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
        ::close(fd);
    }

    // Filled at construction and only read afterwards, so the connection threads look things up
    // without the lock.
    std::map<std::string, std::shared_ptr<const std::string>> m_files;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::mutex m_mutex;
    std::vector<int> m_open;
    std::vector<std::thread> m_threads;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Fixture {
    fs::path root;
    fs::path packaged, remote;
    std::unique_ptr<StaticServer> server;
    int port = 0;
    std::unique_ptr<engine::Engine> engine;
    AddressableManager* manager = nullptr;
    std::string base;  // the hot-update base the client uses

    explicit Fixture(ContentSet set) {
        // HARBEL_BENCH_DIR picks the file system (e.g. /dev/shm to leave the disk's fsync out).
        const char* where = std::getenv("HARBEL_BENCH_DIR");
        root = (where ? fs::path(where) : fs::temp_directory_path()) /
            ("harbel_hotfix_bench_" + std::to_string(::getpid()) + "_" + std::to_string(set.bundles));
        fs::remove_all(root);
        packaged = Build(root / "v1", 'a', set);
        remote = Build(root / "v2", 'b', set);
        const std::string version = ProjectConfig::CLIENT_INPACK_VERSION;
        // The newer version, below both hot-update bases (test and production servers).
        std::map<std::string, std::shared_ptr<const std::string>> files;
        for (const auto& e : fs::recursive_directory_iterator(remote)) {
            if (!e.is_regular_file()) continue;
            auto body = std::make_shared<const std::string>(ReadAll(e.path()));
            const std::string rel = fs::relative(e.path(), remote).generic_string();
            files["/tamo_hotfix/local/" + version + "/" + rel] = body;
            files["/hotfix/" + version + "/" + rel] = body;
        }
        server = std::make_unique<StaticServer>(std::move(files));
        port = server->Port();

        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        engine::Paths::SetPersistentDataPath(root / "persistent");
        engine::PreferenceStore::ResetSharedForTests();
        engine = std::make_unique<engine::Engine>();
        UrlConfigContent table;
        const std::string origin = "http://127.0.0.1:" + std::to_string(port);
        for (const char* key : UrlConfigContent::keys) table.Set(key, {origin});
        table.Set("BL-UDP", {"udp://127.0.0.1:9"});
        UrlConfigInitializer::SetOverride(table);
        auto* net = engine::SceneObject::Create("net")->AddComponent<NetLib::NetLibManager>();
        net->Init();
        base = net->GetHotfixUrl(0) + "/" + version;
        manager = engine::SceneObject::Create("addressables")->AddComponent<AddressableManager>();
    }

    // The engine goes first, while the server it may still be talking to is alive. The folder is
    // removed last, after its users have been shut down.
    ~Fixture() {
        engine.reset();
        server.reset();
        engine::WebRequests::ShutdownForTests();
        UrlConfigInitializer::ClearOverride();
        fs::remove_all(root);
    }

    // Frames until done: unpaced (waiting at most 1 ms for web activity between frames), or paced
    // at 60 frames per second as the client's loop paces them.
    template <class Pred>
    void RunUntil(Pred done, bool paced = false) {
        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        while (!done()) {
            if (paced) {
                next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
                std::this_thread::sleep_until(next);
            }
            const bool downloading = engine::WebRequests::RunningCount() > 0;
            engine->RunFrame(1.0f / 60.0f);
            const double frameMs = static_cast<double>(engine->time().lastFrameMainThreadNanoseconds) / 1e6;
            maxFrameMs = std::max(maxFrameMs, frameMs);
            if (downloading) maxDownloadFrameMs = std::max(maxDownloadFrameMs, frameMs);
            if (!paced) engine::WebRequests::WaitForActivity(1);
        }
    }
    double maxFrameMs = 0;          // the longest frame of the main thread so far (framework time)
    double maxDownloadFrameMs = 0;  // the same, of the frames that began with web requests running

    // A device that has only the packaged content.
    void FreshDevice(int parallel) {
        // The in-memory content state is reset before the folders are deleted, and both happen
        // before the new initialisation. Without this, a later iteration would start with the
        // bundles of the previous one in its cache and measure next to no download.
        content::Addressables::ResetForTests();
        fs::remove_all(root / "persistent" / "bundle_cache");
        fs::remove_all(root / "persistent" / "content_catalogs");
        manager->Init();
        content::Settings s;
        // The packaged catalog is that of version 'a', while the server holds version 'b', so
        // there is a full update to find.
        s.packagedCatalog = packaged / ("catalog_" + std::string(ProjectConfig::CLIENT_INPACK_VERSION) + ".json");
        s.maxConcurrentDownloads = parallel;
        auto init = content::Addressables::InitializeAsync(s);
        RunUntil([&] { return init.IsDone(); });
        init.Release();
    }

    double HotUpdateMs(bool paced) {
        bool done = false, ok = false;
        const auto start = std::chrono::steady_clock::now();
        engine::StartTask(manager, manager->TryHotfix({"Default"}, [&](bool r) { done = true; ok = r; }, nullptr));
        RunUntil([&] { return done; }, paced);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "hot update failed\n");
            std::exit(1);
        }
        return ms;
    }

    double CurlMs(int parallel) {
        const fs::path out = root / "curl";
        fs::remove_all(out);
        fs::create_directories(out);
        const fs::path config = root / "curl.cfg";
        {
            std::ofstream cfg(config);
            std::vector<fs::path> files = {remote / ("catalog_" + std::string(ProjectConfig::CLIENT_INPACK_VERSION) + ".hash"),
                                           remote / ("catalog_" + std::string(ProjectConfig::CLIENT_INPACK_VERSION) + ".json")};
            for (const auto& e : fs::directory_iterator(remote / "bundles")) files.push_back(e.path());
            int n = 0;
            for (const auto& f : files) {
                const std::string rel = fs::relative(f, remote).generic_string();
                cfg << "url = \"" << base << "/" << rel << "\"\noutput = \"" << (out / std::to_string(n++)).string() << "\"\n";
            }
        }
        const std::string command = "curl --silent --show-error --no-progress-meter --fail --parallel" +
                                    (parallel > 0 ? " --parallel-max " + std::to_string(parallel) : std::string()) + " --config " +
                                    config.string();
        return std::max(0.0, TimedCommandMs(command) - CurlStartMs());
    }

    // curl's own start-up and exit (a shell, the process, libcurl's set-up): a run that reads an
    // empty local file. The median of seven, measured once.
    double CurlStartMs() {
        if (curlStartMs < 0) {
            std::vector<double> runs;
            for (int i = 0; i < 7; ++i) runs.push_back(TimedCommandMs("curl --silent --fail --output /dev/null file:///dev/null"));
            std::sort(runs.begin(), runs.end());
            curlStartMs = runs[runs.size() / 2];
        }
        return curlStartMs;
    }
    double curlStartMs = -1;

    static double TimedCommandMs(const std::string& command) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (rc != 0) {
            std::fprintf(stderr, "curl failed (%d): is the curl tool installed (scripts/setup)?\n", rc);
            std::exit(1);
        }
        return ms;
    }
};

std::unique_ptr<Fixture> g_fixtures[2];

Fixture& Shared(int set) {
    // One content set at a time on disk and in memory.
    for (int other = 0; other < 2; ++other)
        if (other != set) g_fixtures[other].reset();
    if (!g_fixtures[set]) g_fixtures[set] = std::make_unique<Fixture>(SETS[set]);
    return *g_fixtures[set];
}

// Args: parallel transfers of both (the package's maxConcurrentDownloads, curl's --parallel-max);
// 1 when the hot update's frames are paced at 60 per second; the content set (0: 200 x 100 KB,
// 1: 20 x 5 MB).
void BM_HotUpdateVsCurlParallel(benchmark::State& state) {
    const int parallel = static_cast<int>(state.range(0));
    const bool paced = state.range(1) != 0;
    const int set = static_cast<int>(state.range(2));
    Fixture& f = Shared(set);
    double hot = 0, curl = 0, maxFrame = 0, maxDownloadFrame = 0;
    for (auto _ : state) {
        curl += f.CurlMs(parallel);
        f.FreshDevice(parallel);
        f.maxFrameMs = f.maxDownloadFrameMs = 0;
        const double ms = f.HotUpdateMs(paced);
        maxFrame = std::max(maxFrame, f.maxFrameMs);
        maxDownloadFrame = std::max(maxDownloadFrame, f.maxDownloadFrameMs);
        hot += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["hotfix_ms"] = hot / n;
    state.counters["curl_ms"] = curl / n;
    state.counters["curl_start_ms"] = f.CurlStartMs();
    state.counters["ratio"] = hot / curl;
    // Goal: no frame over 2 ms of framework time while the bundles download.
    state.counters["max_frame_ms"] = maxFrame;
    state.counters["max_download_frame_ms"] = maxDownloadFrame;
    state.SetLabel(std::string(paced ? "60 fps" : "unpaced") + (set ? ", 20 x 5 MB" : ", 200 x 100 KB") + ", goal ratio <= 1.2");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * SETS[set].bundles * static_cast<std::int64_t>(SETS[set].bytes));
}
BENCHMARK(BM_HotUpdateVsCurlParallel)
    ->ArgsProduct({{4, 8}, {0, 1}, {0}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotUpdateVsCurlParallel)
    ->ArgsProduct({{4, 8}, {0, 1}, {1}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// curl with its own default of 50 parallel transfers, for reference.
void BM_CurlParallelDefault(benchmark::State& state) {
    Fixture& f = Shared(0);
    for (auto _ : state) state.SetIterationTime(f.CurlMs(0) / 1000.0);
}
BENCHMARK(BM_CurlParallelDefault)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (auto& f : g_fixtures) f.reset();  // the engines and servers go before static destruction
    benchmark::Shutdown();
    return 0;
}
