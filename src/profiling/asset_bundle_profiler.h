// Follows every asset bundle the addressable-asset package loads: size, load times, whether it is
// loaded now, and a time stamp per load. Records are kept in the order bundles were first seen and
// never removed.
//
// Init subscribes to the package's provider events (started, completed, destroyed); locations that
// are not bundles are ignored. The On* operations are the events as the profiler takes them.
//
// Main thread (the package raises its provider events on the main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "profiling/time_stamp.h"

namespace Harbel::Profiling {

class HarbelProfiler;

class AssetBundleProfiler {
public:
    static constexpr const char* STAMP_TAG = "assetbundle";

    struct AssetBundleLoad {
        std::string internalId;
        std::string filename;  // after the last "/" of internalId, without its last six characters
        std::int32_t size = 0;  // bytes, from the bundle's request options
        float maxTime = 0;      // the longest load, seconds
        bool loaded = false;
        std::shared_ptr<TimeStamp> timeStamp;       // the latest load
        std::shared_ptr<TimeStamp> firstTimeStamp;  // the first load
        int loadCount = 0;  // starts and completions together
        int failedCount = 0;
        std::string error;  // the last completion's error text
    };

    // A provider event's location, as the profiler needs it.
    struct ProviderLocation {
        std::string_view internalId;
        bool isAssetBundle = false;
        std::int64_t bundleSize = 0;  // 0 when the location has no bundle options
    };

    AssetBundleProfiler() = default;
    ~AssetBundleProfiler();
    AssetBundleProfiler(const AssetBundleProfiler&) = delete;
    AssetBundleProfiler& operator=(const AssetBundleProfiler&) = delete;

    void Init(HarbelProfiler& profiler);

    int assetbundleCount() const { return static_cast<int>(m_records.size()); }
    int loadedAssetbundleCount() const;
    // None out of range / when unknown.
    const AssetBundleLoad* GetAssetBundleInfo(int index) const;
    const AssetBundleLoad* GetAssetBundleInfo(std::string_view internalId) const;
    // The first record whose internal id ends with fileName.
    const AssetBundleLoad* GetAssetBundleInfoByFileName(std::string_view fileName) const;

    void OnProviderStarted(const ProviderLocation& location);
    void OnProviderCompleted(const ProviderLocation& location, bool success, std::string_view error);
    void OnProviderDestroyed(const ProviderLocation& location);

    // The display name of a bundle's internal id.
    static std::string FileNameOf(std::string_view internalId);

private:
    AssetBundleLoad* Find(std::string_view internalId);
    void Subscribe();
    void Unsubscribe();

    HarbelProfiler* m_profiler = nullptr;
    std::vector<std::unique_ptr<AssetBundleLoad>> m_records;
    std::unordered_map<std::string, std::size_t> m_index;
    int m_listenerToken = 0;
};

}  // namespace Harbel::Profiling
