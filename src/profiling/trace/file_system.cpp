/*
 * Wraps the standard file system library and the engine's file helpers, and fits paths to forward
 * slashes. Reads go through ReadAll and throw when the file is missing or unreadable, while writes
 * and deletions log the failure and return false. The four listing methods share List and differ
 * in the filter they pass and in whether they descend into subfolders. The path helpers work on
 * text alone and do not touch the disk.
 */
#include "profiling/trace/file_system.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "util/singleton.h"

namespace fs = std::filesystem;

namespace Harbel {
namespace {

void LogFailure(std::string_view operation, const std::string& path, std::string_view message) {
    std::string line = "[FileSystem] ";
    line.append(operation).append(" ").append(path).append(" failed: ").append(message);
    engine::Log::Error(line);
}

// Collects the paths of the entries that keep accepts. A root that is not a folder gives none
// without a log line; an error during the walk is logged and also gives none, so a partial list is
// not returned.
template <class Keep>
std::optional<std::vector<std::string>> List(const std::string& root, bool recursive, Keep keep) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return std::nullopt;
    std::vector<std::string> out;
    auto visit = [&](const fs::directory_entry& entry) {
        if (keep(entry)) out.push_back(entry.path().string());
    };
    if (recursive) {
        // The default options do not follow links to folders, so a link back to a parent cannot
        // cause an endless walk. Folders without read permission are skipped instead of ending the
        // walk.
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec)) visit(*it);
    } else {
        fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec)) visit(*it);
    }
    if (ec) {
        LogFailure("list", root, ec.message());
        return std::nullopt;
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

// Turns the result codes into exceptions: no_such_file_or_directory for a missing file, io_error
// with the reader's text for other failures. Callers can tell the two apart by the code.
std::string ReadAll(const std::string& path) {
    std::string bytes;
    std::string error;
    switch (engine::ReadWholeFile(path, bytes, &error)) {
        case engine::ReadFileResult::Ok: return bytes;
        case engine::ReadFileResult::Missing:
            throw fs::filesystem_error("cannot read file", path, std::make_error_code(std::errc::no_such_file_or_directory));
        case engine::ReadFileResult::Failed: break;
    }
    throw fs::filesystem_error("cannot read file: " + error, path, std::make_error_code(std::errc::io_error));
}

}  // namespace

// Matches the whole name, with ? for one character and * for any run, including an empty one. It
// remembers just the latest star and goes back to it on a mismatch, which needs no recursion. For
// "abcbd" and "*bd" the b at index 1 matches but c does not fit d; the star then takes in more
// until the b at index 3 and the d after it match.
bool MatchesWildcard(std::string_view name, std::string_view pattern) {
    std::size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The star first stands for nothing; star and mark record where to resume if that
            // fails.
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            // The star takes one more character, and matching restarts just behind it in the
            // pattern.
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so the pattern must be too; trailing stars were skipped because they
    // match nothing as well.
    return p == pattern.size();
}

std::string FileSystem::persistentDataPath() { return UniformDirectorySeparators(engine::Paths::PersistentDataPath().string()); }

FileSystem& FileSystem::Instance() { return Singleton<FileSystem>::Instance(); }

