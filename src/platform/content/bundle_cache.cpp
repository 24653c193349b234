/*
 * Maps a bundle name and hash to one __data file below the folder held in g_path. Store verifies
 * bytes, writes them under a per-name lock and then prunes the bundle's other hash folders;
 * ReadVerified runs the same Verify on the way out. Deferred stores also queue their path in one
 * process-wide list that SyncStored takes and flushes, so a caller using them must call SyncStored
 * before counting on the data to survive a power loss.
 */
#include "platform/content/bundle_cache.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <system_error>

#include "platform/content/digest.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/paths.h"
#include "platform/engine/worker_pool.h"

namespace fs = std::filesystem;

namespace content {
namespace {

std::mutex g_mutex;
fs::path g_path;  // empty: default

// Stores of one bundle name take the same stripe: one store's clean-up never removes the folder
// another store of that bundle is writing into.
std::mutex& StoreMutexFor(std::string_view bundleName) {
    // Different names may share one of the 16 stripes; their stores then merely wait for each
    // other.
    static std::array<std::mutex, 16> stripes;
    return stripes[std::hash<std::string_view>{}(bundleName) % stripes.size()];
}

// Entries written without waiting for the device, until SyncStored makes them durable.
struct Unsynced {
    std::mutex mutex;
    std::vector<fs::path> files;
};
Unsynced& UnsyncedEntries() {
    static Unsynced u;
    return u;
}

}  // namespace

fs::path BundleCache::Path() {
    std::lock_guard lock(g_mutex);
    if (g_path.empty()) return engine::Paths::PersistentDataPath() / "bundle_cache";
    return g_path;
}

void BundleCache::SetPath(const fs::path& folder) {
    {
        // The scope ends before Path() below, which locks the same non-recursive mutex and would
        // deadlock. The folder is made absolute so that a later change of working directory does
        // not move the cache.
        std::lock_guard lock(g_mutex);
        g_path = folder.empty() ? fs::path() : fs::absolute(folder);
    }
    std::error_code ec;
    fs::create_directories(Path(), ec);
}

void BundleCache::ResetPathForTests() {
    std::lock_guard lock(g_mutex);
    g_path.clear();
}

bool BundleCache::ready() {
    std::error_code ec;
    return fs::is_directory(Path(), ec);
}

std::int64_t BundleCache::OccupiedBytes() {
    std::int64_t total = 0;
    std::error_code ec;
    const fs::path root = Path();
    if (!fs::is_directory(root, ec)) return 0;
    // A file whose size cannot be read is skipped, as increment overwrites ec; a failing increment
    // ends the walk and the sum so far is returned.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() == "__data" && it->is_regular_file(ec)) {
            const auto size = it->file_size(ec);
            if (!ec) total += static_cast<std::int64_t>(size);
        }
    }
    return total;
}

bool BundleCache::Clear() {
    std::error_code ec;
    const fs::path root = Path();
    if (!fs::is_directory(root, ec)) return true;
    bool ok = true;
    for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Deletion has its own code: an entry that cannot be removed makes the result false
        // without ending the walk.
        std::error_code rm;
        fs::remove_all(it->path(), rm);
        if (rm) ok = false;
    }
    return ok && !ec;
}

// Two hex digits per byte, so "ab" becomes "6162" and a name can bring no separator or dots into
// the path.
std::string BundleCache::FolderName(std::string_view bundleName) { return HexEncode(bundleName); }

fs::path BundleCache::EntryFile(std::string_view bundleName, std::string_view hash) {
    return Path() / FolderName(bundleName) / std::string(hash) / "__data";
}

bool BundleCache::IsCached(std::string_view bundleName, std::string_view hash, std::int64_t size) {
    std::error_code ec;
    const auto file = EntryFile(bundleName, hash);
    // On failure file_size returns the largest unsigned value, which casts to -1; ec is therefore
    // tested before the sizes are compared.
    const auto actual = fs::file_size(file, ec);
    return !ec && static_cast<std::int64_t>(actual) == size;
}

bool BundleCache::Verify(std::string_view bytes, std::string_view hash, std::int64_t size, std::string* error) {
    if (static_cast<std::int64_t>(bytes.size()) != size) {
        if (error) *error = "size " + std::to_string(bytes.size()) + " instead of " + std::to_string(size);
        return false;
    }
    const std::string actual = Md5Hex(bytes);
    if (actual != hash) {
        if (error) *error = "hash " + actual + " instead of " + std::string(hash);
        return false;
    }
    return true;
}

