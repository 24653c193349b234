/*
 * Checks a catalog's packaged bundles against the files of the app, and swaps catalog pairs around
 * an update that may not finish. KeepCatalogForUpdate copies the pair in use aside and sets a
 * marker file; afterwards either ConfirmCatalogUpdate drops both, or RollBackUnconfirmedUpdate
 * finds the marker and puts the copies back. The files themselves are the only state, so the order
 * of writes and removals matters.
 */
#include "platform/content/catalog_files.h"

#include <system_error>

#include "platform/engine/atomic_file.h"

namespace fs = std::filesystem;

namespace content {

bool CheckPackagedBundles(const Catalog& catalog, const fs::path& packagedFolder, std::string* error) {
    for (const auto& b : catalog.bundles) {
        if (b.IsRemote()) continue;
        const fs::path file = (packagedFolder / b.loadPath).lexically_normal();
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        if (ec) {
            if (error) *error = "packaged bundle " + b.name + " (" + b.loadPath + ") is not in the app";
            return false;
        }
        // Only the size is compared; the file's contents are not read or hashed.
        if (static_cast<std::int64_t>(size) != b.size) {
            if (error)
                *error = "packaged bundle " + b.name + " (" + b.loadPath + ") in the app has " + std::to_string(size) +
                         " bytes, the catalog says " + std::to_string(b.size);
            return false;
        }
    }
    return true;
}

CatalogFiles::CatalogFiles(const fs::path& cacheFolder, const std::string& stem)
    : json(cacheFolder / (stem + ".json")),
      hash(cacheFolder / (stem + ".hash")),
      previousJson(cacheFolder / (stem + ".previous-json")),
      previousHash(cacheFolder / (stem + ".previous-hash")),
      unconfirmed(cacheFolder / (stem + ".unconfirmed")) {}

namespace {

bool CopyAtomic(const fs::path& from, const fs::path& to, std::string* error) {
    std::string bytes;
    if (engine::ReadWholeFile(from, bytes, error) != engine::ReadFileResult::Ok) return false;
    return engine::WriteFileAtomic(to, bytes, error);
}

void Remove(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

bool KeepCatalogForUpdate(const CatalogFiles& files, std::string* error) {
    std::error_code ec;
    if (fs::exists(files.unconfirmed, ec)) return true;  // the catalog kept by the earlier update stays
    if (fs::exists(files.json, ec) && fs::exists(files.hash, ec)) {
        // Copied, not renamed: the pair in use stays in place until the new one is written.
        if (!CopyAtomic(files.json, files.previousJson, error) || !CopyAtomic(files.hash, files.previousHash, error)) return false;
    } else {
        // No complete cached pair is in use, so older copies must go; a rollback would otherwise
        // restore them.
        Remove(files.previousJson);
        Remove(files.previousHash);
    }
    // Written last, so a new marker appears only once the copies are complete.
    return engine::WriteFileAtomic(files.unconfirmed, "", error);
}

void ConfirmCatalogUpdate(const CatalogFiles& files) {
    Remove(files.unconfirmed);  // first: a crash in between leaves stale copies, never a rollback
    Remove(files.previousJson);
    Remove(files.previousHash);
}

bool RollBackUnconfirmedUpdate(const CatalogFiles& files, std::string* error) {
    std::error_code ec;
    if (!fs::exists(files.unconfirmed, ec)) return false;
    if (fs::exists(files.previousJson, ec) && fs::exists(files.previousHash, ec)) {
        // The hash goes last: the pair only matches once both are back.
        fs::rename(files.previousJson, files.json, ec);
        if (!ec) fs::rename(files.previousHash, files.hash, ec);
        if (ec && error) *error = ec.message();
    } else {
        // Without both copies there is no earlier pair to return to, so the current one is removed
        // and no cached catalog of this stem is left.
        Remove(files.hash);
        Remove(files.json);
        Remove(files.previousJson);
        Remove(files.previousHash);
    }
    Remove(files.unconfirmed);
    return true;
}

}  // namespace content
