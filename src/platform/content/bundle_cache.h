// The bundle cache: downloaded bundles on the device.
//
// Layout: <cache folder>/<bundle name as hex>/<bundle hash>/__data, both folder names in
// lower-case hexadecimal (the name is the hex of its UTF-8 bytes, so it reads back exactly; the
// hash is the bundle file's MD5). Only verified bytes enter the cache: Store checks size and MD5
// first and writes crash-safely (temp file beside __data, fsync, rename, folder fsync), so a
// __data file is always a complete download; damage that happens later (disk, tampering) is
// caught by ReadVerified, which removes the entry so that it is downloaded again. Storing a hash
// of a bundle removes that bundle's other hashes except those the caller keeps (the hashes the
// catalogs in use name: a late download for an older catalog must not delete what a newer one
// needs).
//
// The folder defaults to <persistent data>/bundle_cache; Addressables::InitializeAsync sets it.
// Thread-safe: workers store and read entries; stores of one bundle run one at a time, so one
// never deletes the temporary file of another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace content {

class BundleCache {
public:
    static std::filesystem::path Path();
    // Creates the folder; an empty path returns to the default.
    static void SetPath(const std::filesystem::path& folder);
    // Test-only: back to the default folder (nothing is created).
    static void ResetPathForTests();
    // True once the cache folder exists (it is created by SetPath and by the first store).
    static bool ready();

    // Bytes of every cached bundle file.
    static std::int64_t OccupiedBytes();
    // Deletes every cached bundle; false when something could not be deleted.
    static bool Clear();

    static std::string FolderName(std::string_view bundleName);  // hex of the name's bytes
    static std::filesystem::path EntryFile(std::string_view bundleName, std::string_view hash);
    // A __data file of exactly `size` bytes exists (cheap: no hashing).
    static bool IsCached(std::string_view bundleName, std::string_view hash, std::int64_t size);

    // Now: the entry is on the device when Store returns (fsync of the file and its folder).
    // Deferred: written and renamed into place without waiting for the device (a killed process
    // still leaves it whole); it is durable after the next SyncStored. A batch of downloads stores
    // Deferred and syncs once at its end, before any catalog naming the entries is confirmed: one
    // fsync per entry in a row costs the device a flush each, one flush for the batch far less.
    enum class Durability { Now, Deferred };

    // Checks size and MD5 of `bytes`, then writes them as the entry and removes the bundle's
    // other hashes except `keepHashes`. False with `error` set when the bytes fail the check
    // (nothing written) or writing fails (old state kept).
    static bool Store(std::string_view bundleName, std::string_view hash, std::int64_t size, std::string_view bytes,
                      std::string* error = nullptr, bool* checkFailed = nullptr, const std::vector<std::string>& keepHashes = {},
                      Durability durability = Durability::Now);
    // Makes every entry stored Deferred so far durable: fsyncs each, then the folders naming them.
    // On failure the entries stay listed for the next call and `error` says why.
    static bool SyncStored(std::string* error = nullptr);
    // Entries stored Deferred and not yet synced.
    static std::size_t UnsyncedCount();

    enum class ReadResult { Ok, Missing, Damaged };
    // Reads an entry and checks its size and MD5. A damaged entry is removed before returning.
    static ReadResult ReadVerified(std::string_view bundleName, std::string_view hash, std::int64_t size,
                                   std::string& bytes, std::string* error = nullptr);
    static void Remove(std::string_view bundleName, std::string_view hash);

    // Checks bytes against a bundle's size and hash; false with the reason.
    static bool Verify(std::string_view bytes, std::string_view hash, std::int64_t size, std::string* error = nullptr);
};

}  // namespace content