bool BundleCache::Store(std::string_view bundleName, std::string_view hash, std::int64_t size, std::string_view bytes,
                        std::string* error, bool* checkFailed, const std::vector<std::string>& keepHashes, Durability durability) {
    if (checkFailed) *checkFailed = false;
    // The hash becomes a folder name, so its form is checked before a path is built. This refusal
    // leaves checkFailed false: only mismatching bytes set it, which tells a bad download from a
    // failed write.
    if (!IsMd5Hex(hash)) {
        if (error) *error = "invalid bundle hash";
        return false;
    }
    std::string why;
    if (!Verify(bytes, hash, size, &why)) {
        if (checkFailed) *checkFailed = true;
        if (error) *error = "bundle " + std::string(bundleName) + " failed its check: " + why;
        return false;
    }
    const fs::path file = EntryFile(bundleName, hash);
    // Taken after Verify, so hashing holds up no other store, and kept through the pruning.
    std::lock_guard lock(StoreMutexFor(bundleName));
    const bool written = durability == Durability::Now ? engine::WriteFileAtomic(file, bytes, &why) : engine::WriteFileReplacing(file, bytes, &why);
    if (!written) {
        if (error) *error = "cannot write " + file.string() + ": " + why;
        return false;
    }
    if (durability == Durability::Deferred) {
        Unsynced& u = UnsyncedEntries();
        std::lock_guard pending(u.mutex);
        u.files.push_back(file);
    }
    // Hashes no catalog in use names are unreachable; the kept ones are what the game loads now.
    std::error_code ec;
    const fs::path folder = file.parent_path().parent_path();
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string other = it->path().filename().string();
        // With h1, h2 and h3 present, storing h3 and keeping h2 removes h1 only. A failed removal
        // is ignored, as the new entry is already in place.
        if (other == hash || std::find(keepHashes.begin(), keepHashes.end(), other) != keepHashes.end()) continue;
        std::error_code rm;
        fs::remove_all(it->path(), rm);
    }
    return true;
}

bool BundleCache::SyncStored(std::string* error) {
    Unsynced& u = UnsyncedEntries();
    std::vector<fs::path> files;
    {
        std::lock_guard lock(u.mutex);
        // Swapping empties the list under the lock, so stores can queue new entries while the slow
        // sync runs.
        files.swap(u.files);
    }
    if (files.empty()) return true;
    // Each entry and the folders that name it (<hash>, <bundle name>, the cache folder), side by
    // side over the worker pool: the device then groups their journal commits, where one fsync
    // after another waits for a commit each (400 folders in a row took 30 ms here).
    std::vector<fs::path> paths;
    for (const fs::path& f : files) {
        paths.push_back(f.parent_path());
        paths.push_back(f.parent_path().parent_path());
    }
    paths.push_back(files.front().parent_path().parent_path().parent_path());
    std::sort(paths.begin(), paths.end());
    // unique drops only neighbours, hence the sort. For A/h1/__data and A/h2/__data five folder
    // paths shrink to four, as A occurs twice; with the two files, six paths are synced.
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    paths.insert(paths.begin(), files.begin(), files.end());
    std::mutex failed;
    std::string firstError;
    engine::WorkerPool::Shared().ParallelFor(paths.size(), 8, [&](std::size_t begin, std::size_t end) {
        std::string why;
        if (engine::SyncPaths({paths.begin() + static_cast<std::ptrdiff_t>(begin), paths.begin() + static_cast<std::ptrdiff_t>(end)}, &why)) return;
        std::lock_guard lock(failed);
        if (firstError.empty()) firstError = why;
    });
    if (firstError.empty()) return true;
    if (error) *error = firstError;
    std::lock_guard lock(u.mutex);  // still unsynced: the next barrier tries again
    // Appended, since other stores may have queued entries meanwhile. The whole batch goes back,
    // including files that did sync; syncing those again does no harm.
    u.files.insert(u.files.end(), files.begin(), files.end());
    return false;
}

std::size_t BundleCache::UnsyncedCount() {
    Unsynced& u = UnsyncedEntries();
    std::lock_guard lock(u.mutex);
    return u.files.size();
}

BundleCache::ReadResult BundleCache::ReadVerified(std::string_view bundleName, std::string_view hash, std::int64_t size,
                                                  std::string& bytes, std::string* error) {
    bytes.clear();
    const fs::path file = EntryFile(bundleName, hash);
    std::string why;
    const auto r = engine::ReadWholeFile(file, bytes, &why);
    // A plain miss leaves error untouched and removes nothing. Any other failure, a read error
    // included, counts as damage: the entry is deleted and bytes is emptied.
    if (r == engine::ReadFileResult::Missing) return ReadResult::Missing;
    if (r == engine::ReadFileResult::Ok && Verify(bytes, hash, size, &why)) return ReadResult::Ok;
    if (error) *error = why;
    bytes.clear();
    Remove(bundleName, hash);
    return ReadResult::Damaged;
}

void BundleCache::Remove(std::string_view bundleName, std::string_view hash) {
    std::error_code ec;
    fs::remove_all(EntryFile(bundleName, hash).parent_path(), ec);
}

}  // namespace content
