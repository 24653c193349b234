// AddressableManager: keeps the client's content current and reachable. A component of the boot
// scene that survives scene loads (SingletonInSceneDontDestroy).
//
// - Request rewriting (Init): every request of the asset package whose URL lies under the catalog's
//   placeholder prefix goes to a real content host instead, NetLibManager.GetHotfixUrl(retry) +
//   the path, where the retry count picks the "HT" host (catalog hash: checkHashRetryTimes, catalog
//   file: updateCatalogRetryTimes, anything else: how often that URL was asked for before), and the
//   placeholder folder "/remoteLoadFolder" becomes the player's remote content folder (gray
//   release). Catalog files get "Accept-Encoding: gzip"; every request gets the server
//   certificate check for the host it really goes to. Other URLs pass unchanged.
// - CheckRemoteHotfixFolder: probes the remembered remote folder on the content network and falls
//   back to the packaged version's folder when it is missing, unreachable or not a plain folder
//   name.
// - TryHotfix: catalog check and update (at most three failed checks and three failed updates,
//   each retry on the next host), then the download of the labels with progress.
// - Background ("mute") download of a key in small batches that give way to the game's own
//   loading, and the inspection and clearing of the bundle and catalog caches.
//
// Every outcome is logged and reported as a BI event (AddressableBI); nothing throws into the
// caller: failures arrive as false / 0 through the callbacks. A callback that throws is logged and
// the operation goes on. Multi-step operations are tasks that resume on the main thread; a task
// that is stopped (StopDownloadCoroutine, a second TryDownloadAsync or MuteDownload, the manager
// destroyed) never calls its callbacks and releases every package operation it holds.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/resource_locator.h"
#include "platform/engine/task.h"
#include "platform/engine/web_request.h"
#include "util/singleton.h"

namespace AddressableLabel {
inline constexpr const char* Default = "Default";
inline constexpr const char* Lua = "Lua";
}  // namespace AddressableLabel

// One bundle in the engine's bundle cache.
struct CachedAssetBundleInfo {
    std::string bundleName;  // the cache folder name (hex of the bundle name)
    std::string hash;
    std::int64_t size = 0;   // bytes (64-bit: bundles above 2 GiB stay correct)
};

class AddressableManager : public SingletonInSceneDontDestroy<AddressableManager> {
public:
    using LabelList = std::vector<std::string>;
    using ResultCallback = std::function<void(bool ok)>;
    using DownloadCallback = std::function<void(float fraction, double totalBytes)>;
    using SizeCallback = std::function<void(double bytes)>;

    // --- static state (the scripts read and write it) ---
    // The placeholder prefix of remote load paths (build setting, shared with the content build).
    static const std::string remoteLoadPathPrefix;
    static inline const std::string remoteLoadFolder = "remoteLoadFolder";
    static inline const std::string remoteLoadFolderPrefix = "/remoteLoadFolder";
    static inline int checkHashRetryTimes = 0;
    static inline int updateCatalogRetryTimes = 0;
    // Per placeholder URL: requests issued so far (selects the host of the next one).
    static inline std::map<std::string, int, std::less<>> cacheDownloadTimes;
    static inline bool IsReInstallOrGetHotfixFolderNetError = false;
    static inline std::string cacheCatalogHashUrl;
    static inline std::string cacheCatalogJsonUrl;
    // The download started by TryDownloadAsync.
    static inline engine::TaskHandle downloadCoroutine;

    static constexpr const char* CacheCatalogHashKey = "cache_catalog_hash_key";
    static constexpr const char* MaxMuteDownloadCountKey = "MaxMuteDownloadCount";
    static constexpr int DEFAULT_MAX_MUTE_DOWNLOAD_COUNT = 5;
    static constexpr int FOLDER_PROBE_TIMEOUT_MS = 3000;
    static constexpr int FOLDER_PROBE_ATTEMPTS = 3;

    // --- hot update (instance) ---
    // Installs the request rewriting on the asset package and reads maxMuteDownloadCnt from the
    // preference "MaxMuteDownloadCount" (default 5; 0 or less is taken as 5). Call before the
    // package initialises.
    void Init();
    // After the package initialised: a cached catalog the start could not use (damaged, naming a
    // packaged bundle the app lacks, or an update whose content never arrived) was dropped; this
    // sends the BI event ("net", "addr", "cat_drop", the reason). Nothing when none was dropped.
    static void ReportDroppedCatalog();
    // Catalog check and update with retries, then the download of the labels (union).
    // resultCallback(true): the labels' content is complete on the device.
    engine::Task<void> TryHotfix(LabelList labelList, ResultCallback resultCallback, DownloadCallback downloadCallback);
    // Stops a running downloadCoroutine (its callbacks are never called), then starts TryDownload.
    void TryDownloadAsync(LabelList labelList, ResultCallback resultCallback, DownloadCallback downloadCallback);
    void StopDownloadCoroutine();
    // Starts GetDownloadSize.
    void GetDownloadSizeAsync(LabelList labelList, SizeCallback callback);
    // One catalog check without update: resultCallback(true) when a newer catalog exists.
    engine::Task<void> CheckCatalog(ResultCallback resultCallback);
    void CheckCatalogWithoutUpdate(ResultCallback resultCallback);
    // Settles the remote content folder (never fails; see the header comment).
    engine::Task<void> CheckRemoteHotfixFolder();

