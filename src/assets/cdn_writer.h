// CDNWriter: writes one file of the CDN cache safely.
//
// The bytes go to a temporary file beside the target ("temp_" + the target's file name), which is
// flushed to the device (fsync) and renamed over the target, so a reader sees the old content or
// the new, never a missing or half-written file, and a crash at any point leaves one of the two.
// The file output runs on the engine's worker pool; the continuation (the callback) runs on the
// main thread in a later frame.
//
// Writes of the same target are serialised in the order they were asked for: a write starts only
// when the previous one of that target has finished (they would share the temporary file). Writes
// of different targets run at the same time.
//
// Failures are logged ("[File][CDNWriter]...") and reported as callback(false); nothing throws.
// The operations are for the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CDNWriter {
public:
    using Callback = std::function<void(bool ok)>;

    // Writes `bytes` (none: refused) to `fullPath`, creating its folder. The callback (may be
    // empty) runs exactly once on the main thread: inside this call when the write is refused
    // (empty path or no bytes: "...content or path is null"; no folder part: "...directory is
    // null"), otherwise in a later frame. A callback that throws is logged.
    static void WriteFileBytesAsync(const std::string& fullPath, std::optional<std::vector<std::uint8_t>> bytes,
                                    Callback callback = nullptr);

    // Creates the folder that is to hold `fullPath` (nothing for an empty path or one without a
    // folder part). False with the error logged when it cannot be created.
    static bool CreateDirectoryIfNotExist(const std::string& fullPath);

    // Writes asked for and not yet called back (all targets).
    static int PendingCount();
    // The temporary file a write of `fullPath` goes through.
    static std::string TempPathFor(const std::string& fullPath);
    // Test-only: forgets the writes in flight (their callbacks never run).
    static void ResetForTests();
};
