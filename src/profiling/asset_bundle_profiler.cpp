/*
 * Turns provider events into one record per asset bundle, matched by internal id. A start creates
 * the record when the id is new and opens a time stamp on the game clock; a completion closes that
 * stamp and stores the outcome; a destroy only clears the loaded flag. Records sit in a vector in
 * first-seen order, and a map from id to position finds them. Without a profiler set by Init,
 * events are still counted but get no stamp.
 */
#include "profiling/asset_bundle_profiler.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "profiling/harbel_profiler.h"

namespace Harbel::Profiling {

AssetBundleProfiler::~AssetBundleProfiler() { Unsubscribe(); }

void AssetBundleProfiler::Init(HarbelProfiler& profiler) {
    m_profiler = &profiler;
    Subscribe();
}

std::string AssetBundleProfiler::FileNameOf(std::string_view internalId) {
    const std::size_t slash = internalId.rfind('/');
    std::string_view name = slash == std::string_view::npos ? internalId : internalId.substr(slash + 1);
    // "a/b/menu.asset" becomes "menu". The min keeps a name shorter than six characters from
    // underflowing the view; it becomes empty instead.
    name.remove_suffix(std::min<std::size_t>(6, name.size()));
    return std::string(name);
}

int AssetBundleProfiler::loadedAssetbundleCount() const {
    return static_cast<int>(std::count_if(m_records.begin(), m_records.end(), [](const auto& r) { return r->loaded; }));
}

const AssetBundleProfiler::AssetBundleLoad* AssetBundleProfiler::GetAssetBundleInfo(int index) const {
    if (index < 0 || index >= assetbundleCount()) return nullptr;
    return m_records[static_cast<std::size_t>(index)].get();
}

const AssetBundleProfiler::AssetBundleLoad* AssetBundleProfiler::GetAssetBundleInfo(std::string_view internalId) const {
    const auto it = m_index.find(std::string(internalId));
    return it == m_index.end() ? nullptr : m_records[it->second].get();
}

const AssetBundleProfiler::AssetBundleLoad* AssetBundleProfiler::GetAssetBundleInfoByFileName(std::string_view fileName) const {
    // A linear search in first-seen order; an empty fileName matches the first record.
    for (const auto& r : m_records)
        if (std::string_view(r->internalId).ends_with(fileName)) return r.get();
    return nullptr;
}

AssetBundleProfiler::AssetBundleLoad* AssetBundleProfiler::Find(std::string_view internalId) {
    const auto it = m_index.find(std::string(internalId));
    return it == m_index.end() ? nullptr : m_records[it->second].get();
}

void AssetBundleProfiler::OnProviderStarted(const ProviderLocation& location) {
    if (!location.isAssetBundle) return;
    AssetBundleLoad* record = Find(location.internalId);
    if (!record) {
        auto created = std::make_unique<AssetBundleLoad>();
        created->internalId = std::string(location.internalId);
        created->filename = FileNameOf(location.internalId);
        // The package's 64-bit size is squeezed into 32 bits: negative values become 0 and
        // anything above 2147483647 stays at that limit.
        created->size = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(location.bundleSize, 0, std::numeric_limits<std::int32_t>::max()));
        record = created.get();
        // The position is taken before the push, so it is the new record's own. It stays right
        // because records are never removed, and the unique_ptr keeps record addresses fixed while
        // the vector grows.
        m_index.emplace(created->internalId, m_records.size());
        m_records.push_back(std::move(created));
    }
    if (m_profiler) {
        char size[64];
        std::snprintf(size, sizeof size, "[%.2fMB]", static_cast<double>(static_cast<float>(record->size) / 1048576.0f));
        // The stamp's name carries the size, so 1572864 bytes add "[1.50MB]". A reload replaces
        // timeStamp, while firstTimeStamp keeps the first.
        record->timeStamp = m_profiler->gameTime().CreateTimeStamp(record->filename + size, STAMP_TAG);
        if (!record->firstTimeStamp) record->firstTimeStamp = record->timeStamp;
    }
    ++record->loadCount;
}

void AssetBundleProfiler::OnProviderCompleted(const ProviderLocation& location, bool success, std::string_view error) {
    if (!location.isAssetBundle) return;
    AssetBundleLoad* record = Find(location.internalId);
    if (!record) return;
    if (record->timeStamp) {
        // The stamp has to end before its time is compared with the maximum.
        record->timeStamp->End();
        record->maxTime = std::max(record->maxTime, record->timeStamp->time());
    }
    record->error = std::string(error);
    ++record->loadCount;
    if (success)
        record->loaded = true;
    else
        ++record->failedCount;
}

void AssetBundleProfiler::OnProviderDestroyed(const ProviderLocation& location) {
    if (!location.isAssetBundle) return;
    if (AssetBundleLoad* record = Find(location.internalId)) record->loaded = false;
}

}  // namespace Harbel::Profiling
