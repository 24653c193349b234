/*
 * Turns keys into assets, instances, scenes and bundle downloads: a key is looked up in the
 * catalogs' locators, its location names the bundles, and a bundle is read from the package, the
 * cache or the network, verified, split into entries and decoded. Requests are reference-counted
 * operations that find each other through maps in one System, so a repeated request joins the one
 * under way. Slow steps run on workers under a Gate, and their continuations look the System up by
 * generation and stop if it was reset. InitializeAsync has to succeed before loads, downloads and
 * catalog calls are accepted.
 */
#include "platform/content/addressables.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/content/catalog_files.h"
#include "platform/content/digest.h"
#include "platform/content/pack_format.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/paths.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/worker_pool.h"

namespace fs = std::filesystem;

namespace content {
namespace {

using detail::Operation;
using detail::ValueOperation;

void LogError(const std::string& message) { engine::Log::Error("[Addressable]" + message); }
void LogWarning(const std::string& message) { engine::Log::Warning("[Addressable]" + message); }

// The MD5 of the packaged catalog's text ("" when it cannot be read).
std::string PackagedCatalogHash(const fs::path& catalog) {
    std::string json;
    // An empty result equals no MD5 text, so ReadStartCatalog then treats the packaged content as
    // different from the cached catalog and adds its override warning.
    return engine::ReadWholeFile(catalog, json) == engine::ReadFileResult::Ok ? Md5Hex(json) : std::string();
}

// Returns a copy without blanks at either end; text made of blanks alone gives an empty string.
// For " ab\n", b is 1 and e is 2, so substr takes 2 characters from index 1.
std::string Trim(std::string_view s) {
    const char* blanks = " \t\r\n";
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(blanks);
    return std::string(s.substr(b, e - b + 1));
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char can hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Builds the error for a failure on the server's side. Pass null for `request` when the transfer
// itself succeeded but its content was refused: the web fields then keep their defaults and the
// message gets no suffix.
ErrorPtr RemoteError(std::string message, const engine::WebRequest* request) {
    auto e = std::make_shared<OperationError>();
    e->remoteProvider = true;
    if (request) {
        e->webRequestError = request->Error();
        e->responseCode = request->ResponseCode();
        e->url = request->Url();
        message += " : " + request->Error();
    }
    e->message = std::move(message);
    return e;
}

// ---- worker jobs: run off the main thread, continue on it; dropped once the package resets ----

struct Gate {
    // Cleared by ResetForTests. OnWorker's continuation tests it on the main thread, so a job
    // queued before the reset still does its work but its result is dropped.
    std::atomic<bool> alive{true};
    std::mutex mutex;
    std::condition_variable idle;
    // Worker steps not yet finished, guarded by `mutex`. OnWorker counts a job from the moment it
    // is queued, GatedBodyStep from the moment it starts; the reset waits on `idle` for 0.
    int inflight = 0;
};

// Runs `work` on a worker and then `done` with its result on the main thread. R needs an `error`
// text and must mean failure when default-constructed, because a throwing `work` leaves it that
// way. `work` should capture copies, since System belongs to the main thread.
template <class R, class Work, class Done>
void OnWorker(const std::shared_ptr<Gate>& gate, Work work, Done done) {
    {
        // Counted before queueing, so a reset also waits for a job that no worker has picked up
        // yet.
        std::lock_guard lock(gate->mutex);
        ++gate->inflight;
    }
    engine::WorkerPool::Shared().Queue([gate, work = std::move(work), done = std::move(done)]() mutable {
        R result{};
        try {
            result = work();
        } catch (const std::exception& e) {
            result.error = e.what();  // result.ok stays false: the operation fails instead of hanging
        }
        // Posted before the count drops. When a waiting reset sees 0, this continuation is already
        // in the main thread's queue, where it will find `alive` false.
        engine::MainThread::Post([gate, result = std::move(result), done = std::move(done)]() mutable {
            if (gate->alive.load()) done(std::move(result));
        });
        std::lock_guard lock(gate->mutex);
        if (--gate->inflight == 0) gate->idle.notify_all();
    });
}

// A web request's body step (run on a worker before its completion) under the package's gate: a
// reset waits for it, and a step that starts after the reset does nothing.
template <class Step>
std::function<void(const std::string&)> GatedBodyStep(const std::shared_ptr<Gate>& gate, Step step) {
    return [gate, step = std::move(step)](const std::string& body) mutable {
        {
            std::lock_guard lock(gate->mutex);
            // The test and the increment share one hold of the mutex. Either the step is counted
            // before the reset begins to wait, and the reset waits for it, or it gets the mutex
            // later and finds `alive` false.
            if (!gate->alive.load()) return;
            ++gate->inflight;
        }
        // Runs without the mutex, so the bodies of several requests can be processed at the same
        // time.
        step(body);
        std::lock_guard lock(gate->mutex);
        if (--gate->inflight == 0) gate->idle.notify_all();
    };
}

// A parsed pack. The spans in `entries` point into `*bytes`, so the two must live and die
// together; sharing the whole object as const keeps that true.
struct LoadedBundle {
    std::string name;
    std::shared_ptr<const std::string> bytes;
    std::unordered_map<std::string, std::span<const std::uint8_t>> entries;
};

class BundleOp;
class AssetOp;
class InstanceOp;
class SceneOp;

// The durability barrier of one batch of downloads (a DownloadOp): the store of its last bundle
// syncs every entry stored so far on its worker, so the batch needs no extra hop for it.
struct BatchBarrier {
    // Bundles of the batch not stored yet. A successful store takes one off and the store that
    // takes the last one syncs; a failed store leaves the number alone, so its retry can count
    // later.
    std::atomic<std::size_t> left;
    // Publishes `ok` and `error` from the worker to the main thread: the two plain fields may be
    // read only after this was seen true.
    std::atomic<bool> synced{false};
    bool ok = false;  // written before `synced` is set
    std::string error;
    explicit BatchBarrier(std::size_t bundles) : left(bundles) {}
};

// One transfer of one bundle, shared by the BundleOps and DownloadOps that want it.
// System::downloads holds it until FinishDownload. Waiters refer to their operations weakly, so
// letting go of an operation does not stop the transfer.
struct Download {
    LocationPtr location;
    std::vector<std::shared_ptr<BatchBarrier>> barriers;  // of the batches waiting for it
    int attempt = 0;
    std::shared_ptr<engine::WebRequest> request;
    mutable std::int64_t bytes = 0;  // monotone
    bool done = false;
    bool ok = false;
    ErrorPtr error;
    std::shared_ptr<const std::string> data;
    std::vector<std::function<void(const Download&)>> waiters;

    std::int64_t size() const { return location->bundle->bundleSize; }
    std::int64_t Progress() const {
        if (done && ok) return size();
        // A retry brings a new request whose count starts over, and the max keeps the reported
        // value from falling: once 400 of 1000 bytes were reported, a retry at 100 still reports
        // 400. The min caps the value at the catalog's size, so 1200 received bytes count as 1000.
        if (request) bytes = std::max<std::int64_t>(bytes, std::min<std::int64_t>(static_cast<std::int64_t>(request->DownloadedBytes()), size()));
        return bytes;
    }
};

// The package's whole state, used on the main thread; workers are handed copies of what they need.
// A reset discards the object, and the next call to Sys() makes an empty one.
struct System {
    // Operations store this number instead of a pointer. SysOf compares it, so an operation that
    // outlives a reset cannot reach the System that came after.
    std::uint64_t generation = 0;
    Settings settings;
    bool initialized = false;
    fs::path packagedFolder;
    fs::path catalogCache;
    std::vector<LocatorPtr> locators;
    std::map<std::string, std::string> remoteHashes;  // locator id -> hash from the last check
    std::vector<std::string> needUpdate;              // named by the last check
    std::string droppedCatalog;                       // why the start did not use the cached catalog ("" it did, or none)
    std::uint64_t initCalls = 0;                      // InitializeAsync calls so far: the newest one's catalog wins
    WebRequestOverride hook;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    // Weak entries find an operation but do not keep it alive. An entry may have expired or name
    // an operation that is no longer Valid(), so a lookup tests both before it shares one.
    std::unordered_map<std::string, std::weak_ptr<BundleOp>> bundleOps;
    std::unordered_map<std::string, std::weak_ptr<AssetOp>> assetOps;
    std::unordered_map<const Asset*, std::weak_ptr<AssetOp>> assetsByPtr;
    // Strong references: an instance keeps its operation, and through it the template and its
    // bundles, until OnDestroy erases the entry or a reset clears the map. Callers may therefore
    // drop the handle and use ReleaseInstance later.
    std::unordered_map<std::uint64_t, std::shared_ptr<InstanceOp>> instances;
    std::vector<std::weak_ptr<SceneOp>> scenes;
    std::unordered_map<std::string, std::shared_ptr<Download>> downloads;
    // Primary keys, one entry per loaded BundleOp. OnDestroy removes a single occurrence, so two
    // operations with the same primary key but different hashes are counted separately.
    std::vector<std::string> loadedBundles;
    std::vector<std::pair<int, ProviderListener>> listeners;
    int nextToken = 1;
};

std::unique_ptr<System> g_system;
// Lives outside System, so the numbers go on rising across resets and an old operation's number is
// not given out again.
std::uint64_t g_generation = 0;

// Creates the System on first use. Code that must not bring one into being, such as IsInitialized
// or the release calls, tests g_system directly instead.
System& Sys() {
    if (!g_system) {
        g_system = std::make_unique<System>();
        g_system->generation = ++g_generation;
    }
    return *g_system;
}

// The system an operation belongs to, or null once the package was reset.
System* SysOf(std::uint64_t generation) { return g_system && g_system->generation == generation ? g_system.get() : nullptr; }

void Raise(System& s, ProviderEventKind kind, const ResourceLocation& location, bool success, const std::string& error) {
    // Iterates over a copy, so a listener may add or remove listeners while it is called. One
    // removed during an event still receives that event; one added starts with the next.
    auto listeners = s.listeners;
    for (auto& [token, l] : listeners) {
        try {
            l(kind, location, success, error);
        } catch (...) {
            engine::Log::Exception(std::current_exception());
        }
    }
}

// Sends a request with the package's CA file and connect timeout filled in where the caller left
// them unset. The override hook runs last and so has the final say over the options.
std::shared_ptr<engine::WebRequest> Send(System& s, engine::WebRequestOptions options, engine::WebRequest::Completion done) {
    if (!s.settings.caFile.empty() && options.certificate.caFile.empty()) options.certificate.caFile = s.settings.caFile;
    if (options.connectTimeoutMs == 0) options.connectTimeoutMs = s.settings.connectTimeoutMs;
    if (s.hook) {
        try {
            s.hook(options);
        } catch (...) {
            // A throwing hook does not stop the request: it goes out with whatever the hook had
            // changed up to then.
            engine::Log::Exception(std::current_exception());
        }
    }
    return engine::WebRequests::Send(std::move(options), std::move(done));
}

// Makes an operation that is already resolved as failed, so a refused request still returns a
// handle like an accepted one. The error is logged here and callers need not log it again.
template <class S>
std::shared_ptr<ValueOperation<S>> Failed(std::string name, ErrorPtr error) {
    auto op = std::make_shared<ValueOperation<S>>(std::move(name));
    // Logged before the error is moved into the operation, because the moved-from pointer is null.
    LogError(error->ToString());
    op->Resolve(OperationStatus::Failed, std::move(error));
    return op;
}

// The hash is part of the key, so after a catalog update the new version of a bundle gets its own
// operation and download beside an old one still in use. Name "ui" with hash "ab12" gives
// "ui|ab12".
std::string BundleKey(const BundleRequestOptions& b) { return b.bundleName + "|" + b.hash; }

// ---------------------------------------------------------------- downloads

void StartAttempt(System& s, const std::shared_ptr<Download>& d);

// Ends a download once: records the outcome, takes it out of the map and tells the waiters. The
// caller must hold its own reference to `d`, since the map's may be the last other one.
void FinishDownload(System& s, const std::shared_ptr<Download>& d, bool ok, ErrorPtr error, std::shared_ptr<const std::string> data) {
    if (d->done) return;
    d->done = true;
    d->ok = ok;
    d->error = std::move(error);
    d->data = std::move(data);
    d->request.reset();
    // Erased before the waiters run, so a waiter that asks for the same bundle again starts a new
    // download instead of joining one that has ended.
    s.downloads.erase(BundleKey(*d->location->bundle));
    // Moved to a local list first, so a callback that touches the download cannot disturb the
    // loop.
    auto waiters = std::move(d->waiters);
    for (auto& w : waiters) w(*d);
}

// `attempt` counts retries, not transfers: a bundleRetryCount of 3 allows 4 transfers in all, and
// 0 allows one. The new attempt starts at once, without a delay.
void RetryOrFail(System& s, const std::shared_ptr<Download>& d, ErrorPtr error) {
    if (d->attempt < s.settings.bundleRetryCount) {
        ++d->attempt;
        LogWarning("bundle " + d->location->primaryKey + " download failed (" + error->message + "), retry " +
                   std::to_string(d->attempt) + "/" + std::to_string(s.settings.bundleRetryCount));
        StartAttempt(s, d);
        return;
    }
    FinishDownload(s, d, false, std::move(error), nullptr);
}

struct StoreResult {
    bool ran = false;  // the store step ran (it does for every successful answer)
    bool ok = false;
    // Tells a body that was refused, which another transfer may cure, from a cache that could not
    // take it, which ends the download.
    bool checkFailed = false;
    std::string error;
    std::shared_ptr<const std::string> body;
};

// The hashes of a bundle that the catalogs in use name: a store must leave them in the cache.
std::vector<std::string> HashesInUse(const System& s, const std::string& bundleName) {
    // Several catalogs may name the same bundle with different hashes, so this is a list. A
    // locator that does not know the bundle adds nothing, and equal hashes may appear twice.
    std::vector<std::string> hashes;
    for (const auto& locator : s.locators)
        if (auto location = locator->FindBundle(bundleName); location && location->bundle) hashes.push_back(location->bundle->hash);
    return hashes;
}

// One transfer in two stages. The body step checks and stores the bytes on a worker and leaves its
// verdict in `stored`; the completion then reads that verdict on the main thread and finishes,
// retries or fails the download.
void StartAttempt(System& s, const std::shared_ptr<Download>& d) {
    const auto& b = *d->location->bundle;
    auto options = engine::WebRequestOptions::Get(d->location->internalId);
    options.timeoutMs = s.settings.bundleTimeoutMs;
    // Transport compression where the CDN offers it: the web layer decodes it, so the size cap and
    // the bundle's MD5 check apply to the bundle's own bytes.
    options.headers.emplace_back("Accept-Encoding", "gzip, deflate");
    // A size of 0 becomes a cap of 1, and a negative size is caught before the cast, which would
    // turn it into a huge unsigned number.
    options.maxBodyBytes = static_cast<std::size_t>(std::max<std::int64_t>(b.bundleSize, 1));
    // The web layer keeps the slots: the next bundle starts the moment one ends, not a frame later.
    options.queue = "[Addressable]bundles";
    // At least one slot, so a setting of 0 or less cannot leave the queue without any.
    options.queueSlots = std::max(1, s.settings.maxConcurrentDownloads);
    // The body is copied, checked and written on a worker before the completion reaches the main
    // thread: a 5 MB bundle costs the main thread nothing, and no frame passes between the
    // transfer's end and the store. Durable at the end of the batch (the barrier of the batches
    // waiting when the attempt started), before the catalog that names it is confirmed.
    auto stored = std::make_shared<StoreResult>();
    // The barriers are copied at this point, so a batch that joins later is not counted by this
    // attempt and syncs on its own in SyncThenSucceed. A retry copies the list again and then
    // includes it.
    options.onBodyOffMainThread = GatedBodyStep(s.gate, [stored, name = b.bundleName, hash = b.hash, size = b.bundleSize,
                                                         keep = HashesInUse(s, b.bundleName), barriers = d->barriers](const std::string& body) {
        // Kept as a shared copy that later becomes Download::data, so a BundleOp waiting for this
        // transfer parses the bytes without reading the cache again.
        stored->body = std::make_shared<const std::string>(body);
        stored->ok = BundleCache::Store(name, hash, size, *stored->body, &stored->error, &stored->checkFailed, keep,
                                        BundleCache::Durability::Deferred);
        stored->ran = true;
        // A failed store must not count towards the barriers: if the bundle is retried, the store
        // that succeeds counts it, and the batch sees it once.
        if (!stored->ok) return;
        for (const auto& barrier : barriers) {
            // fetch_sub returns the value before the subtraction. With two bundles left, the first
            // store gets 2 and moves on, the second gets 1 and does the sync for the whole batch.
            if (barrier->left.fetch_sub(1) != 1) continue;
            barrier->ok = BundleCache::SyncStored(&barrier->error);
            barrier->synced.store(true);
        }
    });
    const std::uint64_t generation = s.generation;
    // The download owns the request and the request owns this completion, so a strong reference
    // here would form a cycle that keeps all three alive.
    std::weak_ptr<Download> weak = d;
    d->request = Send(s, std::move(options), [generation, weak, stored](const engine::WebRequest& r) {
        System* sys = SysOf(generation);
        auto d = weak.lock();
        if (!sys || !d || d->done) return;
        const auto& b = *d->location->bundle;
        if (r.Result() != engine::WebRequestResult::Success) {
            // Covers transport errors, timeouts and error statuses alike: whatever the web layer
            // does not call Success uses up a retry.
            RetryOrFail(*sys, d, RemoteError("Unable to download bundle " + b.bundleName + " from " + r.Url(), &r));
            return;
        }
        // Notes how far the transfer got before a retry replaces the request, so Progress() does
        // not fall back.
        d->bytes = std::max<std::int64_t>(d->bytes, std::min<std::int64_t>(static_cast<std::int64_t>(r.Body().size()), b.bundleSize));
        if (!stored->ran) {
            FinishDownload(*sys, d, false, MakeError("Unable to store bundle " + d->location->primaryKey + " in the cache: the store step did not run"), nullptr);
        } else if (stored->ok) {
            FinishDownload(*sys, d, true, nullptr, std::move(stored->body));
        } else if (stored->checkFailed) {
            // The transfer succeeded but the bytes failed their check, so the error is marked as
            // remote without the request's fields, and the bundle is fetched again while retries
            // remain.
            RetryOrFail(*sys, d, RemoteError("downloaded " + stored->error + " (from " + r.Url() + ")", nullptr));
        } else {
            // The bytes were good but the cache could not take them. That ends the download at
            // once instead of spending retries on the network.
            FinishDownload(*sys, d, false, MakeError("Unable to store bundle " + d->location->primaryKey + " in the cache: " + stored->error), nullptr);
        }
    });
}

// `barrier`: the batch this download belongs to (null for a load); it joins before the first
// attempt starts, so that attempt's store step counts it.
std::shared_ptr<Download> StartOrJoinDownload(System& s, const LocationPtr& location, std::function<void(const Download&)> waiter,
                                              std::shared_ptr<BatchBarrier> barrier = nullptr) {
    // Two requests with the same name and hash share one transfer, which keeps the location of
    // whoever asked first.
    const std::string key = BundleKey(*location->bundle);
    auto it = s.downloads.find(key);
    std::shared_ptr<Download> d;
    if (it != s.downloads.end()) {
        d = it->second;
        if (barrier) d->barriers.push_back(std::move(barrier));
    } else {
        d = std::make_shared<Download>();
        d->location = location;
        if (barrier) d->barriers.push_back(std::move(barrier));
        // Entered before the attempt starts, because FinishDownload erases by this key when the
        // attempt ends.
        s.downloads[key] = d;
        StartAttempt(s, d);
    }
    if (waiter) d->waiters.push_back(std::move(waiter));
    return d;
}

// ---------------------------------------------------------------- bundles

struct ReadResult {
    bool ok = false;
    // Set when bytes were read but failed their check. With `ok` also false and this false too,
    // the file was missing or unreadable; for a cached bundle both cases lead to a download, but
    // damage is also logged.
    bool damaged = false;
    std::string error;
    std::shared_ptr<const std::string> bytes;
};

// Loads one bundle and parses it into entries. A packaged bundle is read from its file; a remote
// one comes from the cache if it is there and intact, otherwise through Fetch. Each of these paths
// ends in Loaded or Fail, which resolve the operation.
class BundleOp : public ValueOperation<std::shared_ptr<const LoadedBundle>> {
public:
    BundleOp(System& s, LocationPtr location)
        : ValueOperation("Bundle " + location->primaryKey), m_generation(s.generation), m_location(std::move(location)) {}

    const LocationPtr& location() const { return m_location; }

    // Call once, after the operation is held by a shared_ptr (shared_from_this needs that, so the
    // constructor cannot do this work) and while its System exists.
    void Start() {
        System& s = *SysOf(m_generation);
        Raise(s, ProviderEventKind::Started, *m_location, true, {});
        const auto& b = *m_location->bundle;
        std::weak_ptr<BundleOp> weak = std::static_pointer_cast<BundleOp>(shared_from_this());
        const std::uint64_t generation = m_generation;
        if (!b.remote) {
            // A packaged bundle has no remote source to fall back on, so a missing or damaged file
            // fails the operation instead of starting a download.
            OnWorker<ReadResult>(
                s.gate,
                [path = m_location->internalId, hash = b.hash, size = b.bundleSize] {
                    ReadResult r;
                    auto bytes = std::make_shared<std::string>();
                    std::string error;
                    if (engine::ReadWholeFile(path, *bytes, &error) != engine::ReadFileResult::Ok) {
                        // The reader may fail without giving a reason; the message then names the
                        // path.
                        r.error = error.empty() ? "file not found: " + path : error;
                    } else if (!BundleCache::Verify(*bytes, hash, size, &r.error)) {
                        r.damaged = true;
                    } else {
                        r.ok = true;
                        r.bytes = std::move(bytes);
                    }
                    return r;
                },
                [weak, generation](ReadResult r) {
                    auto self = weak.lock();
                    // The last handle may have been released while the worker was reading. In that
                    // case there is nothing left to resolve and the bytes are dropped.
                    if (!self || !self->Valid() || !SysOf(generation)) return;
                    if (r.ok) self->Loaded(r.bytes);
                    else self->Fail(MakeError("Unable to load packaged bundle " + self->m_location->primaryKey + ": " + r.error));
                });
            return;
        }
        // A first look on the main thread that picks the route. The bytes themselves are verified
        // on the worker below, and a cached file that fails there is fetched after all.
        if (!BundleCache::IsCached(b.bundleName, b.hash, b.bundleSize)) {
            Fetch();
            return;
        }
        OnWorker<ReadResult>(
            s.gate,
            [name = b.bundleName, hash = b.hash, size = b.bundleSize] {
                ReadResult r;
                std::string bytes;
                const auto result = BundleCache::ReadVerified(name, hash, size, bytes, &r.error);
                r.ok = result == BundleCache::ReadResult::Ok;
                r.damaged = result == BundleCache::ReadResult::Damaged;
                if (r.ok) r.bytes = std::make_shared<const std::string>(std::move(bytes));
                return r;
            },
            [weak, generation](ReadResult r) {
                auto self = weak.lock();
                if (!self || !self->Valid() || !SysOf(generation)) return;
                if (r.ok) {
                    self->Loaded(r.bytes);
                    return;
                }
                if (r.damaged)
                    LogWarning("cached bundle " + self->m_location->primaryKey + " is damaged (" + r.error + "), downloading it again");
                self->Fetch();
            });
    }

    float Percent() const override {
        if (Resolved()) return 1.f;
        // Without a running download the figure stays at 0 until the operation resolves, as it
        // does for packaged and cached bundles. The size test also avoids a division by zero.
        if (m_download && m_location->bundle->bundleSize > 0)
            return static_cast<float>(static_cast<double>(m_download->Progress()) / static_cast<double>(m_location->bundle->bundleSize));
        return 0.f;
    }

    DownloadStatus Download() const override {
        DownloadStatus d;
        // Bundles from the package or the cache report 0 of 0 bytes, so the totals an AssetOp adds
        // up cover what really goes over the network.
        if (m_downloaded || m_download) {
            d.totalBytes = m_location->bundle->bundleSize;
            d.downloadedBytes = m_downloaded ? d.totalBytes : m_download->Progress();
        }
        d.isDone = Resolved();
        return d;
    }

    void OnDestroy() override {
        System* s = SysOf(m_generation);
        if (!s) return;
        const std::string key = BundleKey(*m_location->bundle);
        // AcquireBundle replaces an entry whose operation is no longer Valid(), so a newer
        // operation may hold this key by now. Comparing with `this` leaves that one registered.
        if (auto it = s->bundleOps.find(key); it != s->bundleOps.end() && it->second.lock().get() == this) s->bundleOps.erase(it);
        if (m_loaded) {
            auto it = std::find(s->loadedBundles.begin(), s->loadedBundles.end(), m_location->primaryKey);
            if (it != s->loadedBundles.end()) s->loadedBundles.erase(it);
        }
        value.reset();
        Raise(*s, ProviderEventKind::Destroyed, *m_location, true, {});
    }

private:
    // Starts the bundle's transfer or joins one under way, for instance one begun by a DownloadOp.
    // No barrier is passed, so the stored file is not synced on behalf of this load.
    void Fetch() {
        System& s = *SysOf(m_generation);
        std::weak_ptr<BundleOp> weak = std::static_pointer_cast<BundleOp>(shared_from_this());
        const std::uint64_t generation = m_generation;
        m_download = StartOrJoinDownload(s, m_location, [weak, generation](const content::Download& d) {
            auto self = weak.lock();
            if (!self || !self->Valid() || !SysOf(generation)) return;
            // Set before m_download is let go, so Download() goes on reporting the full size
            // instead of dropping back to 0.
            self->m_downloaded = d.ok;
            // `d` stays valid below, because the request completion that runs this waiter holds
            // its own reference to the download.
            self->m_download.reset();
            if (d.ok) self->Loaded(d.data);
            else self->Fail(MakeError("Unable to load bundle " + self->m_location->primaryKey, d.error));
        });
    }

    void Loaded(const std::shared_ptr<const std::string>& bytes) {
        System* s = SysOf(m_generation);
        if (!s) return;
        auto bundle = std::make_shared<LoadedBundle>();
        bundle->name = m_location->primaryKey;
        bundle->bytes = bytes;
        std::vector<PackEntryView> entries;
        std::string error;
        const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        // The bytes already matched the catalog's hash, so fetching them again would bring the
        // same pack; a parse error therefore fails the operation without a retry.
        if (!ParsePack(view, entries, &error)) {
            Fail(MakeError("bundle " + m_location->primaryKey + " is not a valid pack: " + error));
            return;
        }
        // If a pack names an entry twice, the later one wins. Names are copied, while the data
        // stays a view into `bytes`.
        for (const auto& e : entries) bundle->entries.insert_or_assign(std::string(e.name), e.data);
        value = std::move(bundle);
        // Tells OnDestroy that a name was added to loadedBundles and has to be taken out again.
        m_loaded = true;
        s->loadedBundles.push_back(m_location->primaryKey);
        // Resolved before the event is raised, so a provider listener sees the operation in its
        // final state.
        Resolve(OperationStatus::Succeeded);
        Raise(*s, ProviderEventKind::Completed, *m_location, true, {});
    }

    void Fail(ErrorPtr error) {
        System* s = SysOf(m_generation);
        if (!s) return;
        const std::string key = BundleKey(*m_location->bundle);
        // A failed operation leaves the map first, so the next request for this bundle starts
        // afresh instead of joining the failure.
        if (auto it = s->bundleOps.find(key); it != s->bundleOps.end() && it->second.lock().get() == this) s->bundleOps.erase(it);
        LogError(error->ToString());
        // Taken now because the next line moves the error away, and the listeners still need its
        // text.
        const std::string text = error->ToString();
        Resolve(OperationStatus::Failed, std::move(error));
        Raise(*s, ProviderEventKind::Completed, *m_location, false, text);
    }

    std::uint64_t m_generation;
    LocationPtr m_location;
    // The type is written with its namespace because inside this class Download names the member
    // function.
    std::shared_ptr<content::Download> m_download;
    bool m_downloaded = false;
    bool m_loaded = false;
};

// The caller gets one reference to a shared or a new operation and must give it back with
// ReleaseRef, as AssetOp::OnDestroy does.
std::shared_ptr<BundleOp> AcquireBundle(System& s, const LocationPtr& location) {
    const std::string key = BundleKey(*location->bundle);
    if (auto it = s.bundleOps.find(key); it != s.bundleOps.end()) {
        if (auto op = it->second.lock(); op && op->Valid()) {
            op->AddRef();
            return op;
        }
    }
    auto op = std::make_shared<BundleOp>(s, location);
    s.bundleOps[key] = op;
    op->Start();
    return op;
}

// ---------------------------------------------------------------- assets

class AssetOp : public ValueOperation<std::shared_ptr<Asset>> {
public:
    // An AssetOp takes a reference to each bundle its location depends on, waits until they have
    // all resolved, and decodes the asset out of the first. `key` is its entry in assetOps, kept
    // so that it can take itself out.
    AssetOp(System& s, LocationPtr location, std::string type, std::string key)
        : ValueOperation("Asset " + location->primaryKey + " as " + type),
          m_generation(s.generation),
          m_location(std::move(location)),
          m_type(std::move(type)),
          m_key(std::move(key)) {}

    void Start() {
        System& s = *SysOf(m_generation);
        Raise(s, ProviderEventKind::Started, *m_location, true, {});
        for (const auto& dep : m_location->dependencies)
            if (dep->IsBundle()) m_bundles.push_back(AcquireBundle(s, dep));
        // Must be complete before the first callback is attached: with two bundles, a report
        // against a count of 1 would start decoding while the second is still loading.
        m_remaining = m_bundles.size();
        if (m_bundles.empty()) {
            Fail(MakeError("asset " + m_location->primaryKey + " has no bundle"));
            return;
        }
        std::weak_ptr<AssetOp> weak = std::static_pointer_cast<AssetOp>(shared_from_this());
        for (const auto& b : m_bundles)
            b->OnResolved([weak] {
                // Held weakly, because a bundle shared with other assets may outlive this
                // operation.
                if (auto self = weak.lock(); self && self->Valid()) self->BundleResolved();
            });
    }

    float Percent() const override {
        if (Resolved()) return 1.f;
        if (m_bundles.empty()) return 0.f;
        float sum = 0;
        for (const auto& b : m_bundles) sum += b->Percent();
        // The extra 1 in the divisor stands for the decoding step: with two bundles fully loaded
        // this gives 2/3, and 1 is reached when the asset is resolved.
        return sum / static_cast<float>(m_bundles.size() + 1);
    }

    DownloadStatus Download() const override {
        DownloadStatus d;
        for (const auto& b : m_bundles) {
            const auto bd = b->Download();
            d.totalBytes += bd.totalBytes;
            d.downloadedBytes += bd.downloadedBytes;
        }
        d.isDone = Resolved();
        return d;
    }

    void OnDestroy() override {
        // The list is emptied before the references go, so nothing called from a release finds
        // half-released bundles here. This comes before the System lookup so that the bundles are
        // given back after a reset too.
        auto bundles = std::move(m_bundles);
        m_bundles.clear();
        for (auto& b : bundles) b->ReleaseRef();
        System* s = SysOf(m_generation);
        if (!s) return;
        if (auto it = s->assetOps.find(m_key); it != s->assetOps.end() && it->second.lock().get() == this) s->assetOps.erase(it);
        // The map is keyed by the asset's address, so the entry has to go before `value` is reset.
        if (value) s->assetsByPtr.erase(value.get());
        value.reset();
        Raise(*s, ProviderEventKind::Destroyed, *m_location, true, {});
    }

private:
    void BundleResolved() {
        // With two bundles the first report leaves 1 and returns, the second leaves 0 and goes on.
        // The test for 0 keeps a further report from wrapping the unsigned count.
        if (m_remaining == 0 || --m_remaining > 0) return;
        for (const auto& b : m_bundles) {
            // Checked after the last bundle has resolved, so one failure is not reported while
            // others still load. The first failed bundle in dependency order becomes the cause.
            if (b->ResolvedStatus() != OperationStatus::Succeeded) {
                Fail(MakeError("Dependency exception while loading " + m_location->primaryKey, b->Error()));
                return;
            }
        }
        // The asset's own data must be in the first bundle dependency. The others have to load
        // successfully, but their entries are not looked at here.
        const auto& bundle = m_bundles.front()->value;
        auto entry = bundle->entries.find(m_location->internalId);
        if (entry == bundle->entries.end()) {
            Fail(MakeError("bundle " + bundle->name + " has no entry " + m_location->internalId + " for " + m_location->primaryKey));
            return;
        }
        std::string error;
        // The entry is a view into the bundle's bytes, which the references in m_bundles keep in
        // memory until OnDestroy.
        auto asset = AssetDecoding::Decode({m_location->primaryKey, m_location->resourceType, entry->second}, m_type, &error);
        if (!asset) {
            Fail(MakeError(error));
            return;
        }
        System* s = SysOf(m_generation);
        if (!s) return;
        value = std::move(asset);
        // Registered before Resolve, so a callback that receives the asset can already pass it to
        // Release.
        s->assetsByPtr[value.get()] = std::static_pointer_cast<AssetOp>(shared_from_this());
        Resolve(OperationStatus::Succeeded);
        Raise(*s, ProviderEventKind::Completed, *m_location, true, {});
    }

    void Fail(ErrorPtr error) {
        System* s = SysOf(m_generation);
        if (!s) return;
        if (auto it = s->assetOps.find(m_key); it != s->assetOps.end() && it->second.lock().get() == this) s->assetOps.erase(it);
        LogError(error->ToString());
        const std::string text = error->ToString();
        Resolve(OperationStatus::Failed, std::move(error));
        Raise(*s, ProviderEventKind::Completed, *m_location, false, text);
    }

    std::uint64_t m_generation;
    LocationPtr m_location;
    std::string m_type;
    std::string m_key;
    std::vector<std::shared_ptr<BundleOp>> m_bundles;
    std::size_t m_remaining = 0;
};

// Catalog order decides: the first locator that knows the key wins, with its first location. No
// type filter is applied; the requested type comes into play when the entry is decoded.
LocationPtr LocateFirst(System& s, const std::string& key) {
    for (const auto& locator : s.locators) {
        LocationList found;
        if (locator->Locate(key, {}, found) && !found.empty()) return found.front();
    }
    return nullptr;
}

ErrorPtr NotInitialized(const std::string& what) { return MakeError(what + ": the package is not initialised"); }

// A given `location` takes precedence and `key` then serves no lookup. Refusals (not initialised,
// unknown key, a bundle instead of an asset) come back as failed operations; otherwise the caller
// gets one reference to a shared or new AssetOp.
std::shared_ptr<ValueOperation<std::shared_ptr<Asset>>> LoadAsset(System& s, const std::string& key, LocationPtr location, std::string_view type) {
    const std::string name = "Load " + (location ? location->primaryKey : key);
    if (!s.initialized) return Failed<std::shared_ptr<Asset>>(name, NotInitialized(name));
    if (!location) location = LocateFirst(s, key);
    if (!location) return Failed<std::shared_ptr<Asset>>(name, MakeError("InvalidKeyException: no location for key " + key));
    if (location->IsBundle()) return Failed<std::shared_ptr<Asset>>(name, MakeError(location->primaryKey + " is a bundle, not an asset"));
    // Joins the hashes of the bundles the asset depends on, so that a catalog update which changes
    // one of them leads to a new load instead of the old object.
    std::string bundleHash;
    for (const auto& d : location->dependencies)
        if (d->bundle) bundleHash += d->bundle->hash;
    // The type belongs to the key because one entry decoded as two types gives two objects.
    // Primary key "hero", entry "hero.bin", type "T" and hashes "aa" and "bb" give
    // "hero|hero.bin|T|aabb".
    const std::string cacheKey = location->primaryKey + "|" + location->internalId + "|" + std::string(type) + "|" + bundleHash;
    if (auto it = s.assetOps.find(cacheKey); it != s.assetOps.end()) {
        if (auto op = it->second.lock(); op && op->Valid()) {
            op->AddRef();
            return op;
        }
    }
    auto op = std::make_shared<AssetOp>(s, location, std::string(type), cacheKey);
    // Registered before Start, because Start can fail at once (no bundle) and Fail then has to
    // find the entry to erase it.
    s.assetOps[cacheKey] = op;
    op->Start();
    return op;
}

// ---------------------------------------------------------------- instances and scenes

class InstanceOp : public ValueOperation<engine::Ref<engine::SceneObject>> {
public:
    // The parent is kept twice: as the pointer that was passed, and as a Ref that becomes empty
    // when the object is destroyed. BeforeDelivery compares the two to tell "no parent wanted"
    // from "parent gone".
    InstanceOp(System& s, const std::string& key, const InstantiationParameters& p)
        : ValueOperation("Instantiate " + key), m_generation(s.generation), m_parameters(p), m_parent(p.parent) {}

    void Start(System& s, const std::string& key) {
        // A package that is not initialised or an unknown key needs no test here: LoadAsset
        // returns a failed operation, and the callback below passes its error on.
        m_template = LoadAsset(s, key, nullptr, TemplateAsset::TYPE_NAME);
        std::weak_ptr<InstanceOp> weak = std::static_pointer_cast<InstanceOp>(shared_from_this());
        m_template->OnResolved([weak] {
            auto self = weak.lock();
            if (!self || !self->Valid()) return;
            // Success here means that the template is ready. The object is made in BeforeDelivery,
            // which can still change the outcome to a failure.
            if (self->m_template->ResolvedStatus() == OperationStatus::Succeeded) self->Resolve(OperationStatus::Succeeded);
            else self->Resolve(OperationStatus::Failed, MakeError("Unable to instantiate " + self->debugName(), self->m_template->Error()));
        });
    }

    float Percent() const override { return Resolved() ? 1.f : (m_template ? m_template->Percent() : 0.f); }
    DownloadStatus Download() const override { return m_template ? m_template->Download() : DownloadStatus{}; }

    void BeforeDelivery() override {
        if (ResolvedStatus() != OperationStatus::Succeeded) return;
        System* s = SysOf(m_generation);
        // The cast gives null for an empty value as well as for an asset of another kind, so both
        // end in the same error.
        auto* t = dynamic_cast<TemplateAsset*>(m_template->value.get());
        if (!s || !t) {
            SetOutcome(OperationStatus::Failed, MakeError("Unable to instantiate " + debugName() + ": not a template"));
            return;
        }
        // A parent was asked for but has been destroyed while the template loaded. Going on would
        // put the object at the root of the scene instead, so the operation fails.
        if (m_parameters.parent && !m_parent) {
            LogError(debugName() + ": the parent was destroyed before the instance was ready");
            SetOutcome(OperationStatus::Failed, MakeError(debugName() + ": the parent was destroyed"));
            return;
        }
        engine::InstantiateOptions options;
        options.parent = m_parent ? &m_parent->node() : nullptr;
        options.position = m_parameters.position;
        options.rotation = m_parameters.rotation;
        options.worldPositionStays = m_parameters.instantiateInWorldSpace;
        engine::SceneObject* instance = engine::Resources::Instantiate(t->engineTemplate(), options);
        if (!instance) {
            SetOutcome(OperationStatus::Failed, MakeError("Unable to instantiate " + debugName()));
            return;
        }
        value = engine::Ref<engine::SceneObject>(instance);
        // From here on the System holds a reference, which ReleaseInstance finds by the object's
        // instance id.
        s->instances[instance->InstanceId()] = std::static_pointer_cast<InstanceOp>(shared_from_this());
    }

    void OnDestroy() override {
        if (engine::SceneObject* o = value.Get()) engine::Destroy(o);
        if (System* s = SysOf(m_generation)) {
            // Searched by operation and not by id, because the object may already have been
            // destroyed elsewhere and can then no longer be asked for its id.
            for (auto it = s->instances.begin(); it != s->instances.end(); ++it)
                if (it->second.get() == this) {
                    s->instances.erase(it);
                    break;
                }
        }
        // The template goes after the instance made from it, and with it the hold on its bundles.
        if (m_template) m_template->ReleaseRef();
        m_template.reset();
    }

private:
    std::uint64_t m_generation;
    InstantiationParameters m_parameters;
    engine::Ref<engine::SceneObject> m_parent;
    std::shared_ptr<ValueOperation<std::shared_ptr<Asset>>> m_template;
};

class SceneOp : public ValueOperation<SceneInstance> {
public:
    // Works in two steps like InstanceOp: Start loads the scene's asset, and BeforeDelivery has
    // the engine build and open the scene.
    SceneOp(System& s, const std::string& key, engine::LoadSceneMode mode, bool activate)
        : ValueOperation("LoadScene " + key), m_generation(s.generation), m_mode(mode), m_activate(activate) {}

    void Start(System& s, const std::string& key) {
        m_asset = LoadAsset(s, key, nullptr, SceneAsset::TYPE_NAME);
        std::weak_ptr<SceneOp> weak = std::static_pointer_cast<SceneOp>(shared_from_this());
        m_asset->OnResolved([weak] {
            auto self = weak.lock();
            if (!self || !self->Valid()) return;
            if (self->m_asset->ResolvedStatus() == OperationStatus::Succeeded) self->Resolve(OperationStatus::Succeeded);
            else self->Resolve(OperationStatus::Failed, MakeError("Unable to load scene " + self->debugName(), self->m_asset->Error()));
        });
    }

    float Percent() const override { return Resolved() ? 1.f : (m_asset ? m_asset->Percent() : 0.f); }
    DownloadStatus Download() const override { return m_asset ? m_asset->Download() : DownloadStatus{}; }

    void BeforeDelivery() override {
        if (ResolvedStatus() != OperationStatus::Succeeded) return;
        auto asset = std::dynamic_pointer_cast<SceneAsset>(m_asset->value);
        System* s = SysOf(m_generation);
        if (!asset || !s) {
            SetOutcome(OperationStatus::Failed, MakeError(debugName() + ": not a scene"));
            return;
        }
        const std::string name = asset->sceneName();
        // The engine loads scenes by name, so the builder has to be registered before LoadScene.
        // It captures the asset's shared_ptr and so keeps the asset in memory for as long as it
        // stays registered.
        engine::SceneManager::RegisterBuilder(name, [asset](engine::Scene&) { asset->Build(); });
        engine::Scene* scene = engine::SceneManager::LoadScene(name, m_mode);
        if (!scene) {
            SetOutcome(OperationStatus::Failed, MakeError(debugName() + ": the engine could not load scene " + name));
            return;
        }
        if (m_activate) engine::SceneManager::SetActiveScene(scene);
        // The handle is stored with the name because UnloadSceneAsync identifies a load by it.
        value = SceneInstance{scene, name, scene->handle()};
        s->scenes.push_back(std::static_pointer_cast<SceneOp>(shared_from_this()));
    }

    void OnDestroy() override {
        // The scene may be gone already, through UnloadSceneAsync or the engine, or another one
        // may now bear its name. Comparing the pointers limits the unload to the scene this
        // operation opened.
        if (value.IsValid() && engine::SceneManager::GetSceneByName(value.name) == value.scene) {
            if (!engine::SceneManager::UnloadScene(value.scene)) LogWarning("scene " + value.name + " could not be unloaded");
        }
        if (m_asset) m_asset->ReleaseRef();
        m_asset.reset();
    }

private:
    std::uint64_t m_generation;
    engine::LoadSceneMode m_mode;
    bool m_activate;
    std::shared_ptr<ValueOperation<std::shared_ptr<Asset>>> m_asset;
};

// ---------------------------------------------------------------- downloads of dependencies

class DownloadOp : public ValueOperation<bool> {
public:
    // Brings missing bundles into the cache without parsing them. Start picks and requests them,
    // Finished counts them in, and SyncThenSucceed reports success once they are on the device.
    explicit DownloadOp(std::string name) : ValueOperation(std::move(name)) {}

    void Start(System& s, const LocationList& locations) {
        std::unordered_set<std::string> seen;
        std::vector<LocationPtr> bundles;
        auto consider = [&](const LocationPtr& loc) {
            if (!loc->IsBundle() || !loc->bundle || !loc->bundle->remote) return;
            // A bundle that several assets depend on is taken once; counted twice, it would
            // inflate the total and leave the barrier waiting for a store that does not come.
            if (!seen.insert(BundleKey(*loc->bundle)).second) return;
            // A size of 0 means that nothing has to be fetched, so such a bundle stays out of both
            // the total and the count.
            if (ComputeBundleDownloadSize(*loc) > 0) bundles.push_back(loc);
        };
        for (const auto& loc : locations) {
            consider(loc);
            for (const auto& d : loc->dependencies) consider(d);
        }
        for (const auto& b : bundles) m_total += b->bundle->bundleSize;
        if (bundles.empty()) {
            value = true;
            Resolve(OperationStatus::Succeeded);
            return;
        }
        m_remaining = bundles.size();
        m_gate = s.gate;
        // Given the full number before the first attempt starts: with 3 bundles, a store that
        // finishes while the third is still being requested takes the count to 2 and not to 0.
        m_barrier = std::make_shared<BatchBarrier>(bundles.size());
        std::weak_ptr<DownloadOp> weak = std::static_pointer_cast<DownloadOp>(shared_from_this());
        for (const auto& b : bundles) {
            m_downloads.push_back(StartOrJoinDownload(
                s, b,
                [weak](const content::Download& d) {
                    auto self = weak.lock();
                    if (self) self->Finished(d);
                },
                m_barrier));
        }
    }

    DownloadStatus Download() const override {
        DownloadStatus d;
        d.totalBytes = m_total;
        // A joined download brings along what it has already received, so the figure may start
        // above 0.
        for (const auto& dl : m_downloads) d.downloadedBytes += dl->Progress();
        if (d.downloadedBytes > d.totalBytes) d.downloadedBytes = d.totalBytes;
        // Stricter than the other operations: a failed batch is resolved but does not report
        // isDone, and its byte count stays where it stopped.
        d.isDone = Resolved() && ResolvedStatus() == OperationStatus::Succeeded;
        if (d.isDone) d.downloadedBytes = d.totalBytes;
        return d;
    }
    float Percent() const override {
        if (Resolved()) return 1.f;
        return Download().Percent();
    }

private:
    void Finished(const content::Download& d) {
        // The first failure ends the batch. The other transfers carry on and their bundles still
        // reach the cache, but their reports are ignored here.
        if (Resolved() || !Valid()) return;
        if (!d.ok) {
            auto error = MakeError("Unable to download dependencies: bundle " + d.location->primaryKey + " failed", d.error);
            LogError(error->ToString());
            Resolve(OperationStatus::Failed, std::move(error));
            return;
        }
        if (--m_remaining == 0) SyncThenSucceed();
    }

    // The batch's durability barrier: every bundle stored so far reaches the device (an fsync of
    // each, its pages already written back, then their folders) on a worker before the operation
    // reports success.
    void SyncThenSucceed() {
        // The last store sets this on its worker before its completion arrives here, so a batch
        // whose stores were all counted needs no further step.
        if (m_barrier->synced.load()) return SucceedIfSynced(m_barrier->ok, m_barrier->error);
        // A bundle joined after its store had begun: the barrier never reached 0, sync here.
        struct Synced {
            bool ok = false;
            std::string error;
        };
        std::weak_ptr<DownloadOp> weak = std::static_pointer_cast<DownloadOp>(shared_from_this());
        OnWorker<Synced>(
            m_gate,
            [] {
                Synced r;
                // Covers whatever has been stored up to now, including the bundle whose store was
                // not counted for this batch.
                r.ok = BundleCache::SyncStored(&r.error);
                return r;
            },
            [weak](Synced r) {
                auto self = weak.lock();
                if (self && !self->Resolved() && self->Valid()) self->SucceedIfSynced(r.ok, r.error);
            });
    }

    void SucceedIfSynced(bool ok, const std::string& why) {
        if (!ok) {
            // The bundles may well be in the cache, but success would promise that they survive a
            // power loss, so a failed sync fails the batch.
            auto error = MakeError("Unable to download dependencies: the stored bundles could not be synced: " + why);
            LogError(error->ToString());
            Resolve(OperationStatus::Failed, std::move(error));
            return;
        }
        value = true;
        Resolve(OperationStatus::Succeeded);
    }

    std::shared_ptr<BatchBarrier> m_barrier;

    std::shared_ptr<Gate> m_gate;
    std::int64_t m_total = 0;
    std::size_t m_remaining = 0;
    std::vector<std::shared_ptr<content::Download>> m_downloads;
};

// Gathers the locations of the keys from all catalogs. True when at least one key is known: for
// keys a and x of which a alone exists, it returns true and lists x in `unknown`, which may be
// null.
bool CollectLocations(System& s, const std::vector<std::string>& keys, LocationList& out, std::vector<std::string>* unknown) {
    bool any = false;
    for (const auto& key : keys) {
        bool found = false;
        // Locate stands to the left of ||, so a later locator is asked even after a hit and its
        // locations are added too.
        for (const auto& locator : s.locators) found = locator->Locate(key, {}, out) || found;
        if (!found && unknown) unknown->push_back(key);
        any = any || found;
    }
    return any;
}

std::string JoinKeys(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

// ---------------------------------------------------------------- catalogs

class CheckOp : public ValueOperation<std::vector<std::string>> {
public:
    // A CheckOp compares the remote hash of each catalog that has one with the hash in use, and
    // its value lists the ids that differ. One unreadable hash fails the whole check.
    explicit CheckOp(System& s) : ValueOperation("CheckForCatalogUpdates"), m_generation(s.generation) {}

    void Start(System& s) {
        std::weak_ptr<CheckOp> weak = std::static_pointer_cast<CheckOp>(shared_from_this());
        const std::uint64_t generation = m_generation;
        std::vector<LocatorPtr> remote;
        for (const auto& l : s.locators)
            if (!l->catalog().remoteHashUrl.empty()) remote.push_back(l);
        // Set before the first request goes out, since each answer takes one off and the last one
        // resolves the operation.
        m_remaining = remote.size();
        if (remote.empty()) {
            Resolve(OperationStatus::Succeeded);
            return;
        }
        for (const auto& locator : remote) {
            auto options = engine::WebRequestOptions::Get(locator->catalog().remoteHashUrl);
            options.timeoutMs = s.settings.catalogTimeoutMs;
            // An MD5 text has 32 characters, so this leaves ample room for line ends while
            // refusing a page sent in its place.
            options.maxBodyBytes = 1024;
            Send(s, std::move(options), [weak, generation, locator](const engine::WebRequest& r) {
                auto self = weak.lock();
                System* sys = SysOf(generation);
                if (!self || !sys || !self->Valid()) return;
                if (r.Result() != engine::WebRequestResult::Success) {
                    self->m_error = RemoteError("Unable to load the catalog hash from " + r.Url(), &r);
                } else {
                    // The hashes are compared as text, so a trailing line end or capital letters
                    // must not make equal ones look different.
                    const std::string hash = Lower(Trim(r.Body()));
                    if (!IsMd5Hex(hash)) {
                        self->m_error = RemoteError("the catalog hash from " + r.Url() + " is not an MD5 text", nullptr);
                    } else {
                        // Stored even when nothing changed: UpdateOp then asks for the catalog
                        // straight away and verifies it against this hash.
                        sys->remoteHashes[locator->LocatorId()] = hash;
                        if (hash != locator->catalogHash()) self->value.push_back(locator->LocatorId());
                    }
                }
                if (--self->m_remaining > 0) return;
                if (self->m_error) {
                    LogError(self->m_error->ToString());
                    self->Resolve(OperationStatus::Failed, self->m_error);
                } else {
                    // Replaced after a check without errors; a failed check leaves the list of the
                    // previous one in place.
                    sys->needUpdate = self->value;
                    self->Resolve(OperationStatus::Succeeded);
                }
            });
        }
    }

private:
    std::uint64_t m_generation;
    std::size_t m_remaining = 0;
    ErrorPtr m_error;
};

// What the worker made of a downloaded catalog: the new locator, or why not.
struct UpdateResult {
    bool ran = false;  // the body step ran (it does for every successful answer)
    // Null unless the catalog passed its checks and was also written to the cache.
    std::shared_ptr<const ResourceLocator> fresh;
    std::string remoteError;  // the download does not match its hash
    std::string error;        // invalid, or could not be stored
};

class UpdateOp : public ValueOperation<std::vector<LocatorPtr>> {
public:
    // An UpdateOp runs, for each catalog, the hash request (if no check supplied one), the catalog
    // request with its worker step, and the swap of the locator. The catalogs proceed side by side
    // and m_remaining counts them down.
    explicit UpdateOp(System& s) : ValueOperation("UpdateCatalogs"), m_generation(s.generation) {}

    void Start(System& s, std::vector<std::string> ids) {
        // An empty list stands for the catalogs named by the last check. If there were none, the
        // operation succeeds with an empty value.
        if (ids.empty()) ids = s.needUpdate;
        std::vector<LocatorPtr> targets;
        for (const auto& id : ids) {
            auto it = std::find_if(s.locators.begin(), s.locators.end(), [&](const LocatorPtr& l) { return l->LocatorId() == id; });
            if (it == s.locators.end()) {
                // A bad id does not stop the others: they are updated and put to use, and the
                // operation still ends as failed with this or a later error.
                m_error = MakeError("UpdateCatalogs: no catalog " + id);
                continue;
            }
            if ((*it)->catalog().remoteJsonUrl.empty()) {
                m_error = MakeError("UpdateCatalogs: catalog " + id + " has no remote catalog");
                continue;
            }
            targets.push_back(*it);
        }
        m_remaining = targets.size();
        if (targets.empty()) {
            Finish();
            return;
        }
        for (const auto& t : targets) Update(s, t);
    }

private:
    void Update(System& s, const LocatorPtr& locator) {
        // Using the hash of the last check saves a request and ties the download to the version
        // that the check reported.
        auto it = s.remoteHashes.find(locator->LocatorId());
        if (it == s.remoteHashes.end()) {
            FetchHash(s, locator);
            return;
        }
        FetchJson(s, locator, it->second);
    }

    void FetchHash(System& s, const LocatorPtr& locator) {
        std::weak_ptr<UpdateOp> weak = std::static_pointer_cast<UpdateOp>(shared_from_this());
        const std::uint64_t generation = m_generation;
        auto options = engine::WebRequestOptions::Get(locator->catalog().remoteHashUrl);
        options.timeoutMs = s.settings.catalogTimeoutMs;
        options.maxBodyBytes = 1024;
        Send(s, std::move(options), [weak, generation, locator](const engine::WebRequest& r) {
            auto self = weak.lock();
            System* sys = SysOf(generation);
            if (!self || !sys || !self->Valid()) return;
            const std::string hash = Lower(Trim(r.Body()));
            if (r.Result() != engine::WebRequestResult::Success) {
                self->Done(RemoteError("Unable to load the catalog hash from " + r.Url(), &r));
            } else if (!IsMd5Hex(hash)) {
                self->Done(RemoteError("the catalog hash from " + r.Url() + " is not an MD5 text", nullptr));
            } else {
                sys->remoteHashes[locator->LocatorId()] = hash;
                // The catalog still counts as one in m_remaining while it moves from the hash to
                // the JSON; Done is called for it once, at the end of the second request or at the
                // first error.
                self->FetchJson(*sys, locator, hash);
            }
        });
    }

    void FetchJson(System& s, const LocatorPtr& locator, const std::string& hash) {
        std::weak_ptr<UpdateOp> weak = std::static_pointer_cast<UpdateOp>(shared_from_this());
        const std::uint64_t generation = m_generation;
        auto options = engine::WebRequestOptions::Get(locator->catalog().remoteJsonUrl);
        options.timeoutMs = s.settings.catalogTimeoutMs;
        options.maxBodyBytes = static_cast<std::size_t>(s.settings.maxCatalogBytes);
        // Checked, parsed, built and stored on a worker before the completion reaches the main
        // thread: a catalog of 100 k assets takes a few hundred milliseconds to parse and index,
        // which a frame must not pay, and no frame passes between the answer and that work.
        auto made = std::make_shared<UpdateResult>();
        options.onBodyOffMainThread = GatedBodyStep(
            s.gate, [made, url = options.url, hash, files = CatalogFiles(s.catalogCache, locator->LocatorId()), packaged = s.packagedFolder,
                     id = locator->LocatorId()](const std::string& json) {
                UpdateResult& u = *made;
                u.ran = true;
                // Tested on the raw text before parsing. It also catches a server that already has
                // a newer catalog than the hash that was read.
                if (Md5Hex(json) != hash) {
                    u.remoteError = "the catalog from " + url + " does not match its hash";
                    return;
                }
                Catalog catalog;
                std::string error;
                if (!ParseCatalog(json, catalog, &error) || !CheckPackagedBundles(catalog, packaged, &error)) {
                    u.error = "the catalog from " + url + " is invalid: " + error;
                    return;
                }
                // Built before anything is written, so the expensive indexing is over by the time
                // the main thread takes the result.
                u.fresh = std::make_shared<const ResourceLocator>(std::move(catalog), packaged, hash, id);
                // The catalog in use is kept until the update's content arrives; then the
                // catalog first: its hash file only ever names a catalog that is in place.
                std::string storeError;
                // A failing step stops the ones after it. If the process ends between the last two
                // writes, the old hash stands beside the new JSON, and the start-up compares the
                // two before it uses them.
                if (!(KeepCatalogForUpdate(files, &storeError) && engine::WriteFileAtomic(files.json, json, &storeError) &&
                      engine::WriteFileAtomic(files.hash, hash, &storeError))) {
                    u.error = "Unable to store catalog " + id + ": " + storeError;
                    // Without a stored copy the update is given up and the current locator stays
                    // in use, so memory and cache do not drift apart.
                    u.fresh.reset();
                }
            });
        Send(s, std::move(options), [weak, generation, made](const engine::WebRequest& r) {
            auto self = weak.lock();
            System* sys = SysOf(generation);
            if (!self || !sys || !self->Valid()) return;
            if (r.Result() != engine::WebRequestResult::Success) {
                self->Done(RemoteError("Unable to load the catalog from " + r.Url(), &r));
                return;
            }
            // The body step has ended before the completion runs, so the main thread can take its
            // result without a lock.
            UpdateResult u = std::move(*made);
            if (!u.ran) u.error = "the catalog from " + r.Url() + " was not checked";
            if (!u.remoteError.empty()) {
                self->Done(RemoteError(u.remoteError, nullptr));
                return;
            }
            if (!u.fresh) {
                self->Done(MakeError(u.error));
                return;
            }
            const std::shared_ptr<const ResourceLocator>& fresh = u.fresh;
            for (auto& l : sys->locators) {
                // The slot is overwritten in place, which keeps the order of the catalogs and
                // therefore which one LocateFirst asks first.
                if (l->LocatorId() != fresh->LocatorId()) continue;
                // The replaced locator is freed on a worker too (100 k locations take a while);
                // locations still held elsewhere stay valid either way.
                engine::WorkerPool::Shared().Queue([old = std::exchange(l, fresh)]() mutable { old.reset(); });
            }
            // Otherwise a later call without ids would fetch this catalog again.
            sys->needUpdate.erase(std::remove(sys->needUpdate.begin(), sys->needUpdate.end(), fresh->LocatorId()), sys->needUpdate.end());
            self->value.push_back(fresh);
            self->Done(nullptr);
        });
    }

    // Called once for each target, with null for success. An error is remembered rather than acted
    // on, so the rest can finish; the last one recorded is reported.
    void Done(ErrorPtr error) {
        if (error) m_error = std::move(error);
        if (--m_remaining == 0) Finish();
    }

    void Finish() {
        // Reporting a failure does not undo anything: catalogs that were replaced before it stay
        // in use.
        if (m_error) {
            LogError(m_error->ToString());
            Resolve(OperationStatus::Failed, m_error);
        } else {
            Resolve(OperationStatus::Succeeded);
        }
    }

    std::uint64_t m_generation;
    std::size_t m_remaining = 0;
    ErrorPtr m_error;
};

}  // namespace

// ---------------------------------------------------------------- the facade

namespace {

// What the start-up read made of the catalogs on the device: the locator to use, or why none.
struct StartCatalog {
    bool ok = false;
    std::string error;
    LocatorPtr locator;
    bool fromCache = false;
    std::string dropped;                // why the cached catalog was not used ("" when it was)
    std::vector<std::string> warnings;  // logged on the main thread, in order
};

// Reads, checks and parses the cached catalog (or the packaged one) and builds its locator: the
// file-system and parsing part of InitializeAsync, on a worker (a catalog of 100 k assets takes a
// quarter of a second).
StartCatalog ReadStartCatalog(const fs::path& packagedCatalog, const fs::path& packagedFolder, const fs::path& catalogCache) {
    // Tries three things in order: undo an update that was not confirmed, use the cached catalog
    // if it is whole, and fall back to the packaged one. Only a packaged catalog that is needed
    // and unusable makes the result fail.
    StartCatalog out;
    const std::string stem = packagedCatalog.stem().string();
    Catalog catalog;
    std::string json, hash, error;
    const CatalogFiles files(catalogCache, stem);
    const fs::path& cachedJson = files.json;
    const fs::path& cachedHash = files.hash;
    auto drop = [&out](std::string why) {
        out.dropped = std::move(why);
        out.warnings.push_back(out.dropped);
    };
    // Has to come before the reads below, because it can change which catalog the cached files
    // hold.
    if (RollBackUnconfirmedUpdate(files, &error)) {
        // Recorded as dropped even if the restored older catalog then loads well, so
        // DroppedCachedCatalog can tell that an update was abandoned.
        drop("the update of " + stem + " never got its content" + (error.empty() ? "" : " (" + error + ")") +
             ", going back to the catalog in use before it");
        // Cleared because the damage message below takes an empty `error` to mean a hash mismatch.
        error.clear();
    }
    const auto jr = engine::ReadWholeFile(cachedJson, json);
    const auto hr = engine::ReadWholeFile(cachedHash, hash);
    if (jr == engine::ReadFileResult::Ok && hr == engine::ReadFileResult::Ok) {
        hash = Lower(Trim(hash));
        // On a mismatch the parse is skipped and `error` stays empty, which is how the message
        // tells the two cases apart.
        if (Md5Hex(json) != hash || !ParseCatalog(json, catalog, &error)) {
            drop("cached catalog " + stem + " is damaged (" + (error.empty() ? "its hash does not match" : error) + "), using the packaged one");
        } else if (!CheckPackagedBundles(catalog, packagedFolder, &error)) {
            drop("cached catalog " + stem + " cannot be served (" + error + "), using the packaged one");
        } else {
            out.fromCache = true;
        }
    } else if (jr != engine::ReadFileResult::Missing || hr != engine::ReadFileResult::Missing) {
        // Both files missing is the ordinary state before any update and gives no warning. One
        // without the other, or one that cannot be read, does.
        drop("cached catalog " + stem + " is incomplete, using the packaged one");
    }
    if (!out.fromCache) {
        std::error_code ec;
        // Removes the rejected files so that the next start does not stumble over them again. A
        // failed removal is ignored through `ec`, since this start uses the packaged catalog
        // either way.
        if (jr != engine::ReadFileResult::Missing) fs::remove(cachedJson, ec);
        if (hr != engine::ReadFileResult::Missing) fs::remove(cachedHash, ec);
        json.clear();
        // A parse that failed halfway may have left parts behind, so the packaged catalog starts
        // from an empty one.
        catalog = Catalog{};
        error.clear();
        if (engine::ReadWholeFile(packagedCatalog, json, &error) != engine::ReadFileResult::Ok) {
            out.error = "Unable to load the packaged catalog " + packagedCatalog.string() + (error.empty() ? "" : ": " + error);
            return out;
        }
        if (!ParseCatalog(json, catalog, &error)) {
            out.error = "the packaged catalog " + packagedCatalog.string() + " is invalid: " + error;
            return out;
        }
        // Computed from the text itself, because update checks compare this value with the remote
        // hash. The packaged hash file merely leads to a warning when it disagrees.
        hash = Md5Hex(json);
        std::string packagedHash;
        fs::path packagedHashPath = packagedCatalog;
        packagedHashPath.replace_extension(".hash");
        if (engine::ReadWholeFile(packagedHashPath, packagedHash) == engine::ReadFileResult::Ok && Lower(Trim(packagedHash)) != hash)
            out.warnings.push_back("the packaged catalog's hash file does not match it; using the catalog's own MD5");
    }
    // A developer who rebuilt the packaged content would otherwise wonder why it does not show.
    if (out.fromCache && hash != PackagedCatalogHash(packagedCatalog))
        out.warnings.push_back("a hot update's cached catalog " + stem + " overrides the packaged content (" + cachedJson.string() + ")");
    // The file stem becomes the locator's id. Updates and confirmations build their cache file
    // names from that id, so it must be the same stem that was used for `files` above.
    out.locator = std::make_shared<const ResourceLocator>(std::move(catalog), packagedFolder, hash, stem);
    out.ok = true;
    return out;
}

}  // namespace

// The settings and folders take effect at once, before the outcome is known; the catalog follows
// when the worker is done. Calling it again reuses the existing System with its operations and
// listeners.
Handle<LocatorPtr> Addressables::InitializeAsync(const Settings& settings) {
    System& s = Sys();
    s.settings = settings;
    auto op = std::make_shared<ValueOperation<LocatorPtr>>("InitializeAsync");
    if (settings.packagedCatalog.empty()) {
        auto error = MakeError("InitializeAsync: no packaged catalog given");
        LogError(error->message);
        op->Resolve(OperationStatus::Failed, error);
        return Handle<LocatorPtr>(op);
    }
    // Made absolute now, so that later bundle paths do not depend on the current directory.
    s.packagedFolder = fs::absolute(settings.packagedCatalog).parent_path();
    s.catalogCache = settings.catalogCacheFolder.empty() ? engine::Paths::PersistentDataPath() / "content_catalogs"
                                                         : fs::absolute(settings.catalogCacheFolder);
    BundleCache::SetPath(settings.bundleCacheFolder);
    // The reading, checking, parsing and locator build run on a worker; the main thread only
    // swaps the locator in when it is ready.
    const std::uint64_t generation = s.generation;
    // The continuation compares its number with the newest one: with calls 1 and 2 under way, call
    // 1 finds 2 and leaves the locators alone, whether it ends first or last.
    const std::uint64_t call = ++s.initCalls;
    OnWorker<StartCatalog>(
        s.gate, [catalog = settings.packagedCatalog, folder = s.packagedFolder, cache = s.catalogCache] { return ReadStartCatalog(catalog, folder, cache); },
        [op, generation, call, stem = settings.packagedCatalog.stem().string()](StartCatalog result) {
            System* sys = SysOf(generation);
            if (!sys) return;
            if (call != sys->initCalls) {
                // A later call is under way (its worker may end first): its catalog is the one in
                // use, as when each call took effect at once; this one completes with its own.
                if (result.ok) op->value = result.locator;
                op->Resolve(result.ok ? OperationStatus::Succeeded : OperationStatus::Failed, result.ok ? nullptr : MakeError(result.error));
                return;
            }
            for (const auto& warning : result.warnings) LogWarning(warning);
            sys->droppedCatalog = result.dropped;
            if (!result.ok) {
                // A failed call leaves `locators` and `initialized` as they were, so a package
                // that was working before keeps its earlier catalog.
                auto error = MakeError(result.error.empty() ? "InitializeAsync failed" : result.error);
                LogError(error->message);
                op->Resolve(OperationStatus::Failed, error);
                return;
            }
            // The new catalog replaces the whole list, updated ones included. The remembered
            // hashes and pending ids belonged to the old list, so they are cleared with it.
            sys->locators = {result.locator};
            sys->remoteHashes.clear();
            sys->needUpdate.clear();
            sys->initialized = true;
            engine::Log::Info("[Addressable]initialised with the " + std::string(result.fromCache ? "cached" : "packaged") + " catalog " + stem);
            // Resolved last, so a callback can start loading at once.
            op->value = result.locator;
            op->Resolve(OperationStatus::Succeeded);
        });
    return Handle<LocatorPtr>(op);
}

std::string Addressables::DroppedCachedCatalog() { return g_system ? g_system->droppedCatalog : std::string(); }

// Call this once the content of an update has been downloaded. An update that stays unconfirmed is
// rolled back by ReadStartCatalog at the next start.
void Addressables::ConfirmCatalogUpdates() {
    System& s = Sys();
    if (!s.initialized) return;
    // A confirmed catalog must never name a bundle a power loss could still take: bundles stored
    // outside a download batch (loads that fetched them) are synced here first.
    std::string error;
    if (!BundleCache::SyncStored(&error)) {
        LogError("the catalog update stays unconfirmed: stored bundles could not be synced: " + error);
        return;
    }
    for (const auto& locator : s.locators) ConfirmCatalogUpdate(CatalogFiles(s.catalogCache, locator->LocatorId()));
}

bool Addressables::IsInitialized() { return g_system && g_system->initialized; }

// The reference points into the System, so it must not be kept across a reset.
const Settings& Addressables::settings() { return Sys().settings; }

// May be set before InitializeAsync, which leaves it alone; a reset drops it with the System.
void Addressables::SetWebRequestOverride(WebRequestOverride hook) { Sys().hook = std::move(hook); }

std::vector<LocatorPtr> Addressables::ResourceLocators() { return Sys().locators; }

Handle<std::vector<std::string>> Addressables::CheckForCatalogUpdates() {
    System& s = Sys();
    if (!s.initialized) return Handle<std::vector<std::string>>(Failed<std::vector<std::string>>("CheckForCatalogUpdates", NotInitialized("CheckForCatalogUpdates")));
    auto op = std::make_shared<CheckOp>(s);
    op->Start(s);
    return Handle<std::vector<std::string>>(op);
}

Handle<std::vector<LocatorPtr>> Addressables::UpdateCatalogs(const std::vector<std::string>& catalogIds) {
    System& s = Sys();
    if (!s.initialized) return Handle<std::vector<LocatorPtr>>(Failed<std::vector<LocatorPtr>>("UpdateCatalogs", NotInitialized("UpdateCatalogs")));
    auto op = std::make_shared<UpdateOp>(s);
    op->Start(s, catalogIds);
    return Handle<std::vector<LocatorPtr>>(op);
}

namespace {
// The bundles a size query looks at (each once), or false with the error logged and set.
bool SizeQueryBundles(System& s, const std::vector<std::string>& keys, std::vector<LocationPtr>& bundles, std::string* error) {
    const std::string name = "GetDownloadSize " + JoinKeys(keys);
    auto fail = [&](ErrorPtr e) {
        // Logged here, so GetDownloadSizeAsync can fail its operation with the same text without
        // logging it a second time.
        LogError(e->message);
        if (error) *error = e->message;
        return false;
    };
    if (!s.initialized) return fail(NotInitialized(name));
    LocationList locations;
    std::vector<std::string> unknown;
    if (!CollectLocations(s, keys, locations, &unknown)) return fail(MakeError("InvalidKeyException: no location for keys " + JoinKeys(keys)));
    if (!unknown.empty()) LogWarning("GetDownloadSize: unknown keys " + JoinKeys(unknown));
    std::unordered_set<std::string> seen;
    auto add = [&](const LocationPtr& loc) {
        if (!loc->IsBundle() || !loc->bundle) return;
        // Two assets in one bundle count its size once. Packaged bundles may stay in the list,
        // since ComputeBundleDownloadSize has the last word on each.
        if (seen.insert(BundleKey(*loc->bundle)).second) bundles.push_back(loc);
    };
    for (const auto& loc : locations) {
        add(loc);
        for (const auto& d : loc->dependencies) add(d);
    }
    return true;
}

// Touches no System state, which lets the synchronous query run it on the main thread and the
// asynchronous one on a worker.
std::int64_t BytesToDownload(const std::vector<LocationPtr>& bundles) {
    std::int64_t bytes = 0;
    for (const auto& b : bundles) bytes += ComputeBundleDownloadSize(*b);
    return bytes;
}

struct SizeResult {
    bool ok = false;
    std::string error;
    std::int64_t bytes = 0;
};
}  // namespace

// Looks the bundles up in the cache on the calling thread, so it blocks for as long as that takes.
// On failure `bytes` is 0, which on its own cannot be told from "nothing to download".
bool Addressables::GetDownloadSizeNow(const std::vector<std::string>& keys, std::int64_t& bytes, std::string* error) {
    bytes = 0;
    std::vector<LocationPtr> bundles;
    if (!SizeQueryBundles(Sys(), keys, bundles, error)) return false;
    bytes = BytesToDownload(bundles);
    return true;
}

Handle<std::int64_t> Addressables::GetDownloadSizeAsync(const std::vector<std::string>& keys) {
    auto op = std::make_shared<ValueOperation<std::int64_t>>("GetDownloadSize " + JoinKeys(keys));
    System& s = Sys();
    std::vector<LocationPtr> bundles;
    std::string error;
    if (!SizeQueryBundles(s, keys, bundles, &error)) {
        op->Resolve(OperationStatus::Failed, MakeError(error));
        return Handle<std::int64_t>(op);
    }
    // Looking for every remote bundle in the cache is a file-system call each: on a worker.
    OnWorker<SizeResult>(
        s.gate,
        [bundles = std::move(bundles)] {
            SizeResult r;
            r.bytes = BytesToDownload(bundles);
            r.ok = true;
            return r;
        },
        [op](SizeResult r) {
            // The operation is captured strongly, so it lives until the answer arrives even if the
            // caller has dropped its handle.
            if (r.ok) {
                op->value = r.bytes;
                op->Resolve(OperationStatus::Succeeded);
            } else {
                op->Resolve(OperationStatus::Failed, MakeError(r.error));
            }
        });
    return Handle<std::int64_t>(op);
}

Handle<bool> Addressables::DownloadDependenciesAsync(const std::vector<std::string>& keys, bool autoReleaseHandle) {
    System& s = Sys();
    const std::string name = "DownloadDependencies " + JoinKeys(keys);
    if (!s.initialized) return Handle<bool>(Failed<bool>(name, NotInitialized(name)));
    LocationList locations;
    std::vector<std::string> unknown;
    if (!CollectLocations(s, keys, locations, &unknown)) {
        auto op = Failed<bool>(name, MakeError("InvalidKeyException: no location for keys " + JoinKeys(keys)));
        if (autoReleaseHandle) op->SetAutoRelease();
        return Handle<bool>(op);
    }
    if (!unknown.empty()) LogWarning("DownloadDependencies: unknown keys " + JoinKeys(unknown));
    auto op = std::make_shared<DownloadOp>(name);
    // Set before Start, because Start resolves at once when no bundle is missing.
    if (autoReleaseHandle) op->SetAutoRelease();
    op->Start(s, locations);
    return Handle<bool>(op);
}

Handle<bool> Addressables::DownloadDependenciesAsync(const LocationList& locations, bool autoReleaseHandle) {
    System& s = Sys();
    const std::string name = "DownloadDependencies (" + std::to_string(locations.size()) + " locations)";
    if (!s.initialized) return Handle<bool>(Failed<bool>(name, NotInitialized(name)));
    auto op = std::make_shared<DownloadOp>(name);
    if (autoReleaseHandle) op->SetAutoRelease();
    // Null entries are filtered out because DownloadOp::Start dereferences each location.
    LocationList valid;
    for (const auto& l : locations)
        if (l) valid.push_back(l);
    op->Start(s, valid);
    return Handle<bool>(op);
}

// Needs no worker and is resolved on return. Unknown keys add nothing, so the result may be an
// empty list with status Succeeded; a location reached through two keys appears twice.
Handle<LocationList> Addressables::LoadResourceLocationsAsync(const std::vector<std::string>& keys, std::string_view type) {
    System& s = Sys();
    const std::string name = "LoadResourceLocations " + JoinKeys(keys);
    if (!s.initialized) return Handle<LocationList>(Failed<LocationList>(name, NotInitialized(name)));
    auto op = std::make_shared<ValueOperation<LocationList>>(name);
    for (const auto& key : keys)
        for (const auto& locator : s.locators) locator->Locate(key, type, op->value);
    op->Resolve(OperationStatus::Succeeded);
    return Handle<LocationList>(op);
}

std::shared_ptr<detail::ValueOperation<std::shared_ptr<Asset>>> Addressables::LoadAssetCore(const std::string& key, LocationPtr location,
                                                                                             std::string_view type) {
    return LoadAsset(Sys(), key, std::move(location), type);
}

Handle<engine::Ref<engine::SceneObject>> Addressables::InstantiateAsync(const std::string& key, const InstantiationParameters& parameters) {
    System& s = Sys();
    // Whether the package is initialised is checked by LoadAsset inside Start, so an early call
    // yields a failed handle.
    auto op = std::make_shared<InstanceOp>(s, key, parameters);
    op->Start(s, key);
    return Handle<engine::Ref<engine::SceneObject>>(op);
}

// Returns false for null, for an object the package did not create and for one already being
// released, so the caller can then destroy it in its own way.
bool Addressables::ReleaseInstance(engine::SceneObject* instance) {
    if (!instance || !g_system) return false;
    auto it = g_system->instances.find(instance->InstanceId());
    if (it == g_system->instances.end()) return false;
    // A copy, not a reference into the map: OnDestroy erases the map entry, and the operation has
    // to outlive that.
    auto op = it->second;
    if (!op->Valid()) return false;
    op->ReleaseRef();
    return true;
}

Handle<SceneInstance> Addressables::LoadSceneAsync(const std::string& key, engine::LoadSceneMode mode, bool activateOnLoad, int /*priority*/) {
    System& s = Sys();
    auto op = std::make_shared<SceneOp>(s, key, mode, activateOnLoad);
    op->Start(s, key);
    return Handle<SceneInstance>(op);
}

Handle<SceneInstance> Addressables::UnloadSceneAsync(const SceneInstance& scene) {
    System& s = Sys();
    const std::string name = "UnloadScene " + scene.name;
    std::shared_ptr<SceneOp> found;
    for (auto it = s.scenes.begin(); it != s.scenes.end();) {
        auto op = it->lock();
        // Scenes are listed weakly, so entries whose operation is gone or released are swept out
        // here. The loop runs to the end even after a match to finish that.
        if (!op || !op->Valid()) {
            it = s.scenes.erase(it);
            continue;
        }
        // A handle of 0 belongs to an empty SceneInstance and must not match another one.
        if (op->value.handle == scene.handle && scene.handle != 0) found = op;
        ++it;
    }
    if (!found) return Handle<SceneInstance>(Failed<SceneInstance>(name, MakeError(name + ": the package did not load that scene")));
    auto op = std::make_shared<ValueOperation<SceneInstance>>(name);
    op->value = scene;
    // If the engine has closed the scene in the meantime there is nothing to unload, and the call
    // just gives the reference back and succeeds.
    const bool loaded = found->value.IsValid() && engine::SceneManager::GetSceneByName(scene.name) == scene.scene;
    if (loaded && !engine::SceneManager::UnloadScene(scene.scene)) {
        op->Resolve(OperationStatus::Failed, MakeError(name + ": the engine refused to unload it (the last scene)"));
        LogError(op->Error()->message);
        return Handle<SceneInstance>(op);
    }
    // Released after the unload, so a refusal leaves the operation and its assets intact. With the
    // scene gone, SceneOp::OnDestroy finds it missing and does not unload it twice.
    found->ReleaseRef();
    op->Resolve(OperationStatus::Succeeded);
    return Handle<SceneInstance>(op);
}

// Gives back one reference. An asset that was loaded twice through the same operation needs two
// calls before it goes.
bool Addressables::Release(const Asset* asset) {
    if (!asset || !g_system) return false;
    auto it = g_system->assetsByPtr.find(asset);
    if (it == g_system->assetsByPtr.end()) return false;
    auto op = it->second.lock();
    if (!op || !op->Valid()) return false;
    op->ReleaseRef();
    return true;
}

int Addressables::AddProviderListener(ProviderListener listener) {
    System& s = Sys();
    // Tokens start at 1 and are not reused within one System, so removing a listener twice cannot
    // hit another one.
    const int token = s.nextToken++;
    s.listeners.emplace_back(token, std::move(listener));
    return token;
}

void Addressables::RemoveProviderListener(int token) {
    System& s = Sys();
    s.listeners.erase(std::remove_if(s.listeners.begin(), s.listeners.end(), [token](const auto& p) { return p.first == token; }), s.listeners.end());
}

fs::path Addressables::CatalogCacheFolder() {
    if (g_system && !g_system->catalogCache.empty()) return g_system->catalogCache;
    return engine::Paths::PersistentDataPath() / "content_catalogs";
}

std::vector<std::string> Addressables::LoadedBundleNames() { return g_system ? g_system->loadedBundles : std::vector<std::string>{}; }

int Addressables::ActiveOperationCount() { return detail::Operation::LiveCount(); }

void Addressables::ResetForTests() {
    if (g_system) {
        // Held locally because the System that owns the gate is taken apart below, while late
        // continuations still look at it.
        auto gate = g_system->gate;
        gate->alive.store(false);
        {
            std::unique_lock lock(gate->mutex);
            // Waits for steps already running, for at most 60 seconds; after that the reset goes
            // ahead without them. No new body step begins, since `alive` was cleared first.
            gate->idle.wait_for(lock, std::chrono::seconds(60), [&] { return gate->inflight == 0; });
        }
        for (auto& [key, d] : g_system->downloads)
            if (d->request) {
                // The completion is taken off before the abort, so aborting cannot start a retry
                // in the System that is being torn down.
                d->request->SetCompletion(nullptr);
                d->request->Abort();
            }
        auto doomed = std::move(g_system);  // operations released below see no system
        // SysOf now returns null, so an InstanceOp torn down here does not edit the map while it
        // is being cleared.
        doomed->instances.clear();
    }
    detail::ResetPumpForTests();
    BundleCache::ResetPathForTests();
}

}  // namespace content
