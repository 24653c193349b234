// CSBIManager: the BI event logger. A component of the boot scene that survives scene loads
// (SingletonInSceneDontDestroy).
//
// Every event becomes one flat JSON record (bi_record.h) enriched with device, user and time
// facts, and is queued. The queue lives on disk until the collector acknowledges it:
//
// - Durable. Every queued entry is in the cache file (bi_cache.h) - written atomically, at most
//   once per frame (in the next frame's Update for events queued after it), at once before any
//   post that gives an entry its identifier, and at once on pause, quit and destroy. An entry
//   leaves the file only when the collector answered its identifier with a 2xx. The file is
//   rewritten whole, so with a large backlog a save is slow (about 20 ms for 10000 records): a
//   save slower than 2 ms defers the next frame save so that saving takes at most 5% of the time
//   (saves before posts and on pause, quit and destroy are never deferred).
// - Identified. An entry gets its message identifier (NetLibManager::GenerateMessageId) the first
//   time it is posted and keeps it for good: every re-post carries the same "Message-Id", so the
//   collector can drop duplicates. The first post of an identifier says ";app(0)" in the
//   "Game-Client" header, a re-post ";app(1)".
// - Paced. While the device is connected, one entry is posted every 31st frame (frames without a
//   connection are not counted), one normal post at a time. After a failure the next attempt
//   waits (1 s, 2 s, 4 s, ... up to 5 min; a success resets it). A post whose completion never
//   comes (a network manager that stopped, a lost callback) is given up after 20 s by a watchdog,
//   which counts it as a failure; a late answer is still honoured.
// - Forced. On pause, quit and destroy, every entry never posted is combined (in queue order, at
//   most 500 records / 512 KiB per combined entry) and saved before it is posted; entries already
//   posted keep their identifiers and wait for the normal pace, so overlapping forced posts never
//   share or overwrite records.
// - Bounded. At most 10000 records / 8 MiB are kept; the oldest entries not in flight are dropped
//   first. Drops are logged, counted, and reported to the collector as the event
//   ("bi_cache", "drop", "", count) once it acknowledges a post again. A record over 64 KiB is
//   refused (logged and counted as dropped).
// - Restored. At start-up (first use, or RecoverCacheLogs) every record of the file gets the
//   member "recover":"1"; entries never posted are combined as on a forced post. A saved entry an
//   older client left under the preference key "SavedCacheLogs" is taken over (unless its
//   identifier is in "SavedCacheLogMessageIds") and both keys are emptied. Damaged saved text is
//   dropped with a log line.
//
// The record counter "bi_id" is the preference key "BIMsgId" + 1, stored back for every record; the
// cache file holds it too, and the higher of the two is used, so it never goes back after a crash.
//
// Failures never leave the public operations: they are logged ("[CSBILog]...") and the entry
// waits for the next attempt. Main thread only; completions arrive inside the network pump.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/bi_cache.h"
#include "telemetry/bi_record.h"
#include "util/singleton.h"

namespace NetLib {
class NetLibManager;
}

class CSBIManager : public SingletonInSceneDontDestroy<CSBIManager> {
public:
    static constexpr const char* BIMsgIdKey = "BIMsgId";
    static constexpr const char* savedCacheLogsKey = "SavedCacheLogs";
    static constexpr const char* savedCacheLogMessageIdsKey = "SavedCacheLogMessageIds";
    static constexpr const char* CACHE_FILE_NAME = "bi_cache.json";
    static constexpr int SEND_FRAME_COUNT = 30;  // frameCount reaching this means: attempt now (every 31st frame)
    static constexpr std::uint32_t REQUEST_TIMEOUT_MS = 8000;

    struct Options {
        // Empty: the engine's persistent-data folder / CACHE_FILE_NAME.
        std::filesystem::path cacheFile;
        BICache::Limits limits;
        BICache::ChunkLimits chunk;
        std::size_t maxRecordBytes = 64u << 10;
        double backoffBaseSeconds = 1;
        double backoffMaxSeconds = 300;
        double watchdogSeconds = 20;
        // Frame saves slower than this defer the next frame save to keep saving within
        // maxSaveShare of the (real) time.
        double slowSaveSeconds = 0.002;
        double maxSaveShare = 0.05;
    };

    // What the normal sender is doing.
    enum class SendState {
        Idle,        // the next 31st connected frame posts the oldest entry not in flight
        Sending,     // a normal post is in flight ("isSending")
        BackingOff,  // the last post failed; no attempt before RetryAt()
    };
    static const char* ToString(SendState state);

    // One post as it would go out (for the test hook).
    struct Post {
        std::uint64_t messageId = 0;
        int appFlag = 0;  // 0 first post of the identifier, 1 a re-post
        bool forced = false;
        std::string url;
        std::string body;
        std::string gameClient;  // value of the "Game-Client" header
        std::size_t recordCount = 0;
    };
    // Completes a post: true when the collector acknowledged it (2xx). Safe to call after the
    // manager is gone (then nothing happens); only the first call counts.
    using PostDone = std::function<void(bool succeeded)>;

