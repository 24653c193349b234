// AddressableManager: the background download and the cache tools.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <system_error>
#include <unordered_set>

#include "assets/addressable_bi.h"
#include "assets/callback_guard.h"
#include "assets/addressable_loader.h"
#include "assets/addressable_manager.h"
#include "assets/owned_handle.h"
#include "boot/project_config.h"
#include "platform/content/addressables.h"
#include "platform/content/bundle_cache.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace fs = std::filesystem;

namespace {

using engine::Log;


// The game's own loading runs: background batches give way.
bool ForegroundLoading() {
    // One active kind of loading is enough to hold the background back. RunMuteDownload asks again
    // each frame and starts its next batch only once the count is zero and no scene is being
    // loaded or unloaded.
    return AddressableLoader::assetLoadingCount() > 0 || AddressableLoader::isLoadingScene() || AddressableLoader::isUnloadingScene();
}

}  // namespace

// ---------------------------------------------------------------- background download

void AddressableManager::MuteDownload(std::string key, ResultCallback resultCallback) {
    // The stopped task's frame (and the batch it holds) goes at the end of the frame.
    muteDownloadCoroutine.Stop();
    // The old run has to be stopped first, because both runs would use the same muteDownloadQueue.
    // Key and callback are moved into the coroutine's by-value parameters, so they live in its
    // frame after this call returns.
    muteDownloadCoroutine = engine::StartTask(this, RunMuteDownload(std::move(key), std::move(resultCallback)));
}

