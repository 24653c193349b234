// The on-device developer code folder (<writable>/Lua/) and how a downloaded code archive replaces
// it: the archive is checked first (a zip, within the entry and size caps), unpacked beside the
// folder, and only then swapped in, so a refused or failed archive leaves the previous folder as
// it was. Main thread; the calls block while they unpack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CodeArchiveLimits {
    std::size_t maxArchiveBytes = 64u << 20;        // the downloaded zip itself
    std::uint64_t maxUnpackedBytes = 256ull << 20;  // all entries inflated
    std::int64_t maxEntries = 20000;
};

// True when `zipPath` is a zip archive whose entries, counted as they inflate (not as they claim),
// stay within the limits. `error` says why not.
bool CheckCodeArchive(const std::string& zipPath, const CodeArchiveLimits& limits, std::string& error);

// Unpacks the checked archive into `folder` (its entries outside the folder are skipped by
// ZipHelper::UnZip), replacing what was there only once everything is unpacked. False with
// `error` set, the previous folder untouched, when anything fails.
bool ReplaceFolderFromArchive(const std::string& zipPath, const std::string& folder, std::string& error);