    CSBIManager() = default;
    ~CSBIManager() override;

    // Must be set before the first use (the cache is loaded then); later calls keep the file.
    void SetOptions(const Options& options);
    const Options& GetOptions() const { return m_options; }

    // Builds and queues one record. Logs "[CSBILog]添加一条待发送的BIInfo, ..." when
    // ProjectConfig::IS_LOG_ENABLED().
    void SendBIInfo(std::string_view strEvent, std::string_view strAction, std::string_view strScene,
                    std::string_view strMsg);
    // SendBIInfo, then a normal send attempt at once (subject to the one-in-flight rule and the
    // back-off).
    void SendBIInfoImmediately(std::string_view strEvent, std::string_view strAction, std::string_view strScene,
                               std::string_view strMsg);
    // RecoverCacheLogs().
    void Init();
    // Loads the cache file if not loaded yet and takes over a saved entry of an older client (see
    // above). Logs "[CSBILog]step.recover 没有需要恢复的CacheLog" when nothing was restored.
    void RecoverCacheLogs();
    // force false: a normal send attempt; true: the forced combined post.
    void TrySendBI(bool force);

    // Server clock minus the local real-time clock, in seconds; 0 = not set. Set by the scripts.
    int ServerTimeDelta() const { return m_serverTimeDelta; }
    void SetServerTimeDelta(int delta) { m_serverTimeDelta = delta; }
    // The current player; 0 or less = not set (the stored "UserIdForHost" is used then).
    int UserId() const { return m_userId; }
    void SetUserId(int userId) { m_userId = userId; }

    // --- state, for the debug tools and tests ---
    const std::deque<ReqData>& Entries();  // the queue, oldest first (loads the cache if needed)
    std::size_t QueuedRecordCount();
    SendState State() const;
    bool IsSending() const { return m_sending; }
    int FrameCount() const { return m_frameCount; }
    int ConsecutiveFailures() const { return m_failures; }
    double RetryAt() const { return m_retryAt; }
    std::size_t InFlightCount() const { return m_inFlight.size(); }
    std::uint64_t DroppedRecordCount() const { return m_cache.droppedTotal; }
    std::filesystem::path CacheFilePath() const;
    // Writes the cache now when anything changed; false when the write failed (logged).
    bool SaveNow();

    // Test-only: posts go to `hook` instead of the network (the hook completes them through the
    // PostDone it is given, whenever it likes). Null restores the network.
    using PostHook = std::function<void(const Post& post, PostDone done)>;
    void SetPostHookForTests(PostHook hook);
    // Test-only: the wall clock (seconds since 1970-01-01 UTC) used for "client_time" and "c_time".
    void SetWallClockForTests(std::function<double()> clock);

protected:
    void SingletonAwake() override;
    void SingletonOnDestroy() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    struct InFlight {
        std::uint64_t messageId;
        std::uint64_t serial;
        double startedAt;
        bool normal;
    };

    void EnsureLoaded();
    void MigrateSavedCacheLogs();
    void QueueRecord(std::string record);
    std::uint64_t NextBIMsgId();
    std::string CsTime();
    const BIRecordFacts& StaticFacts();
    double Now() const;
    double WallClock() const;
    bool IsInFlight(std::uint64_t messageId) const;
    void MarkDirty() { m_dirty = true; }
    // Starts one post of `entry` (which must have its identifier unless the network is missing).
    std::uint64_t NewMessageId(NetLib::NetLibManager* network);
    void StartPost(const ReqData& entry, int appFlag, bool normal);
    void OnPostDone(std::uint64_t serial, std::uint64_t messageId, bool succeeded, const std::string& detail);
    void NoteFailure();
    void Watchdog();
    void ReportDrops(std::size_t dropped);
    void ForcedSend(const char* why);

    // Script-facing state.
    int m_serverTimeDelta = 0;
    int m_userId = 0;

    Options m_options;
    BICache m_cache;  // the queue ("sendLogQueue") and its durable copy
    bool m_loaded = false;
    std::size_t m_restoredEntries = 0;
    bool m_dirty = false;
    bool m_saveFailing = false;
    double m_nextFrameSaveAt = 0;  // steady-clock seconds

    // Send state machine.
    bool m_sending = false;  // "isSending": a normal post in flight
    int m_frameCount = 0;
    int m_failures = 0;
    double m_retryAt = 0;
    bool m_networkMissingLogged = false;
    std::vector<InFlight> m_inFlight;
    std::uint64_t m_nextSerial = 1;
    std::uint64_t m_hookMessageId = 0;

    std::int64_t m_lastRecordCpuTime = 0;
    bool m_factsReady = false;
    BIRecordFacts m_facts;
    std::string m_record;  // scratch

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    PostHook m_postHook;
    std::function<double()> m_wallClock;
};