// Asks for the download size first and ends early when there is nothing to fetch. Otherwise it
// locates the key, queues the useful locations and downloads them batch by batch. The outer loop
// goes round again only when the catalogs in use changed meanwhile.
engine::Task<void> AddressableManager::RunMuteDownload(std::string key, ResultCallback resultCallback) {
    // The queue is a member, so a run that was stopped halfway leaves its remaining locations in
    // it.
    muteDownloadQueue.clear();
    // Without the earlier counts, each URL starts again from the first content host.
    cacheDownloadTimes.clear();
    const bool testMode = ProjectConfig::IS_TEST_MODE;

    // The operation stays in an owner inside the coroutine frame, so it is also given back when
    // the task is stopped during the wait.
    OwnedHandle<std::int64_t> size(content::Addressables::GetDownloadSizeAsync({key}));
    co_await size.get();
    // The result is read only after a success. Otherwise 0 takes its place and the branch below
    // ends the run.
    const bool sizeKnown = size->Status() == content::OperationStatus::Succeeded;
    const std::int64_t bytes = sizeKnown ? size->Result() : 0;
    size.Release();
    if (bytes <= 0) {
        if (testMode) {
            if (sizeKnown) Log::Info(fmt::format("[MuteDownload]Label [{0}] download size is {1}.", key, bytes));
            else Log::Error("[MuteDownload]标签[" + key + "]可能在catalog中不存在，请与程序确认");
        }
        GuardedCall(resultCallback, true);
        co_return;
    }
    if (testMode) Log::Info(fmt::format("[MuteDownload]Label [{0}] download size is {1}.", key, bytes));

    // Stays set once a batch fails, also across a new round with another catalog. The remaining
    // batches still run, but the final callback then reports false.
    bool failed = false;
    // A hot update may put a new catalog in use while this runs: what is left is then located
    // again in the new catalog, so no batch fetches bundles of a catalog no longer in use.
    for (bool relocated = false;; relocated = true) {
        OwnedHandle<content::LocationList> located(content::Addressables::LoadResourceLocationsAsync({key}));
        co_await located.get();
        if (located->Status() != content::OperationStatus::Succeeded) {
            located.Release();
            GuardedCall(resultCallback, false);
            co_return;
        }
        // A copy, because the operation that holds the result is released on the next line while
        // the locations are needed for the whole round.
        const content::LocationList locations = located->Result();
        located.Release();
        // In the first round this means the key has no locations. In a later round the new catalog
        // simply has none for it, so nothing is logged. Both leave the loop and report through the
        // final callback.
        if (locations.empty()) {
            if (!relocated) Log::Info("There is nothing to download with key [" + key + "].");
            break;
        }
        // The snapshot that later checks compare with. No co_await lies between reading the
        // locations and taking it. Comparing the whole list notices a locator that was added,
        // removed, replaced or moved.
        const std::vector<content::LocatorPtr> catalogs = content::Addressables::ResourceLocators();
        QueueMuteLocations(locations);

        bool catalogChanged = false;
        while (!muteDownloadQueue.empty()) {
            // The wait sits between batches, so a batch that is already running is not interrupted
            // when the game starts to load something.
            while (ForegroundLoading()) {
                if (testMode) Log::Info("[MuteDownload]Wait for other assets loading, cnt " + std::to_string(AddressableLoader::assetLoadingCount()));
                co_await engine::NextFrame{};
            }
            // Checked after the wait and not before it, since the wait can last many frames in
            // which a hot update may finish.
            if (content::Addressables::ResourceLocators() != catalogs) {
                catalogChanged = true;
                break;
            }
            // A batch size below 1 (a bad preference or script value) must never stall the queue.
            const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, m_maxMuteDownloadCnt)), muteDownloadQueue.size());
            content::LocationList batch;
            // With 12 queued locations and a batch size of 5, the rounds take 5, 5 and 2. The size
            // is read anew for each batch, so a change through SetMaxMuteDownloadCnt counts from
            // the next one.
            for (std::size_t i = 0; i < take; ++i) {
                batch.push_back(muteDownloadQueue.front());
                muteDownloadQueue.pop_front();
                if (testMode) Log::Info("[MuteDownload]Add [" + batch.back()->internalId + "] to download list");
            }
            OwnedHandle<bool> download(content::Addressables::DownloadDependenciesAsync(batch, false));
            // Polled once per frame instead of awaited, so that test mode can log the progress. A
            // handle that becomes invalid also ends the wait.
            while (download->IsValid() && !download->IsDone()) {
                if (testMode) Log::Info(fmt::format("[MuteDownload]Download percent:{0}", download->GetDownloadStatus().Percent()));
                co_await engine::NextFrame{};
            }
            // The locations of a failed batch have already left the queue and are not put back.
            // The loop goes on with the next batch.
            if (download->Status() != content::OperationStatus::Succeeded) {
                failed = true;
                AddressableBI::Send("net", "addr", "mdl_f", "Download failed " + Reachability());
            }
            download.Release();
        }
        // A change during the last batch leaves the new catalog's bundles to fetch.
        if (!catalogChanged && content::Addressables::ResourceLocators() != catalogs) catalogChanged = true;
        if (!catalogChanged) break;
        // The leftovers were located in the old catalog and must not mix with the ones the next
        // round queues.
        muteDownloadQueue.clear();
        Log::Info("[MuteDownload]The catalog in use changed; locating [" + key + "] again");
    }
    GuardedCall(resultCallback, !failed);
}

// Appends only locations that bring at least one remote bundle not covered by an earlier one. If A
// needs x and y, B needs y, and C needs y and z, then A and C are queued and B is dropped.
void AddressableManager::QueueMuteLocations(const content::LocationList& locations) {
    // Each remote bundle is fetched once, for the first location that needs it.
    std::unordered_set<std::string> seen;
    for (const auto& location : locations) {
        if (!location || !location->HasDependencies()) continue;
        bool bringsNew = false;
        // The loop must not stop at the first new bundle. Every remote dependency of the location
        // has to enter the set, or a later location that shares only the second one would be
        // queued for nothing.
        for (const auto& dependency : location->dependencies)
            if (AddressableManager::IsUnderRemotePrefix(dependency->internalId) && seen.insert(dependency->internalId).second) bringsNew = true;
        if (bringsNew) muteDownloadQueue.push_back(location);
    }
}

