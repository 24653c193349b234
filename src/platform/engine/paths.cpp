/*
 * Keeps four folder settings in one process-wide record behind one mutex and turns them into paths
 * on demand. The getters lock, then let Resolve fill in a default and, for the two writable
 * folders, create the directory. The setters go through Configure, which stores a path and touches
 * no directory.
 */
#include "platform/engine/paths.h"

#include <mutex>
#include <string>
#include <system_error>

#include "platform/engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;        // empty: not configured, default on first use
    bool created = false; // writable folders: created once per configured value
};

struct PathState {
    std::mutex mutex;
    Folder persistentData;
    Folder data;
    Folder streamingAssets;
    Folder temporaryCache;
};

PathState& State() {
    static PathState* state = new PathState();  // never destroyed: used by code running at exit
    return *state;
}

// Works on the text of the path, so symbolic links are not resolved and the folder need not exist.
// For example "/a/b/../c/" becomes "/a/c/" and then "/a/c", while a bare root such as "/" keeps
// its separator.
fs::path Normalize(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    absolute = absolute.lexically_normal();
    // "a/b/" normalizes to "a/b/" (empty filename); drop the separator so callers can append "/".
    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

fs::path CurrentDirectory() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

// Caller holds the state's lock.
fs::path Resolve(Folder& folder, const fs::path& fallback, bool writable) {
    // The default is stored on first use, so a later change of the current directory does not move
    // the folder.
    if (folder.path.empty()) folder.path = Normalize(fallback);
    if (writable && !folder.created) {
        std::error_code ec;
        fs::create_directories(folder.path, ec);
        // On failure `created` stays false, so the next request tries again and logs again.
        if (ec) {
            Log::Error("[Paths] cannot create folder " + folder.path.string() + ": " + ec.message());
        } else {
            folder.created = true;
        }
    }
    return folder.path;
}

void Assign(Folder& folder, const fs::path& path) {
    folder.path = path.empty() ? fs::path() : Normalize(path);
    // A newly assigned path has not been created yet, even if the previous one was.
    folder.created = false;
}

}  // namespace

fs::path Paths::PersistentDataPath() {
    PathState& s = State();
    std::lock_guard lock(s.mutex);
    return Resolve(s.persistentData, CurrentDirectory() / "persistent", true);
}

fs::path Paths::DataPath() {
    PathState& s = State();
    std::lock_guard lock(s.mutex);
    return Resolve(s.data, CurrentDirectory() / "data", false);
}

fs::path Paths::StreamingAssetsPath() {
    PathState& s = State();
    std::lock_guard lock(s.mutex);
    // Calls Resolve rather than DataPath(), which would lock the same non-recursive mutex again.
    // Once the default is stored, a later SetDataPath no longer moves this folder.
    const fs::path data = Resolve(s.data, CurrentDirectory() / "data", false);
    return Resolve(s.streamingAssets, data / "StreamingAssets", false);
}

fs::path Paths::TemporaryCachePath() {
    PathState& s = State();
    std::lock_guard lock(s.mutex);
    return Resolve(s.temporaryCache, CurrentDirectory() / "cache", true);
}

void Paths::Configure(const Folders& folders) {
    PathState& s = State();
    // One lock covers the whole set, so a reader cannot see some folders changed and others not
    // yet.
    std::lock_guard lock(s.mutex);
    if (folders.persistentData) Assign(s.persistentData, *folders.persistentData);
    if (folders.data) Assign(s.data, *folders.data);
    if (folders.streamingAssets) Assign(s.streamingAssets, *folders.streamingAssets);
    if (folders.temporaryCache) Assign(s.temporaryCache, *folders.temporaryCache);
}

void Paths::SetPersistentDataPath(const fs::path& path) { Configure({.persistentData = path}); }
void Paths::SetDataPath(const fs::path& path) { Configure({.data = path}); }
void Paths::SetStreamingAssetsPath(const fs::path& path) { Configure({.streamingAssets = path}); }
void Paths::SetTemporaryCachePath(const fs::path& path) { Configure({.temporaryCache = path}); }

void Paths::ResetForTests() {
    PathState& s = State();
    std::lock_guard lock(s.mutex);
    s.persistentData = {};
    s.data = {};
    s.streamingAssets = {};
    s.temporaryCache = {};
}

}  // namespace engine