std::string FileSystem::UniformDirectorySeparators(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void FileSystem::UniformDirectorySeparators(std::vector<std::string>& paths) {
    for (std::string& p : paths) std::replace(p.begin(), p.end(), '\\', '/');
}

// Cuts at the last slash: "a/b.txt" gives "a", "/a" gives an empty string, "a/b/" gives "a/b", and
// a path without a slash gives none.
std::optional<std::string> FileSystem::GetParent(std::string_view path) {
    const std::string p = UniformDirectorySeparators(std::string(path));
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return p.substr(0, slash);
}

std::string FileSystem::GetFileName(std::string_view path) {
    std::string p = UniformDirectorySeparators(std::string(path));
    const std::size_t slash = p.rfind('/');
    // The path comes back whole when there is no slash, when the only slash is the leading one
    // ("/a") or when it ends in one ("dir/").
    if (slash == std::string::npos || slash == 0 || slash + 1 == p.size()) return p;
    return p.substr(slash + 1);
}

std::string FileSystem::GetFileNameWithoutExtension(std::string_view path) {
    std::string name = GetFileName(path);
    // GetFileName can return text that still holds a slash, as for "/a.txt"; the rest is cut here,
    // leaving "a.txt" and then "a".
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // Only the last extension goes: "b.tar.gz" gives "b.tar".
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return name;
}

bool FileSystem::FileExists(const std::string& path) { return fs::is_regular_file(path); }

bool FileSystem::DirectoryExists(const std::string& path) { return fs::is_directory(path); }

std::string FileSystem::ReadBinary(const std::string& path) { return ReadAll(path); }

std::string FileSystem::ReadText(const std::string& path) {
    std::string text = ReadAll(path);
    // Removes a UTF-8 byte order mark, which would otherwise show up as three stray bytes at the
    // start of the text. ReadBinary keeps it.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

bool FileSystem::WriteBinary(const std::string& path, std::string_view bytes) {
    std::string error;
    if (engine::WriteFileAtomic(path, bytes, &error)) return true;
    LogFailure("write", path, error);
    return false;
}

bool FileSystem::WriteText(const std::string& path, std::string_view text) { return WriteBinary(path, text); }

std::optional<std::vector<std::string>> FileSystem::SearchFiles(const std::string& root, const std::string& keyword) {
    // The stars make the keyword match anywhere in the name, and an empty keyword matches every
    // name. Wildcards inside the keyword keep their meaning.
    const std::string pattern = "*" + keyword + "*";
    auto found = List(root, true, [&](const fs::directory_entry& e) {
        // The error code overload keeps an entry whose type cannot be read from throwing; it is
        // just left out.
        std::error_code ec;
        return e.is_regular_file(ec) && MatchesWildcard(e.path().filename().string(), pattern);
    });
    if (found) UniformDirectorySeparators(*found);
    return found;
}

std::optional<std::vector<std::string>> FileSystem::SearchDirectories(const std::string& root, const std::string& keyword) {
    const std::string pattern = "*" + keyword + "*";
    auto found = List(root, true, [&](const fs::directory_entry& e) {
        std::error_code ec;
        return e.is_directory(ec) && MatchesWildcard(e.path().filename().string(), pattern);
    });
    if (found) UniformDirectorySeparators(*found);
    return found;
}

std::optional<std::vector<std::string>> FileSystem::GetFiles(const std::string& root) {
    return List(root, false, [](const fs::directory_entry& e) {
        std::error_code ec;
        return e.is_regular_file(ec);
    });
}

std::optional<std::vector<std::string>> FileSystem::GetDirectories(const std::string& root) {
    return List(root, false, [](const fs::directory_entry& e) {
        std::error_code ec;
        return e.is_directory(ec);
    });
}

bool FileSystem::DeleteDirectory(const std::string& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        LogFailure("delete folder", path, "no such folder");
        return false;
    }
    // Deletes the folder with everything in it. An error part of the way through can leave some of
    // the content already gone.
    fs::remove_all(path, ec);
    if (!ec) return true;
    LogFailure("delete folder", path, ec.message());
    return false;
}

bool FileSystem::DeleteFile(const std::string& path) {
    std::error_code ec;
    // remove would also delete an empty folder, so folders are refused first.
    if (fs::is_directory(path, ec)) {
        LogFailure("delete file", path, "is a folder");
        return false;
    }
    // A file that does not exist sets no error, so deleting it counts as success, unlike a missing
    // folder in DeleteDirectory.
    fs::remove(path, ec);
    if (!ec) return true;
    LogFailure("delete file", path, ec.message());
    return false;
}

}  // namespace Harbel
