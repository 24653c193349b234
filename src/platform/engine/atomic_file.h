// Whole-file reads and crash-safe whole-file writes, the one way the framework writes its files.
//
// WriteFileAtomic writes the bytes to a temporary file in the target's folder, flushes it to the
// device (fsync), renames it over the target and fsyncs the folder, so a crash or power loss at any
// moment leaves either the old or the new content under the target name, never neither and never a
// mixture. The target is never deleted first.
//
// Thread-safe as far as the file system is: two writers of the same target must not run at once
// (they would share the temporary file); callers serialise their own saves.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Writes `bytes` to `target` through `tempPath` (default: target + ".tmp"), creating the target's
// folder when missing. On failure returns false, sets `error` (when given) to the failing step and
// the system's message, removes the temporary file and leaves the target as it was.
bool WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::string* error = nullptr, const std::filesystem::path& tempPath = {});

// The same replacement without waiting for the device: temporary file, rename over the target, no
// fsync (the device starts writing the pages back at once, so a later fsync finds them written). A crash of the process leaves the old or the new content (the kernel holds the written
// pages); a power loss before SyncPaths may leave the target short or empty. For batches whose
// commit point comes later: write each file with this, then SyncPaths the files and folders
// before anything that names them is committed.
bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes, std::string* error = nullptr);

// fsyncs every path (files and folders alike), in the order given; missing paths are skipped (a
// later write or removal replaced them). False with `error` at the first that fails.
bool SyncPaths(const std::vector<std::filesystem::path>& paths, std::string* error = nullptr);

enum class ReadFileResult { Ok, Missing, Failed };

// Reads the whole file into `out`. Missing: no such file (out empty). Failed: it exists but could
// not be read (out empty, `error` set).
ReadFileResult ReadWholeFile(const std::filesystem::path& path, std::string& out, std::string* error = nullptr);

// Moves a file that could not be read or was refused out of the way before anything replaces it,
// so what it held can still be recovered: renames `path` to "<name>.aside-<n>" in the same folder
// (the first n from 1 not yet taken). Returns the new path, or an empty path when there was nothing
// to move or the rename failed (`error` set then). Callers log the move with their own tag.
std::filesystem::path KeepFileAside(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace engine
