// The application's folders, as the engine hands them to the framework.
//
// - persistent data: the per-app writable folder that survives restarts and updates (dictionaries,
//   the preference store, the CDN cache);
// - data: the application's own read-only content;
// - streaming assets: raw files shipped with the app (normally below the data folder);
// - temporary cache: writable, may be cleared by the system at any time.
//
// The client sets them from its command line before anything else runs; tests point them at temp
// folders. Unset folders default to folders below the current directory at the time of first use:
// "persistent", "data", "data/StreamingAssets" and "cache". Paths are absolute and carry no
// trailing separator. The two writable folders are created when first asked for (a failure is
// logged; the path is returned anyway so the caller's own write reports the fault).
//
// Thread-safe: worker threads may read the folders.
#pragma once

#include <filesystem>
#include <optional>

namespace engine {

class Paths {
public:
    static std::filesystem::path PersistentDataPath();
    static std::filesystem::path DataPath();
    static std::filesystem::path StreamingAssetsPath();
    static std::filesystem::path TemporaryCachePath();

    // Fields not given keep their value; an empty path returns that folder to its default.
    // Relative paths are made absolute against the current directory now.
    struct Folders {
        std::optional<std::filesystem::path> persistentData;
        std::optional<std::filesystem::path> data;
        std::optional<std::filesystem::path> streamingAssets;
        std::optional<std::filesystem::path> temporaryCache;
    };
    static void Configure(const Folders& folders);

    static void SetPersistentDataPath(const std::filesystem::path& path);
    static void SetDataPath(const std::filesystem::path& path);
    static void SetStreamingAssetsPath(const std::filesystem::path& path);
    static void SetTemporaryCachePath(const std::filesystem::path& path);

    // Test-only: forgets every configured folder (back to the defaults below the current directory).
    static void ResetForTests();
};

}  // namespace engine
