/*
 * Brings downloadable content up to date: it settles which version folder on the server to use,
 * redirects the package's web requests there, refreshes the catalog and downloads the bundles
 * behind a list of labels. Init must run before the requests that need redirecting, because it
 * installs RewriteRequest as the package's request hook. CheckRemoteHotfixFolder stores the folder
 * that later rewrites read back from ProjectConfig. TryHotfix and RewriteRequest are coupled
 * through shared retry state: the task raises the counters on failure, and the hook reads them to
 * choose the base URL of the next request. Results go out through guarded callbacks and BI events.
 */
#include "assets/addressable_manager.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <utility>

#include "assets/addressable_bi.h"
#include "assets/callback_guard.h"
#include "assets/hotfix_network.h"
#include "assets/owned_handle.h"
#include "boot/project_config.h"
#include "util/build_settings.h"
#include "platform/content/addressables.h"
#include "platform/content/bundle_cache.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "storage/player_prefs.h"

// Filled during static initialization, so static initializers in other source files must not rely
// on it: their order relative to this one is not defined.
const std::string AddressableManager::remoteLoadPathPrefix = buildsettings::RemoteLoadPathPrefix();

namespace {

using engine::Log;

// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// the suffix.
bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "/remoteLoadFolder" is replaced only as a whole first path segment, never inside a longer name.
bool StartsWithFolderPrefix(std::string_view path, std::string_view folderPrefix) {
    // substr clamps to the path's length, so a path shorter than the prefix simply compares
    // unequal.
    if (path.substr(0, folderPrefix.size()) != folderPrefix) return false;
    if (path.size() == folderPrefix.size()) return true;
    // The character after the prefix decides: "/remoteLoadFolder/a" and "/remoteLoadFolder?a"
    // match, "/remoteLoadFolder2/a" does not.
    const char next = path[folderPrefix.size()];
    return next == '/' || next == '?' || next == '#';
}

// Outside text (a folder name from the server) made safe for one log line.
std::string Printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // The cast keeps bytes from 0x80 up, such as UTF-8 text, out of the control range; as
        // signed chars they would be negative and get escaped. A line feed becomes \x0a.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) out += fmt::format("\\x{:02x}", u);
        else out += c;
    }
    return out;
}

// "a, b, " as the log lines show label lists.
std::string LabelText(const AddressableManager::LabelList& labels) {
    std::string out;
    for (const auto& l : labels) out += l + ", ";
    return out;
}

