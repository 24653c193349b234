/*
 * Queues telemetry records in a cache that is kept on disk and posts them in batches until the
 * collector accepts them. SendBIInfo builds a record and queues it; Update saves changes and
 * regularly starts a normal post, while pause, quit and destruction force one. An entry has
 * message id 0 until its first post, then keeps its id through retries so that the collector can
 * recognise a repeat. Each post is tracked in m_inFlight until OnPostDone or the watchdog removes
 * it; success removes the entry from the cache, and failure leaves it there and starts a growing
 * delay.
 */
#include "telemetry/cs_bi_manager.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>

#include "boot/project_config.h"
#include "net/net_lib_manager.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/time.h"
#include "sdk/platform_interface.h"
#include "storage/player_prefs.h"
#include "platform/engine/json_parse.h"

namespace {

using engine::Log;

constexpr const char* kTag = "[CSBILog]";
// Damage reports and restored entries are listed one per line up to this many, then summed up.
constexpr std::size_t kMaxListedLines = 20;

std::string Id(std::uint64_t id) { return std::to_string(id); }

// Accepts only a text that is a decimal number from end to end: "12" gives 12, while "", "12a",
// "-1" and a number too large for 64 bits give nothing.
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

const char* CSBIManager::ToString(SendState state) {
    switch (state) {
        case SendState::Idle: return "Idle";
        case SendState::Sending: return "Sending";
        case SendState::BackingOff: return "BackingOff";
    }
    return "?";
}

// ---- set-up ------------------------------------------------------------------------------------

void CSBIManager::SetOptions(const Options& options) {
    const std::filesystem::path file = m_options.cacheFile;
    m_options = options;
    if (m_loaded) m_options.cacheFile = file;  // the loaded file stays the one written
    m_cache.SetLimits(m_options.limits);
}

std::filesystem::path CSBIManager::CacheFilePath() const {
    if (!m_options.cacheFile.empty()) return m_options.cacheFile;
    return engine::Paths::PersistentDataPath() / CACHE_FILE_NAME;
}

void CSBIManager::SetPostHookForTests(PostHook hook) { m_postHook = std::move(hook); }

void CSBIManager::SetWallClockForTests(std::function<double()> clock) { m_wallClock = std::move(clock); }

// Callbacks of posts still under way hold a share of this flag and test it before they touch the
// manager.
CSBIManager::~CSBIManager() { *m_alive = false; }

void CSBIManager::SingletonAwake() {}

void CSBIManager::EnsureLoaded() {
    if (m_loaded) return;
    // Set before the work, so the load is tried once per manager: a call made after an exception
    // further down does not load the file a second time over the entries already in memory.
    m_loaded = true;
    // From here on the file is the one loaded now, whatever the folders do later.
    m_options.cacheFile = CacheFilePath();
    m_cache.SetLimits(m_options.limits);
    std::vector<std::string> problems;
    const bool unreadable = m_cache.Load(m_options.cacheFile, problems) == engine::ReadFileResult::Failed;
    if (unreadable || m_cache.lastLoadRefused()) {
        // Entries not read, or a file of which nothing could be used, must not be replaced by the
        // next save: the file is moved aside first, for whoever can still recover it.
        const std::string what = std::string(kTag) + "step.recover " + (unreadable ? "unreadable" : "refused") +
                                 " BI cache " + m_options.cacheFile.string();
        std::string error;
        const std::filesystem::path aside = engine::KeepFileAside(m_options.cacheFile, &error);
        if (!aside.empty()) Log::Error(what + " kept aside as " + aside.string());
        else Log::Error(what + " could not be kept aside: " + error);
    }
    for (std::size_t i = 0; i < problems.size() && i < kMaxListedLines; ++i)
        Log::Error(std::string(kTag) + "step.recover damaged saved BI cache " + m_options.cacheFile.string() +
                   ", dropped: " + problems[i]);
    if (problems.size() > kMaxListedLines)
        Log::Error(std::string(kTag) + "step.recover damaged saved BI cache: " +
                   std::to_string(problems.size() - kMaxListedLines) + " more problems dropped");
    if (!problems.empty()) MarkDirty();  // rewrite it without the damage
    if (m_cache.Empty()) return;

    // Everything in the file comes from an earlier run.
    m_cache.MarkAllRecovered();
    // No in-flight test is needed while loading, because posts are started only after EnsureLoaded
    // has run.
    m_cache.CombineNeverPosted(m_options.chunk);
    ReportDrops(m_cache.EnforceLimits());
    // Counted after combining and trimming, so it is the number of entries really kept.
    // RecoverCacheLogs uses it to decide whether to log that nothing was restored, then sets it
    // back to 0.
    m_restoredEntries = m_cache.EntryCount();
    std::size_t listed = 0;
    for (const ReqData& e : m_cache.Entries()) {
        if (listed++ == kMaxListedLines) break;
        Log::Info(std::string(kTag) + "step.recover 恢复一条待发送的CacheLog, messageId = " + Id(e.messageId));
    }
    if (m_cache.EntryCount() > kMaxListedLines)
        Log::Info(std::string(kTag) + "step.recover " + std::to_string(m_cache.EntryCount() - kMaxListedLines) +
                  " more saved entries restored");
    MarkDirty();
}

void CSBIManager::Init() { RecoverCacheLogs(); }

void CSBIManager::RecoverCacheLogs() {
    try {
        EnsureLoaded();
        // True means only that the old key held text. It stays true when that entry turns out to
        // be damaged or already acknowledged, since the migration then logs its own line.
        const bool migrated = [this] {
            const std::string saved = Vantio::PlayerPrefsT::GetString(savedCacheLogsKey, "");
            if (saved.empty()) return false;
            MigrateSavedCacheLogs();
            return true;
        }();
        if (m_restoredEntries == 0 && !migrated)
            Log::Info(std::string(kTag) + "step.recover 没有需要恢复的CacheLog");
        m_restoredEntries = 0;
        SaveNow();
    } catch (const std::exception& e) {
        Log::Error(std::string(kTag) + "RecoverCacheLogs failed: " + e.what());
    }
}

// An older client kept one forced entry in the preference store; it joins the cache (unless the
// collector had acknowledged it) and the keys are emptied once the cache holds it on disk.
void CSBIManager::MigrateSavedCacheLogs() {
    const std::string saved = Vantio::PlayerPrefsT::GetString(savedCacheLogsKey, "");
    std::set<std::uint64_t> acknowledged;
    const std::string ids = Vantio::PlayerPrefsT::GetString(savedCacheLogMessageIdsKey, "");
    if (!ids.empty()) {
        rapidjson::Document doc;
        if (!engine::ParseJson(doc, ids) || !doc.IsObject()) {
            Log::Error(std::string(kTag) + "step.recover damaged " + savedCacheLogMessageIdsKey + " dropped");
        } else {
            for (const auto& m : doc.GetObject()) {
                // The names of the object are message ids and a value of true means acknowledged:
                // {"7":true,"8":false} adds only 7.
                const auto id = ParseDecimal(std::string_view(m.name.GetString(), m.name.GetStringLength()));
                if (id && m.value.IsTrue()) acknowledged.insert(*id);
            }
        }
    }
    std::string error;
    std::optional<ReqData> entry = ReqData::FromText(saved, &error);
    if (!entry) {
        Log::Error(std::string(kTag) + "step.recover damaged " + savedCacheLogsKey + " dropped: " + error);
    } else {
        std::vector<std::string> records;
        for (const std::string& r : entry->messageList) {
            // Records are checked one by one, so a damaged one costs only itself and the rest of
            // the entry is still restored.
            if (IsBIRecordText(r))
                records.push_back(MarkBIRecordRecovered(r));
            else
                Log::Error(std::string(kTag) + "step.recover a damaged record of " + savedCacheLogsKey + " dropped");
        }
        entry->messageList = std::move(records);
        // Besides acknowledged entries, the branches below skip one left without records and one
        // whose id is already queued. The latter happens when an earlier run saved the cache but
        // stopped before it emptied the keys; adding it again would queue the same records twice.
        if (acknowledged.count(entry->messageId)) {
            Log::Info(std::string(kTag) + "step.recover 本条已发送成功，无需恢复， messageId = " + Id(entry->messageId));
        } else if (!entry->messageList.empty() && !(entry->messageId && m_cache.Find(entry->messageId))) {
            // Copied first, because the entry is moved into the cache on the next line and the log
            // line still needs its id.
            const std::uint64_t id = entry->messageId;
            ReportDrops(m_cache.PushFront(std::move(*entry), [this](const ReqData& e) { return IsInFlight(e.messageId); }));
            MarkDirty();
            Log::Info(std::string(kTag) + "step.recover 恢复一条待发送的CacheLog, messageId = " + Id(id));
        }
    }
    if (!SaveNow()) return;  // keep the keys until the cache holds the entry
    Vantio::PlayerPrefsT::SetString(savedCacheLogsKey, "");
    Vantio::PlayerPrefsT::SetString(savedCacheLogMessageIdsKey, "");
    Vantio::PlayerPrefsT::Save();
}

// ---- records -----------------------------------------------------------------------------------

double CSBIManager::Now() const { return engine::Time::realtimeSinceStartup(); }

double CSBIManager::WallClock() const {
    if (m_wallClock) return m_wallClock();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Reads the facts that stay the same for the whole run once and keeps them in m_facts. SendBIInfo
// then fills in the changing ones (time, user, version, network) in the same object before each
// record.
const BIRecordFacts& CSBIManager::StaticFacts() {
    if (!m_factsReady) {
        Vantio::PlatformInterface& platform = Vantio::PlatformInterface::Instance();
        m_facts.token = ProjectConfig::GAME_TOKEN;
        m_facts.channelId = platform.GetChannel();
        m_facts.env.assign(1, ProjectConfig::IS_TEST_MODE ? '0' : '1');  // one char: g++ 12 gives a false -Wrestrict on the literal form
        m_facts.osName = platform.GetOSName();
        m_facts.osVersion = platform.GetOSVersion();
        m_facts.osModel = platform.GetDeviceModel();
        m_factsReady = true;
    }
    return m_facts;
}

std::uint64_t CSBIManager::NextBIMsgId() {
    // The preference store holds an int, so the counter is kept there as its 32-bit pattern. A
    // stored negative value reads back as a number of 2147483648 or more instead of restarting the
    // count.
    const auto stored = static_cast<std::uint32_t>(Vantio::PlayerPrefsT::GetInt(BIMsgIdKey, 0));
    // The counter lives in two places and the one further ahead wins, so losing or resetting one
    // of them does not repeat numbers: stored 41 and cache 57 give 58.
    const std::uint64_t next = std::max<std::uint64_t>(stored, m_cache.biMsgId) + 1;
    Vantio::PlayerPrefsT::SetInt(BIMsgIdKey, static_cast<int>(static_cast<std::uint32_t>(next)));
    m_cache.biMsgId = next;
    return next;
}

std::string CSBIManager::CsTime() {
    if (m_serverTimeDelta == 0) return "0";
    const double realtime = Now();
    const auto seconds = std::isfinite(realtime) && realtime > 0 ? static_cast<std::int64_t>(realtime) : 0;
    // The larger value is kept, so the time does not run backwards while the server difference
    // stays the same. With a difference of 1000, a clock of 12.9 gives "1012", and a later reading
    // of 11 still gives "1012".
    m_lastRecordCpuTime = std::max(m_lastRecordCpuTime, seconds);
    return std::to_string(m_lastRecordCpuTime + m_serverTimeDelta);
}

void CSBIManager::SendBIInfo(std::string_view strEvent, std::string_view strAction, std::string_view strScene,
                             std::string_view strMsg) {
    try {
        EnsureLoaded();
        if (ProjectConfig::IS_LOG_ENABLED()) {
            std::string line(kTag);
            line.append("添加一条待发送的BIInfo, event = ").append(strEvent).append(", scene = ").append(strScene);
            line.append(", action = ").append(strAction).append(", msg = ").append(strMsg);
            Log::Info(line);
        }
        // The number is taken before the size check, so a record dropped as too large leaves a gap
        // in the bi_id sequence.
        const std::uint64_t biId = NextBIMsgId();
        StaticFacts();
        m_facts.clientTime = RoundedUnixSeconds(WallClock());
        // Until a positive user id has been set, the one in the preference store is used, and 0
        // when there is none.
        m_facts.userId = m_userId > 0 ? m_userId : Vantio::PlayerPrefsT::GetInt(ProjectConfig::UserIdKey, 0);
        m_facts.csTime = CsTime();
        m_facts.appVersion = ProjectConfig::CLIENT_CODE_VERSION();
        m_facts.network = static_cast<int>(engine::Device::internetReachability());
        BuildBIRecord(m_record, strEvent, strAction, strScene, strMsg, biId, m_facts);
        if (m_record.size() > m_options.maxRecordBytes) {
            Log::Error(std::string(kTag) + "a BI record of " + std::to_string(m_record.size()) + " bytes is over " +
                       std::to_string(m_options.maxRecordBytes) + " bytes and is dropped, event = " + std::string(strEvent));
            // The pending count is reported to the collector after the next successful post and
            // then starts again from 0; the total goes on counting.
            ++m_cache.droppedPending;
            ++m_cache.droppedTotal;
            MarkDirty();
            return;
        }
        // Passed by value, so the queue gets its own copy and m_record keeps its memory for the
        // next record.
        QueueRecord(m_record);
    } catch (const std::exception& e) {
        Log::Error(std::string(kTag) + "SendBIInfo failed: " + e.what());
    }
}

void CSBIManager::SendBIInfoImmediately(std::string_view strEvent, std::string_view strAction,
                                        std::string_view strScene, std::string_view strMsg) {
    SendBIInfo(strEvent, strAction, strScene, strMsg);
    // This is still a normal send: while another normal post is running or the delay after a
    // failure lasts, the record just stays queued for a later one.
    TrySendBI(false);
}

void CSBIManager::QueueRecord(std::string record) {
    const std::size_t dropped = m_cache.Add(std::move(record), [this](const ReqData& e) { return IsInFlight(e.messageId); });
    MarkDirty();
    ReportDrops(dropped);
}

void CSBIManager::ReportDrops(std::size_t dropped) {
    if (dropped == 0) return;
    // Once per episode (and then every 1000 records), so a full cache does not flood the log.
    const std::uint64_t pending = m_cache.droppedPending;
    // The pending count already includes this drop. The first half is true for the first drop of
    // an episode; the second when a multiple of 1000 is crossed: 5 dropped and 1003 pending
    // compares 1 with 0 and logs.
    if (pending == dropped || pending / 1000 != (pending - dropped) / 1000)
        Log::Warning(std::string(kTag) + "the BI cache is full: " + std::to_string(pending) +
                     " oldest records dropped so far (" + std::to_string(m_cache.droppedTotal) + " in all)");
}

// ---- sending -----------------------------------------------------------------------------------

bool CSBIManager::IsInFlight(std::uint64_t messageId) const {
    // Id 0 is shared by all entries never posted, so it cannot name a post.
    if (messageId == 0) return false;
    for (const InFlight& f : m_inFlight)
        if (f.messageId == messageId) return true;
    return false;
}

CSBIManager::SendState CSBIManager::State() const {
    // Only normal posts set m_sending. While nothing but forced posts are running, the state is
    // therefore Idle or BackingOff.
    if (m_sending) return SendState::Sending;
    if (Now() < m_retryAt) return SendState::BackingOff;
    return SendState::Idle;
}

const std::deque<ReqData>& CSBIManager::Entries() {
    EnsureLoaded();
    return m_cache.Entries();
}

std::size_t CSBIManager::QueuedRecordCount() {
    EnsureLoaded();
    return m_cache.RecordCount();
}

namespace {

// The steady clock is used to time saves, so a change of the device's date cannot distort the
// measured length or the pause that follows.
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool CSBIManager::SaveNow() {
    EnsureLoaded();
    if (!m_dirty) return true;
    std::string error;
    const double start = SteadySeconds();
    const bool saved = m_cache.Save(m_options.cacheFile, &error);
    const double end = SteadySeconds();
    const double took = end - start;
    const double share = std::clamp(m_options.maxSaveShare, 1e-9, 1.0);
    // After a slow save the next one from Update waits, so that saving takes at most the given
    // share of the time. With a share of 0.1, a save of 0.5 s is followed by a pause of 0.5 * 9 =
    // 4.5 s. The clamp keeps a share of 0 from dividing by zero. Direct calls of SaveNow ignore
    // the pause.
    m_nextFrameSaveAt = took > m_options.slowSaveSeconds ? end + took * (1.0 / share - 1.0) : 0;
    if (saved) {
        m_dirty = false;
        if (m_saveFailing) Log::Info(std::string(kTag) + "the BI cache is saved again");
        m_saveFailing = false;
        return true;
    }
    // Only the first failure in a row is logged. m_dirty stays set, so Update tries again.
    if (!m_saveFailing) Log::Error(std::string(kTag) + "the BI cache could not be saved: " + error);
    m_saveFailing = true;
    return false;
}

void CSBIManager::TrySendBI(bool force) {
    try {
        EnsureLoaded();
        // A forced send goes ahead even while a normal post is running or the delay after a
        // failure lasts, since the app may not get another chance.
        if (force) {
            ForcedSend("forced");
            return;
        }
        if (m_sending || Now() < m_retryAt) return;
        // Takes the first entry that is not being posted now, which may be one whose earlier post
        // failed.
        ReqData* entry = m_cache.First([this](const ReqData& e) { return IsInFlight(e.messageId); });
        if (!entry) return;
        NetLib::NetLibManager* network = NetLib::NetLibManager::Instance();
        if (!m_postHook && !(network && network->Working())) {
            // Nothing can be posted; say so once, not every 31 frames.
            if (!m_networkMissingLogged)
                Log::Warning(std::string(kTag) + "step.send callback收到一条普通CacheLog请求回复，失败，messageId = 0");
            m_networkMissingLogged = true;
            return;
        }
        m_networkMissingLogged = false;
        // An entry that already has an id was prepared for a post before, so this one is a repeat
        // and is flagged 1. It must be read here, because a new entry gets its id just below.
        const int appFlag = entry->messageId != 0 ? 1 : 0;
        if (entry->messageId == 0) {
            // A normal post carries every record not yet posted, within the limits forced posts
            // use, so a sustained rate above one record per post never fills the queue. The first
            // combined entry stands where this one stood: in-flight entries are the only ones
            // skipped, and they all have identifiers.
            const std::vector<ReqData*> combined = m_cache.CombineNeverPosted(m_options.chunk);
            if (combined.empty()) return;
            entry = combined.front();
            m_cache.SetMessageId(*entry, NewMessageId(network));
            MarkDirty();
        }
        // The identifier is on disk before anything leaves, so a crash can never re-post these
        // records under a second identifier.
        SaveNow();
        // Set before StartPost, because a test hook may answer within that call. OnPostDone would
        // then clear the flag first, and setting it afterwards would block normal posts for good.
        m_sending = true;
        StartPost(*entry, appFlag, true);
    } catch (const std::exception& e) {
        Log::Error(std::string(kTag) + "TrySendBI failed: " + e.what());
    }
}

void CSBIManager::ForcedSend(const char* why) {
    // Only entries never posted are taken. Those that already have an id are left to the normal
    // retries, so a forced send does not repeat a post that may still be under way.
    std::vector<ReqData*> combined = m_cache.CombineNeverPosted(m_options.chunk);
    if (combined.empty()) {
        SaveNow();
        return;
    }
    MarkDirty();
    NetLib::NetLibManager* network = NetLib::NetLibManager::Instance();
    const bool canPost = m_postHook || (network && network->Working());
    std::vector<std::uint64_t> ids;
    // Without a network the entries keep id 0, so they are saved as never posted and a later send
    // can still combine them.
    if (canPost) {
        for (ReqData* e : combined) {
            m_cache.SetMessageId(*e, NewMessageId(network));
            ids.push_back(e->messageId);
        }
    }
    SaveNow();
    Log::Info(std::string(kTag) + "step.force send 强制发送所有CacheLog,并保存到PlayerPrefs");
    if (!canPost) {
        Log::Warning(std::string(kTag) + "step.force send callback 收到一条Force CacheLog请求回复，失败，messageId = 0 (" + why + ")");
        return;
    }
    // Found again by identifier: a post may complete at once and change the queue.
    for (std::uint64_t id : ids)
        if (const ReqData* e = m_cache.Find(id)) StartPost(*e, 0, false);
    // Only real requests need flushing; a test hook has already received its posts.
    if (!m_postHook && network) network->FlushRequests();  // out now: a paused app may stop any moment
}

std::uint64_t CSBIManager::NewMessageId(NetLib::NetLibManager* network) {
    // The sequence can be reset (NetLibManager::ResetMessageId); an identifier still queued must
    // never be handed to a second entry, or the collector would drop one of them as a duplicate.
    for (;;) {
        const std::uint64_t id = network ? network->GenerateMessageId() : ++m_hookMessageId;
        // 0 is refused because it marks an entry never posted. Both places are checked because an
        // id can be in flight but no longer queued: a late success of a post the watchdog gave up
        // on removes the entry while its repeat is still running.
        if (id != 0 && !m_cache.Find(id) && !IsInFlight(id)) return id;
    }
}

void CSBIManager::StartPost(const ReqData& entry, int appFlag, bool normal) {
    // The same entry, and so the same id, can be posted again after a timeout. The serial tells
    // the two posts apart when their answers arrive.
    const std::uint64_t serial = m_nextSerial++;
    // Copied because the entry may be removed from the cache as soon as the post is answered.
    const std::uint64_t id = entry.messageId;
    // Listed before anything is sent, so that an answer given at once by the hook already finds
    // its post here.
    m_inFlight.push_back({id, serial, Now(), normal});

    Post post;
    post.messageId = id;
    post.appFlag = appFlag;
    post.forced = !normal;
    post.recordCount = entry.messageList.size();
    post.body = BuildBIRequestBody(entry.messageList, RoundedUnixSeconds(WallClock()), ProjectConfig::GAME_TOKEN);
    post.gameClient = ProjectConfig::GenerateClientHeader(ProjectConfig::CLIENT_CODE_VERSION()) + ";app(" +
                      std::to_string(appFlag) + ")";

    // Runs at most once, and never after the manager is gone.
    auto once = std::make_shared<bool>(false);
    auto done = [this, alive = m_alive, once, serial, id](bool succeeded, const std::string& detail) {
        if (*once || !*alive) return;
        *once = true;
        OnPostDone(serial, id, succeeded, detail);
    };

    NetLib::NetLibManager* network = NetLib::NetLibManager::Instance();
    if (m_postHook) {
        if (network) post.url = network->GetVantioBIUrl();
        m_postHook(post, [done](bool succeeded) { done(succeeded, succeeded ? "" : "refused"); });
        return;
    }
    // The pointer is used without a test here because both callers go on without a hook only when
    // the network exists and is working.
    post.url = network->GetVantioBIUrl();
    NetLib::GeneralHttpRequest* request =
        network->CreateGeneralHttpRequest(id, post.url, "POST", REQUEST_TIMEOUT_MS, 0);
    request->SetHeader("Content-Type", "application/octet-stream");
    request->SetHeader(ProjectConfig::NET_CLIENT_HEADER_KEY, post.gameClient);
    request->AppendBody(post.body);  // already UTF-8: copied as it is
    request->SetCallback(
        [done, request] {
            const NetLib::ResultCode rcode = request->Rcode();
            done(rcode == NetLib::ResultCode::Succeeded, std::string(NetLib::ToString(rcode)) + " status " +
                                                             std::to_string(request->Status()) + " " + request->ErrorMsg());
        },
        m_alive);
    // Sent last, once the headers, the body and the callback are in place.
    request->Send();
}

void CSBIManager::OnPostDone(std::uint64_t serial, std::uint64_t messageId, bool succeeded, const std::string& detail) {
    try {
        bool known = false, normal = false;
        for (auto it = m_inFlight.begin(); it != m_inFlight.end(); ++it) {
            // Matched by serial, not by id: a late answer to a post the watchdog gave up on must
            // not end the newer post of the same entry.
            if (it->serial != serial) continue;
            known = true;
            normal = it->normal;
            m_inFlight.erase(it);
            break;
        }
        // A late answer leaves the flag alone, because the watchdog has already cleared it and
        // another normal post may have started since.
        if (known && normal) m_sending = false;
        if (succeeded) {
            // The entry is removed even when the answer comes after the watchdog gave up, as the
            // collector has its records by then and a further repeat would be wasted.
            if (m_cache.Remove(messageId)) MarkDirty();
            m_failures = 0;
            m_retryAt = 0;
            if (normal || !known)
                Log::Info(std::string(kTag) + "step.send callback 收到一条普通CacheLog请求回复，成功，messageId = " + Id(messageId));
            else
                Log::Info(std::string(kTag) + "step.force send callback 收到一条Force CacheLog请求回复，messageId = " + Id(messageId));
            if (m_cache.droppedPending > 0) {
                const std::uint64_t dropped = m_cache.droppedPending;
                // Set to 0 before the report is queued, because queuing it can itself push out old
                // records. Those then count towards the next report instead of being wiped.
                m_cache.droppedPending = 0;
                MarkDirty();
                SendBIInfo("bi_cache", "drop", "", std::to_string(dropped));
            }
            return;
        }
        if (normal)
            Log::Warning(std::string(kTag) + "step.send callback收到一条普通CacheLog请求回复，失败，messageId = " + Id(messageId));
        else
            Log::Warning(std::string(kTag) + "step.force send callback 收到一条Force CacheLog请求回复，失败，messageId = " + Id(messageId));
        if (ProjectConfig::IS_LOG_ENABLED() && !detail.empty()) Log::Info(std::string(kTag) + "messageId = " + Id(messageId) + ": " + detail);
        if (known) NoteFailure();  // one the watchdog gave up on was counted then
    } catch (const std::exception& e) {
        Log::Error(std::string(kTag) + "a BI post completion failed: " + e.what());
    }
}

void CSBIManager::NoteFailure() {
    ++m_failures;
    const double base = std::max(0.0, m_options.backoffBaseSeconds);
    // The delay doubles with each failure in a row up to the maximum: a base of 5 s gives 5, 10,
    // 20 and so on. The exponent stops at 30, which keeps the product from growing without end
    // after many failures.
    const double delay = std::min(m_options.backoffMaxSeconds, base * std::ldexp(1.0, std::min(m_failures - 1, 30)));
    m_retryAt = Now() + delay;
}

void CSBIManager::Watchdog() {
    if (m_inFlight.empty()) return;
    const double now = Now();
    for (std::size_t i = 0; i < m_inFlight.size();) {
        // A copy, because the element is erased below while its values are still needed for the
        // log and the flag.
        const InFlight f = m_inFlight[i];
        if (now - f.startedAt < m_options.watchdogSeconds) {
            ++i;
            continue;
        }
        // The index does not move after an erase, since the next post slides into this place.
        m_inFlight.erase(m_inFlight.begin() + static_cast<std::ptrdiff_t>(i));
        Log::Warning(std::string(kTag) + "step.watchdog no answer for messageId = " + Id(f.messageId) + " after " +
                     std::to_string(static_cast<long long>(now - f.startedAt)) + " s; it stays queued");
        // Frees the way for another normal post. The entry keeps its id in the cache, so its
        // repeat carries the same one. Each post given up counts as its own failure, so two in one
        // pass lengthen the delay twice.
        if (f.normal) m_sending = false;
        NoteFailure();
    }
}

// ---- lifecycle ---------------------------------------------------------------------------------

void CSBIManager::Update() {
    try {
        EnsureLoaded();
        // Runs without regard to the network state, so posts cut off by a lost connection are
        // still given up in time.
        Watchdog();
        if (engine::Device::internetReachability() != engine::NetworkReachability::NotReachable) {
            // Frames without a network are not counted. The counter fills over SEND_FRAME_COUNT
            // frames and the frame after that sends, also when the send then finds nothing to do.
            if (m_frameCount < SEND_FRAME_COUNT) {
                ++m_frameCount;
            } else {
                m_frameCount = 0;
                TrySendBI(false);
            }
        }
        // Everything queued since the last save reaches the disk now: at most one write a frame.
        if (m_dirty && SteadySeconds() >= m_nextFrameSaveAt) SaveNow();
    } catch (const std::exception& e) {
        Log::Error(std::string(kTag) + "Update failed: " + e.what());
    }
}

void CSBIManager::OnApplicationPause(bool paused) {
    if (paused) TrySendBI(true);
}

void CSBIManager::OnApplicationQuit() { TrySendBI(true); }

void CSBIManager::SingletonOnDestroy() {
    TrySendBI(true);
    // Writes what the forced send changed after its own save, such as an entry removed because its
    // post was answered at once.
    SaveNow();
    *m_alive = false;
    // With the alive flag down, later answers return before they look for their post, so the list
    // can be emptied while requests are still running. Their entries stay in the saved cache for
    // the next run.
    m_inFlight.clear();
    m_sending = false;
}