// ---------------------------------------------------------------- versions

int AddressableManager::CompareVersion(std::string_view a, std::string_view b) {
    // Cuts at every dot and keeps empty parts: "1.2" gives two parts, "1." gives "1" and an empty
    // one, and an empty text gives one empty part. The parts are views into the arguments, so
    // nothing is copied.
    auto split = [](std::string_view s) {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        for (;;) {
            const std::size_t dot = s.find('.', start);
            parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        return parts;
    };
    const auto pa = split(a);
    const auto pb = split(b);
    const std::size_t common = std::min(pa.size(), pb.size());
    for (std::size_t i = 0; i < common; ++i) {
        // For numbers without leading zeros, comparing the length first gives the numeric order
        // without parsing, so no part can overflow. "1.10.0" is above "1.9.0" because "10" is
        // longer than "9". A leading zero counts as length, so "01" is above "9".
        if (pa[i].size() != pb[i].size()) return pa[i].size() > pb[i].size() ? 1 : -1;
        for (std::size_t k = 0; k < pa[i].size(); ++k) {
            // Plain char may be signed or not depending on the platform. The cast gives characters
            // above 127 the same order everywhere.
            const auto ca = static_cast<unsigned char>(pa[i][k]);
            const auto cb = static_cast<unsigned char>(pb[i][k]);
            if (ca != cb) return ca > cb ? 1 : -1;
        }
    }
    // All common parts are equal here, so the version with more parts is the greater one: "1.2.0"
    // is above "1.2".
    if (pa.size() == pb.size()) return 0;
    return pa.size() > pb.size() ? 1 : -1;
}

double AddressableManager::GetFormattedDownloadSize(double sizeInBytes, std::string& unit) {
    double value = sizeInBytes / 1024.0;
    unit = "KB";
    // Strictly above, so exactly 1048576 bytes still shows as 1024 KB. 1310720 bytes are 1280 KB,
    // become 1.25 MB and round to 1.2.
    if (value > 1024.0) {
        value /= 1024.0;
        unit = "MB";
    }
    // Halves to even, as the loading screen has always shown them.
    return std::nearbyint(value * 10.0) / 10.0;
}

// ---------------------------------------------------------------- caches

fs::path AddressableManager::CacheCatalogFolder() { return content::Addressables::CatalogCacheFolder(); }

std::optional<std::string> AddressableManager::GetLatestVersionInCache() const {
    std::error_code ec;
    const fs::path folder = CacheCatalogFolder();
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    // Group 1 holds the whole version and is the only one read. Names without three numeric parts
    // do not match. Being static, the expression is built only once.
    static const std::regex pattern(R"(catalog_((\d+)\.(\d+)\.(\d+))\.hash)");
    std::optional<std::string> latest;
    // The error_code overloads keep the walk from throwing. An error ends the loop, and the
    // greatest version found until then is returned.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc) || it->path().extension() != ".hash") continue;
        // The file's own name: a folder above it named like a catalog must not give every file its version.
        const std::string name = it->path().filename().string();
        std::smatch match;
        if (!std::regex_search(name, match, pattern)) continue;
        const std::string version = match[1].str();
        // Directory order is unspecified, so every match is compared with the best so far.
        if (!latest || CompareVersion(version, *latest) > 0) latest = version;
    }
    return latest;
}

void AddressableManager::DeleteCatalogCache(const std::optional<std::string>& version) const {
    std::error_code ec;
    const fs::path folder = CacheCatalogFolder();
    if (!fs::is_directory(folder, ec)) return;
    const bool all = !version || version->empty();
    const std::string stem = all ? std::string() : "catalog_" + *version;
    // Files are collected first and deleted afterwards, so the folder does not change while it is
    // being iterated.
    std::vector<fs::path> doomed;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        // The stem drops only the last extension, so version 1.2.3 matches both catalog_1.2.3.hash
        // and catalog_1.2.3.json, but not catalog_1.2.30.hash.
        if (all || it->path().stem().string() == stem) doomed.push_back(it->path());
    }
    for (const auto& file : doomed) {
        // A fresh error code per file: one that cannot be deleted is logged and the others are
        // still tried.
        std::error_code rm;
        fs::remove(file, rm);
        if (rm) Log::Warning("[Addressable]cannot delete " + file.string() + ": " + rm.message());
    }
}