// Holds the folder name last complained about, so that HotfixFolderForUrls, which runs for many
// URLs, does not log the same name each time.
std::string& LastRejectedFolder() {
    static std::string value;
    return value;
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

void AddressableManager::SingletonOnDestroy() {
    // Tasks owned by this component stop with it; make the handles read as finished at once.
    downloadCoroutine.Stop();
    // An empty handle replaces the stopped one because the task itself is only torn down later.
    downloadCoroutine = {};
    muteDownloadCoroutine.Stop();
}

void AddressableManager::Init() {
    // From here on the package hands its web requests to RewriteRequest, which works on static
    // state alone and so needs no instance.
    content::Addressables::SetWebRequestOverride(&AddressableManager::RewriteRequest);
    const int stored = Vantio::PlayerPrefsT::GetInt(MaxMuteDownloadCountKey, DEFAULT_MAX_MUTE_DOWNLOAD_COUNT);
    // A batch size of zero or less is replaced in memory only; the stored preference keeps its
    // value, so the warning returns at the next Init.
    if (stored <= 0) {
        Log::Warning(fmt::format("[MuteDownload]{} = {} is not a batch size, using {}", MaxMuteDownloadCountKey, stored,
                                 DEFAULT_MAX_MUTE_DOWNLOAD_COUNT));
        m_maxMuteDownloadCnt = DEFAULT_MAX_MUTE_DOWNLOAD_COUNT;
    } else {
        m_maxMuteDownloadCnt = stored;
    }
}

// Unlike Init, a bad count leaves the current value in place instead of falling back to the
// default. The new value is not written to the preferences, so the next Init reads the stored one
// again.
void AddressableManager::SetMaxMuteDownloadCnt(int count) {
    if (count <= 0) {
        Log::Error(fmt::format("[MuteDownload]maxMuteDownloadCnt must be at least 1, {} refused (stays {})", count,
                               m_maxMuteDownloadCnt));
        return;
    }
    m_maxMuteDownloadCnt = count;
}

// Gives a hotfix run a fresh start. The recorded catalog URLs go too, so that BI events of this
// run do not quote URLs from an earlier one.
void AddressableManager::ResetRetryState() {
    checkHashRetryTimes = 0;
    updateCatalogRetryTimes = 0;
    cacheDownloadTimes.clear();
    cacheCatalogHashUrl.clear();
    cacheCatalogJsonUrl.clear();
}

// The enum's number as text, which the download and catalog events append to their message.
std::string AddressableManager::Reachability() {
    return std::to_string(static_cast<int>(engine::Device::internetReachability()));
}

// ---------------------------------------------------------------- request rewriting

bool AddressableManager::IsUnderRemotePrefix(std::string_view url) {
    // The placeholder prefix names a host: a URL lies under it only when the host ends there.
    const std::string_view prefix = remoteLoadPathPrefix;
    // With a prefix X, "X" and "X/a" pass while "X2/a" fails. The equality test below has to come
    // before the index, which would otherwise read past the end of the view.
    if (url.substr(0, prefix.size()) != prefix) return false;
    return url.size() == prefix.size() || url[prefix.size()] == '/';
}

// The accepted name is pasted into URLs as one path segment, so this is a whitelist: "1.2.3" and
// "v1_2-b" pass, "1/2" and "1..2" do not. Widening the character set affects both RewriteRequest
// and the folder probe.
bool AddressableManager::IsValidHotfixFolder(std::string_view folder) {
    // The characters version folders use, nothing a URL or a decoding CDN reads otherwise ("?",
    // "#", "%", blanks); never a dot segment.
    if (folder.empty() || folder == "." || folder.find("..") != std::string_view::npos) return false;
    for (const char c : folder) {
        // Explicit ranges keep the result independent of the C locale, which isalnum would not.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

// Validates on each use, since the configured value can change between requests. A rejected name
// is replaced for this URL only; the configuration is left as it is.
std::string AddressableManager::HotfixFolderForUrls() {
    std::string folder = ProjectConfig::REMOTE_HOTFIX_FOLDER();
    if (IsValidHotfixFolder(folder)) return folder;
    // Logs when the rejected name differs from the previous rejected one: the sequence A, A, B, A
    // gives three log lines.
    if (LastRejectedFolder() != folder) {
        LastRejectedFolder() = folder;
        Log::Error("[GrayRelease]The remote hotfix folder [" + Printable(folder) + "] is not a valid folder name, use app version " +
                   ProjectConfig::CLIENT_INPACK_VERSION);
    }
    return ProjectConfig::CLIENT_INPACK_VERSION;
}

// Edits the request in place just before it is sent. A URL under the placeholder prefix gets its
// real base and version folder; other URLs keep theirs and can only gain the certificate check.
void AddressableManager::RewriteRequest(engine::WebRequestOptions& request) {
    // A copy, because request.url is overwritten below while the original is still needed as the
    // key into cacheDownloadTimes.
    const std::string url = request.url;
    const bool underPrefix = IsUnderRemotePrefix(url);
    const bool isJson = EndsWith(url, ".json");
    const bool isHash = EndsWith(url, ".hash");
    if (underPrefix && isJson) {
        bool present = false;
        // A header set by the caller wins. The comparison is case-sensitive, so the exact spelling
        // counts.
        for (const auto& [name, value] : request.headers) present = present || name == "Accept-Encoding";
        if (!present) request.headers.emplace_back("Accept-Encoding", "gzip");
    }
    if (underPrefix) {
        int retry = 0;
        // Catalog files take their retry number from the counters TryHotfix raises on failure;
        // anything else uses its own request count, or 0 when the URL has not been asked for yet.
        if (isJson) {
            retry = updateCatalogRetryTimes;
        } else if (isHash) {
            retry = checkHashRetryTimes;
        } else if (auto it = cacheDownloadTimes.find(url); it != cacheDownloadTimes.end()) {
            retry = it->second;
        }
        // The same retry number always accompanies both the base URL and the log line, so the log
        // shows which attempt a URL belongs to.
        const std::string base = HotfixNetwork::GetHotfixUrl(retry);
        std::string path = url.substr(remoteLoadPathPrefix.size());
        // With folder 1.2, the path "/remoteLoadFolder/a.bundle" becomes "/1.2/a.bundle". A path
        // without that first segment is appended to the base unchanged.
        if (StartsWithFolderPrefix(path, remoteLoadFolderPrefix))
            path = "/" + HotfixFolderForUrls() + path.substr(remoteLoadFolderPrefix.size());
        request.url = base + path;
        // Records the final URLs rather than the placeholders, since SendCatalogUpdateEvent and
        // SendCheckFailureEvent report them.
        if (EndsWith(request.url, ".hash")) cacheCatalogHashUrl = request.url;
        if (EndsWith(request.url, ".json")) cacheCatalogJsonUrl = request.url;
        Log::Info("[UrlPolling]retry times[" + std::to_string(retry) + "], remote url -> " + request.url);
        // Keyed by the placeholder URL, which stays the same while the rewritten one may change
        // between attempts. Each request counts, not just failures: the first request for a bundle
        // uses 0 and stores 1, the next uses 1 and stores 2. That is why the download tasks clear
        // the map before and after their work.
        cacheDownloadTimes[url] = retry + 1;
    }
    // Checked against the host the request really goes to (the placeholder host has no
    // certificate). Plain http has no certificate to check, and a check costs connection reuse.
    if (request.url.rfind("https://", 0) == 0) HotfixNetwork::AttachCertificateCheck(request);
}

// The version is appended as it stands, so the caller has to validate it first, as
// CheckRemoteHotfixFolder does.
std::string AddressableManager::GetHotfixUrlWithVersion(std::string_view version, int retry) {
    return HotfixNetwork::GetHotfixUrl(retry) + "/" + std::string(version);
}

// ---------------------------------------------------------------- gray release

engine::Task<void> AddressableManager::CheckRemoteHotfixFolder() {
    // Probes the configured folder on the server and falls back to the packaged version when it is
    // invalid, absent or unreachable. The outcome is written back to ProjectConfig, so requests
    // that should use the chosen folder must wait for this task.
    const std::string packaged = ProjectConfig::CLIENT_INPACK_VERSION;
    std::string folder = ProjectConfig::REMOTE_HOTFIX_FOLDER();
    IsReInstallOrGetHotfixFolderNetError = true;
    Log::Info("[GrayRelease]CheckRemoteHotfixFolder no userid");
    if (!IsValidHotfixFolder(folder)) {
        Log::Error("[GrayRelease]The remote hotfix folder [" + Printable(folder) + "] is not a valid folder name, change it to app version " +
                   packaged);
        folder = packaged;
    }
    // The packaged version needs no probe, as it is also the fallback.
    if (folder != packaged) {
        // The loop header has no step: retry grows only after an error worth repeating, and each
        // other outcome breaks out.
        for (int retry = 0;;) {
            struct Answer {
                engine::WebRequestResult result = engine::WebRequestResult::InProgress;
                long status = 0;
                std::string error;
            };
            // The completion callback keeps its own copy of the operation, and completing that
            // copy resumes the co_await below.
            engine::AsyncOperation<Answer> answered;
            auto options = engine::WebRequestOptions::Get(GetHotfixUrlWithVersion(folder, retry));
            options.timeoutMs = FOLDER_PROBE_TIMEOUT_MS;
            // This request goes straight to WebRequests, not through the package, so the CA file
            // and certificate check are set up here. The settings are read only once the package
            // is initialized.
            if (content::Addressables::IsInitialized()) options.certificate.caFile = content::Addressables::settings().caFile;
            HotfixNetwork::AttachCertificateCheck(options);
            engine::WebRequests::Send(std::move(options), [answered](const engine::WebRequest& r) mutable {
                answered.Complete(Answer{r.Result(), r.ResponseCode(), r.Error()});
            });
            const Answer answer = co_await answered;
            // A 4xx answer is final: the server was reached and refuses the folder, so asking
            // again is pointless. A 503, also a protocol error, falls through to the retry branch.
            if (answer.result == engine::WebRequestResult::ProtocolError && answer.status >= 400 && answer.status <= 499) {
                Log::Info("[GrayRelease]The remote hotfix folder [" + folder + "] not found, change it to app version " + packaged);
                folder = packaged;
                break;
            }
            if (answer.result != engine::WebRequestResult::Success) {
                ++retry;
                Log::Info(fmt::format("[GrayRelease]Check hotfix version url error，({0}/3), net error: {1}", retry, answer.error));
                // retry was already raised, so with a limit of 3 the probes use the numbers 0, 1
                // and 2, and the third failure ends the loop.
                if (retry >= FOLDER_PROBE_ATTEMPTS) {
                    folder = packaged;
                    Log::Error("[GrayRelease]Hotfix url not found or request timeout，make gray version to inpack version");
                    break;
                }
                continue;
            }
            Log::Info("[GrayRelease]The remote hotfix folder [" + folder + "] exist，use it!");
            break;
        }
    }
    // Reached on every path, so a rejected or missing folder is replaced in the configuration as
    // well and HotfixFolderForUrls then reads the settled name.
    ProjectConfig::SetREMOTE_HOTFIX_FOLDER(folder);
    Log::Info("[GrayRelease]CheckRemoteHotfixFolder finally use folder : " + folder);
}

// ---------------------------------------------------------------- BI events

std::string AddressableManager::CachedCatalogHashText() {
    const auto file = CacheCatalogFolder() / (std::string("catalog_") + ProjectConfig::CLIENT_INPACK_VERSION + ".hash");
    std::string text;
    // A missing or unreadable file yields the word "empty", so events still carry a readable value
    // instead of a blank.
    if (engine::ReadWholeFile(file, text) != engine::ReadFileResult::Ok) return "empty";
    return text;
}

// Reports the catalog hash before and after an update attempt. It reads the cached file, so it has
// to be called after the update has finished.
void AddressableManager::SendCatalogUpdateEvent(bool ok) {
    const std::string current = CachedCatalogHashText();
    // The old value must be read before SetString replaces it, or both hashes in the event would
    // be equal.
    const std::string previous = Vantio::PlayerPrefsT::GetString(CacheCatalogHashKey, "");
    Vantio::PlayerPrefsT::SetString(CacheCatalogHashKey, current);
    Vantio::PlayerPrefsT::Save();
    const std::string ips = cacheCatalogJsonUrl.empty() ? "" : "[]";
    AddressableBI::Send("net", "addr", ok ? "up_ok" : "up_f",
                        "oldHash=" + previous + ", newHash=" + current + ", \nhashUrl=" + cacheCatalogHashUrl +
                            ", jsonUrl=" + cacheCatalogJsonUrl + ", \nips=" + ips);
}

void AddressableManager::ReportDroppedCatalog() {
    const std::string reason = content::Addressables::DroppedCachedCatalog();
    // An empty reason means there is nothing to report, and no event is sent.
    if (!reason.empty()) AddressableBI::Send("net", "addr", "cat_drop", reason);
}

void AddressableManager::SendCheckFailureEvent() {
    const std::string ips = cacheCatalogHashUrl.empty() ? "" : "[]";
    AddressableBI::Send("net", "addr", "ck_f", "url=" + cacheCatalogHashUrl + ", ips=" + ips);
}

// ---------------------------------------------------------------- hot update

engine::Task<void> AddressableManager::TryHotfix(LabelList labelList, ResultCallback resultCallback, DownloadCallback downloadCallback) {
    // Runs in two stages: refresh the catalog with retries, then query the size for the labels and
    // download. Failure of the first stage is reported but does not stop the second.
    ResetRetryState();
    bool checkCatalogOk = false;
    bool updateCatalogOk = false;
    // Check and update failures have separate budgets of three, and the loop ends when either is
    // spent. The longest run is five rounds, for example two failed checks and three failed
    // updates. Each update retry starts with a new check.
    while (checkHashRetryTimes <= 2 && updateCatalogRetryTimes < 3) {
        Log::Info(fmt::format("AddressableManager Check Catalog ({0}/3)", checkHashRetryTimes + 1));
        OwnedHandle<std::vector<std::string>> check(content::Addressables::CheckForCatalogUpdates());
        co_await check.get();
        if (check->Status() != content::OperationStatus::Succeeded) {
            Log::Info("AddressableManager check catalog failed, retrying...");
            // Raised before the next round because RewriteRequest reads it for the .hash request,
            // so the next check asks for the base URL of a new retry number.
            ++checkHashRetryTimes;
            check.Release();
            SendCheckFailureEvent();
            continue;
        }
        checkCatalogOk = true;
        const std::vector<std::string> catalogs = check->Result();
        if (catalogs.empty()) {
            Log::Info("AddressableManager catalog is already up to date, no need to update");
            check.Release();
            // No update needed counts as success, which keeps the up_cat_f event below from being
            // sent.
            updateCatalogOk = true;
            break;
        }
        Log::Info(fmt::format("AddressableManager Update Catalog ({0}/3)", updateCatalogRetryTimes + 1));
        OwnedHandle<std::vector<content::LocatorPtr>> update(content::Addressables::UpdateCatalogs(catalogs));
        const auto started = std::chrono::steady_clock::now();
        co_await update.get();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        Log::Info("AddressableManager update catalog use time: " + std::to_string(elapsed.count()));
        if (update->Status() == content::OperationStatus::Succeeded) {
            Log::Info("AddressableManager update catalog successful");
            updateCatalogOk = true;
            update.Release();
            check.Release();
            SendCatalogUpdateEvent(true);
            break;
        }
        Log::Info("AddressableManager update catalog failed, retrying...");
        // Plays the same part for the catalog's .json request as checkHashRetryTimes does for the
        // .hash request.
        ++updateCatalogRetryTimes;
        update.Release();
        SendCatalogUpdateEvent(false);
        check.Release();
    }
    // One successful check is enough to keep checkCatalogOk true. If a check succeeds, its update
    // fails and later checks fail, the run is reported as up_cat_f, not ck_cat_f.
    if (!checkCatalogOk) AddressableBI::Send("net", "ck_cat_f", "", "net" + Reachability());
    else if (!updateCatalogOk) AddressableBI::Send("net", "up_cat_f", "", "net" + Reachability());

    // Starts the bundle URLs at retry 0 for the download stage.
    cacheDownloadTimes.clear();
    Log::Info("AddressableManager TryHotfix: " + LabelText(labelList));
    double total = 0;
    // The lambda may capture total by reference because it lives in this coroutine's frame, and
    // the query calls back before the await returns.
    co_await QueryDownloadSize(labelList, [&total](double bytes) { total = bytes; });
    if (total <= 0) {
        Log::Info("AddressableManager hotfix nothing to download");
        // Confirmed before the callback, so the callback's code already runs with the update
        // confirmed. The success branch of the download keeps the same order; a failed download
        // does not confirm.
        content::Addressables::ConfirmCatalogUpdates();
        GuardedCall(resultCallback, true);
    } else {
        co_await CachingReady(5);
        if (!content::BundleCache::ready())
            Log::Error("Caching is not ready before download assetbundles. This may cause error when cleaning cache.");
        // Taken before the download starts, as the baseline for the comparison after it.
        const std::int64_t occupied = content::BundleCache::OccupiedBytes();
        OwnedHandle<bool> download(content::Addressables::DownloadDependenciesAsync(labelList, false));
        // Polls once per frame to report progress. Validity is tested each time because the
        // operation can be released while this task sleeps; the loop then ends and the status test
        // below decides.
        while (download->IsValid() && !download->IsDone()) {
            const float fraction = download->GetDownloadStatus().Percent();
            GuardedCall(downloadCallback, fraction, total);
            Log::Info(fmt::format("AddressableManager download hotfix percent:{0}", fraction));
            co_await engine::NextFrame{};
        }
        if (download->Status() != content::OperationStatus::Succeeded) {
            // The exception can be null, in which case the log text names a released operation
            // instead.
            const auto error = download->OperationException();
            const std::string text = content::RemoteProviderErrorText(error.get());
            Log::Error("AddressableManager download failed: " + (error ? error->ToString() : std::string("the operation was released")));
            AddressableBI::Send("net", "addr", "hdl_f", "Download failed " + text + Reachability());
            GuardedCall(resultCallback, false);
        } else {
            // The loop ends without reporting the finished state, so the full fraction is sent
            // here to let a progress display reach its end.
            GuardedCall(downloadCallback, 1.0f, total);
            Log::Info("AddressableManager download success");
            AddressableBI::Send("net", "addr", "hdl_ok", "Download success " + Reachability());
            content::Addressables::ConfirmCatalogUpdates();
            GuardedCall(resultCallback, true);
        }
        // An unchanged cache size after a non-empty download is worth an event. It is compared
        // after success and failure alike.
        if (content::BundleCache::OccupiedBytes() == occupied)
            AddressableBI::Send("net", "addr", "cache", fmt::format("Cache occupied {0} after {1} downloaded", occupied, total));
        download.Release();
    }
    // Leaves the shared retry state at zero, so later package requests start again at the first
    // retry number.
    checkHashRetryTimes = 0;
    updateCatalogRetryTimes = 0;
    cacheDownloadTimes.clear();
}

// Download stage alone, for a catalog that is already in place: it neither checks, updates nor
// confirms catalogs, and it leaves the two catalog retry counters untouched.
engine::Task<void> AddressableManager::TryDownload(LabelList labelList, ResultCallback resultCallback, DownloadCallback downloadCallback) {
    cacheDownloadTimes.clear();
    Log::Info("AddressableManager TryDownload:" + LabelText(labelList));
    double total = 0;
    co_await QueryDownloadSize(labelList, [&total](double bytes) { total = bytes; });
    if (total <= 0) {
        Log::Info("AddressableManager nothing to download");
        GuardedCall(resultCallback, true);
        // The early exit needs its own clearing, since it skips the one at the end of the task.
        cacheDownloadTimes.clear();
        co_return;
    }
    OwnedHandle<bool> download(content::Addressables::DownloadDependenciesAsync(labelList, false));
    // Yields a frame between polls, so the progress callback runs at most once per frame.
    while (download->IsValid() && !download->IsDone()) {
        const float fraction = download->GetDownloadStatus().Percent();
        GuardedCall(downloadCallback, fraction, total);
        Log::Info(fmt::format("AddressableManager download percent: {0}", fraction));
        co_await engine::NextFrame{};
    }
    if (download->Status() != content::OperationStatus::Succeeded) {
        const auto error = download->OperationException();
        Log::Error("AddressableManager download failed: " + (error ? error->ToString() : std::string("the operation was released")));
        AddressableBI::Send("net", "addr", "ndl_f", "Download failed " + Reachability());
        GuardedCall(resultCallback, false);
    } else {
        GuardedCall(downloadCallback, 1.0f, total);
        Log::Info("AddressableManager download success");
        AddressableBI::Send("net", "addr", "ndl_ok", "Download success " + Reachability());
        GuardedCall(resultCallback, true);
    }
    // The handle is held until the result callback has returned and is given back only then.
    download.Release();
    cacheDownloadTimes.clear();
}

// One such download runs at a time: starting a new one stops the previous, whose result callback
// is then not called if it was still pending.
void AddressableManager::TryDownloadAsync(LabelList labelList, ResultCallback resultCallback, DownloadCallback downloadCallback) {
    StopDownloadCoroutine();
    downloadCoroutine = engine::StartTask(this, TryDownload(std::move(labelList), std::move(resultCallback), std::move(downloadCallback)));
}

void AddressableManager::StopDownloadCoroutine() {
    // The stopped task's frame is destroyed at the end of the frame, which releases its download.
    downloadCoroutine.Stop();
    // Without the reset the handle would still refer to the stopped task until its frame is gone.
    downloadCoroutine = {};
}

// Waits one more frame after the callback, so whoever awaits this task resumes a frame later than
// the size is delivered.
engine::Task<void> AddressableManager::GetDownloadSize(LabelList labelList, SizeCallback sizeCallback) {
    co_await QueryDownloadSize(std::move(labelList), std::move(sizeCallback));
    co_await engine::NextFrame{};
}

// Calls back once whatever the outcome; a failed query delivers 0 bytes. The size travels as a
// double, which is exact up to 2^53 bytes.
engine::Task<void> AddressableManager::QueryDownloadSize(LabelList labelList, SizeCallback sizeCallback) {
    OwnedHandle<std::int64_t> size(content::Addressables::GetDownloadSizeAsync(labelList));
    co_await size.get();
    double total = 0;
    if (size->Status() != content::OperationStatus::Succeeded) {
        // Failure details are logged in test mode only; the general log line below appears in each
        // case.
        if (ProjectConfig::IS_TEST_MODE)
            Log::Error("[Addressable]Get Download size error : 下面某个标签可能在catalog中不存在，请与程序确认, " + LabelText(labelList));
    } else {
        total += static_cast<double>(size->Result());
    }
    size.Release();
    Log::Info(fmt::format("AddressableManager download type: {}, size:{}", LabelText(labelList), total));
    GuardedCall(sizeCallback, total);
}

// Gets its answer within the call, without a task or callback. Like QueryDownloadSize, it gives 0
// when the query fails.
double AddressableManager::GetDownloadSizeSync(const LabelList& labelList) {
    std::int64_t bytes = 0;
    double total = 0;
    if (!content::Addressables::GetDownloadSizeNow(labelList, bytes)) {
        if (ProjectConfig::IS_TEST_MODE)
            Log::Error("[Addressable]Get Download size sync error : 下面某个标签可能在catalog中不存在，请与程序确认, " + LabelText(labelList));
    } else {
        total += static_cast<double>(bytes);
    }
    Log::Info(fmt::format("AddressableManager download sync type: {}, size:{}", LabelText(labelList), total));
    return total;
}

// Started with this component as owner, so the query ends with it and the callback may then never
// come.
void AddressableManager::GetDownloadSizeAsync(LabelList labelList, SizeCallback callback) {
    engine::StartTask(this, GetDownloadSize(std::move(labelList), std::move(callback)));
}

// A single check without retries, which leaves the catalog as it is. The callback gets true only
// when an update is waiting; false covers both an up-to-date catalog and a failed check, which
// differ in the log and in the failure event.
engine::Task<void> AddressableManager::CheckCatalog(ResultCallback resultCallback) {
    OwnedHandle<std::vector<std::string>> check(content::Addressables::CheckForCatalogUpdates());
    co_await check.get();
    if (check->Status() == content::OperationStatus::Succeeded) {
        // Copied because the list belongs to the check's operation, which is released before the
        // callback runs.
        const std::vector<std::string> catalogs = check->Result();
        if (!catalogs.empty()) {
            for (const auto& id : catalogs) Log::Info("AddressableManager catalog result:" + id);
            Log::Info("AddressableManager Need Update Catalog");
            // Nothing has been updated yet, so the hash sent is that of the catalog still in use
            // on the device.
            AddressableBI::Send("net", "need_up_ct", "", CachedCatalogHashText());
            check.Release();
            GuardedCall(resultCallback, true);
        } else {
            Log::Info("AddressableManager catalog is already up to date, no need to update");
            check.Release();
            GuardedCall(resultCallback, false);
        }
        co_return;
    }
    Log::Info("AddressableManager check catalog failed");
    check.Release();
    SendCheckFailureEvent();
    GuardedCall(resultCallback, false);
}

// Wraps CheckCatalog in a task owned by this component, for callers that cannot await it.
void AddressableManager::CheckCatalogWithoutUpdate(ResultCallback resultCallback) {
    engine::StartTask(this, CheckCatalog(std::move(resultCallback)));
}
