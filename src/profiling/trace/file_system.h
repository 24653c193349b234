// A small file and path facade with forward-slash paths, used by the profiling toolkit (session
// cache, file browser) and the trace logger.
//
// Failure contract, per operation:
// - WriteBinary, WriteText, DeleteDirectory and DeleteFile return false on failure and log it.
// - FileExists, DirectoryExists, ReadBinary and ReadText let the failure reach the caller as a
//   std::filesystem::filesystem_error (the script binding turns it into a script error).
// - SearchFiles, SearchDirectories, GetFiles and GetDirectories give none when the root does not
//   exist; a failure while listing is logged and also gives none.
//
// Writes are crash-safe (temporary file, fsync, rename): a crash leaves the old or the new content.
// Main thread (the instance is not locked).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Harbel {

class FileSystem {
public:
    FileSystem() = default;
    virtual ~FileSystem() = default;

    // The engine's persistent data folder, with forward slashes and no trailing slash.
    static std::string persistentDataPath();
    // Created on first access.
    static FileSystem& Instance();

    static std::string UniformDirectorySeparators(std::string path);
    static void UniformDirectorySeparators(std::vector<std::string>& paths);
    // Everything before the last "/", or none when there is no "/".
    static std::optional<std::string> GetParent(std::string_view path);
    // Everything after the last "/" when that slash is neither the first nor the last character;
    // otherwise the whole path.
    static std::string GetFileName(std::string_view path);
    // GetFileName without what follows its last ".".
    static std::string GetFileNameWithoutExtension(std::string_view path);

    virtual bool FileExists(const std::string& path);
    virtual bool DirectoryExists(const std::string& path);
    virtual std::string ReadBinary(const std::string& path);
    // The file as text; a UTF-8 byte order mark is dropped.
    virtual std::string ReadText(const std::string& path);
    virtual bool WriteBinary(const std::string& path, std::string_view bytes);
    virtual bool WriteText(const std::string& path, std::string_view text);
    // Every file (folder) below root, at any depth, whose name matches "*" + keyword + "*" ('*' and
    // '?' in the keyword are wildcards too), uniform separators, sorted.
    virtual std::optional<std::vector<std::string>> SearchFiles(const std::string& root, const std::string& keyword);
    virtual std::optional<std::vector<std::string>> SearchDirectories(const std::string& root, const std::string& keyword);
    // The entries directly below root, as the system spells them, sorted.
    virtual std::optional<std::vector<std::string>> GetFiles(const std::string& root);
    virtual std::optional<std::vector<std::string>> GetDirectories(const std::string& root);
    // Recursive; false (logged) for a folder that does not exist.
    virtual bool DeleteDirectory(const std::string& path);
    // True also when the file did not exist.
    virtual bool DeleteFile(const std::string& path);
};

// Matches a name against a pattern of '*' (any run) and '?' (any one byte).
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace Harbel