void AddressableManager::ClearCache() const {
    std::error_code ec;
    const fs::path bundles = content::BundleCache::Path();
    if (fs::is_directory(bundles, ec)) {
        std::vector<fs::path> folders;
        for (auto it = fs::directory_iterator(bundles, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code dirEc;
            // Only folders are taken; loose files directly under the bundle cache's root stay.
            if (it->is_directory(dirEc)) folders.push_back(it->path());
        }
        if (ec) return;
        for (const auto& folder : folders) {
            fs::remove_all(folder, ec);
            if (ec) return;
        }
    }
    // Reached when the bundle folders are gone or the bundle cache has no directory. Unlike
    // DeleteCatalogCache, this removes the folder itself with everything below it.
    fs::remove_all(CacheCatalogFolder(), ec);
}

std::vector<CachedAssetBundleInfo> AddressableManager::ListCachedAssetBundles() const {
    std::vector<CachedAssetBundleInfo> out;
    std::error_code ec;
    const fs::path root = content::BundleCache::Path();
    if (!fs::is_directory(root, ec)) return out;
    // Anchored at the end: the cache's temporary files beside __data are not bundles.
    static const std::regex pattern(R"([/\\]([0-9a-fA-F]+)[\\/]([0-9a-fA-F]+)[\\/]__data$)");
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        // The expression looks at the end of the full path: a path ending in 3fa9/77c0/__data
        // gives bundleName "3fa9" and hash "77c0". Both kinds of separator are accepted.
        const std::string path = it->path().string();
        std::smatch match;
        if (!std::regex_search(path, match, pattern)) continue;
        const auto size = it->file_size(fileEc);
        // A file whose size cannot be read, for example because it has just been deleted, is left
        // out.
        if (fileEc) continue;
        out.push_back({match[1].str(), match[2].str(), static_cast<std::int64_t>(size)});
    }
    // The walk yields no fixed order. Sorting by name and then hash makes the list and the text
    // built from it repeatable.
    std::sort(out.begin(), out.end(), [](const CachedAssetBundleInfo& a, const CachedAssetBundleInfo& b) {
        return a.bundleName != b.bundleName ? a.bundleName < b.bundleName : a.hash < b.hash;
    });
    return out;
}

std::string AddressableManager::GetCachedAssetBundleInfo() const {
    std::string text = std::to_string(content::BundleCache::OccupiedBytes()) + ",";
    for (const auto& info : ListCachedAssetBundles()) text += info.bundleName + "_" + info.hash + ":" + std::to_string(info.size) + ",";
    return text;
}

std::int64_t AddressableManager::GetCachedAssetBundlesSize() const {
    const std::int64_t bytes = content::BundleCache::OccupiedBytes();
    // Integer division, so the log shows whole megabytes rounded down: 2000000 bytes appear as
    // 1MB. The returned value stays exact.
    Log::Info(fmt::format("Cache {0}: {1}MB", content::BundleCache::Path().string(), bytes / 1048576));
    return bytes;
}

// Gives no result, so a caller that must tell readiness from a timeout has to ask
// BundleCache::ready() afterwards. A cache that is ready already, or a timeout of 0 or less, ends
// it without waiting a frame.
engine::Task<void> AddressableManager::CachingReady(float timeout) const {
    // Unscaled frame time: a paused game (time scale 0) must not wait forever.
    while (!content::BundleCache::ready() && timeout > 0) {
        co_await engine::NextFrame{};
        timeout -= engine::Time::unscaledDeltaTime();
    }
}
