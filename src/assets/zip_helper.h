// Zip archives over folders (libzip), used by the Lua debugging tools and callable from scripts.
//
// Main thread or any single thread; the calls block until the archive is written or extracted.
#pragma once

#include <cstdint>
#include <string>

// What one UnZip may write; an archive beyond them is refused before anything is written (by the
// sizes its directory declares), and an entry that inflates beyond what it declared is stopped.
struct UnZipLimits {
    std::uint64_t maxEntries = 10000;
    std::uint64_t maxTotalBytes = 256u << 20;
    // Inflated bytes per archive byte, checked once the archive inflates to more than 1 MiB.
    std::uint64_t maxRatio = 200;
};

class ZipHelper {
public:
    // Zips every file below `sourceFilePath` whose path contains `filter` (every file when the
    // filter is empty), in the order the file system lists them, descending into folders as they
    // come. Entries are named by the path relative to the source folder ('/' separated), stamped
    // with the current time, deflated at level 6. The archive is written crash-safely (temp file,
    // fsync, rename). False with the error logged ("ZipHelper CreateZip ...") on any failure; the
    // destination is then unchanged.
    static bool CreateZip(const std::string& sourceFilePath, const std::string& destinationZipFilePath,
                          const std::string& filter = "");

    // Extracts the archive into `unZipDir` (or, when empty, a folder beside the zip named after it
    // without its extension), creating folders as needed; each file is written crash-safely.
    // Entries whose path would land outside the target folder (absolute names, drive names, "..",
    // or a folder inside that links elsewhere) are skipped with a warning. False when the zip path
    // is empty or missing, or on any failure ("ZipHelper UnZip exception " + message logged), an
    // archive beyond `limits` included. Each file goes through a temporary file of a private name,
    // created exclusively and never through a link.
    static bool UnZip(const std::string& zipFilePath, const std::string& unZipDir = "", const UnZipLimits& limits = {});
};