    // --- hot update (static) ---
    static engine::Task<void> TryDownload(LabelList labelList, ResultCallback resultCallback, DownloadCallback downloadCallback);
    // Bytes still to download for the labels (union); a failed query gives 0. Ends a frame after
    // the callback.
    static engine::Task<void> GetDownloadSize(LabelList labelList, SizeCallback sizeCallback);
    // The same at once, without running frames.
    static double GetDownloadSizeSync(const LabelList& labelList);
    // NetLibManager.GetHotfixUrl(retry) + "/" + version.
    static std::string GetHotfixUrlWithVersion(std::string_view version, int retry);

    // --- background download and cache maintenance ---
    // Starts the background download of `key` (stopping a running one, whose callback is never
    // called). resultCallback(true) when every batch succeeded or nothing had to be fetched.
    void MuteDownload(std::string key, ResultCallback resultCallback);
    bool IsMuteDownloading() const { return muteDownloadCoroutine.IsRunning(); }
    int maxMuteDownloadCnt() const { return m_maxMuteDownloadCnt; }
    // Locations per background batch; 0 or less is refused (logged, the value stays).
    void SetMaxMuteDownloadCnt(int count);

    // The greatest version among the catalog cache's "catalog_<x.y.z>.hash" files; none when the
    // folder or such a file is missing.
    std::optional<std::string> GetLatestVersionInCache() const;
    // Deletes the catalog cache's files of `version` (every top-level file when none or empty).
    void DeleteCatalogCache(const std::optional<std::string>& version) const;
    // Deletes the bundle cache's folders, then the catalog cache folder; stops silently at the first
    // error.
    void ClearCache() const;
    // "<occupied bytes>," then "<bundle folder>_<hash>:<bytes>," per cached bundle.
    std::string GetCachedAssetBundleInfo() const;
    std::vector<CachedAssetBundleInfo> ListCachedAssetBundles() const;
    // The bundle cache's occupied bytes (64-bit); logs "Cache {0}: {1}MB".
    std::int64_t GetCachedAssetBundlesSize() const;
    // GetDownloadSize without its closing frame: the hot update's own steps go straight on.
    static engine::Task<void> QueryDownloadSize(LabelList labelList, SizeCallback sizeCallback);
    // Ends as soon as the bundle cache is ready, or when `timeout` seconds of frames have passed.
    engine::Task<void> CachingReady(float timeout) const;

    // -1, 0 or 1: dot-separated parts compared from the left, first by length, then by character.
    static int CompareVersion(std::string_view a, std::string_view b);
    // sizeInBytes in KB, or in MB above 1024 KB, rounded to one decimal (halves to even).
    static double GetFormattedDownloadSize(double sizeInBytes, std::string& unit);
    static std::filesystem::path CacheCatalogFolder();

    // --- the rewriting, for the package's hook and for tests ---
    static void RewriteRequest(engine::WebRequestOptions& request);
    // `url` starts with remoteLoadPathPrefix followed by '/' or nothing (the placeholder is a whole
    // host name).
    static bool IsUnderRemotePrefix(std::string_view url);
    // A folder name that may go into a URL path: not empty, no '/', '\\', "..", control characters.
    static bool IsValidHotfixFolder(std::string_view folder);
    // ProjectConfig.REMOTE_HOTFIX_FOLDER when valid, else (logged once per bad value) the packaged
    // version.
    static std::string HotfixFolderForUrls();
    // Counters and URLs back to their initial values (tests, and the hot update's own start/end).
    static void ResetRetryState();

    // The text of a reachability for the BI messages: "0", "1" or "2".
    static std::string Reachability();

protected:
    void SingletonOnDestroy() override;

private:
    engine::Task<void> RunMuteDownload(std::string key, ResultCallback resultCallback);
    void QueueMuteLocations(const content::LocationList& locations);
    static void SendCatalogUpdateEvent(bool ok);
    static void SendCheckFailureEvent();
    static std::string CachedCatalogHashText();

    std::deque<content::LocationPtr> muteDownloadQueue;
    engine::TaskHandle muteDownloadCoroutine;
    int m_maxMuteDownloadCnt = DEFAULT_MAX_MUTE_DOWNLOAD_COUNT;
};
