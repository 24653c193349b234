/*
 * Builds the framework's folder paths by joining strings and deletes single files, logging why a
 * deletion did not happen.
 */
#include "storage/path_helper.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"

std::string PathHelper::GetWritablePath() { return engine::Paths::PersistentDataPath().string() + "/"; }

std::string PathHelper::GetCdnPath() { return GetWritablePath() + "cdn/"; }

std::string PathHelper::GetExtension(std::string_view input) {
    // Only the last segment is searched, so the dot of "a.b/c" does not count. A leading dot does:
    // ".cfg" is returned whole.
    const std::size_t slash = input.find_last_of('/');
    const std::string_view segment = slash == std::string_view::npos ? input : input.substr(slash + 1);
    const std::size_t dot = segment.find_last_of('.');
    if (dot == std::string_view::npos || dot + 1 == segment.size()) return {};
    return std::string(segment.substr(dot));
}

bool FileHelper::RemoveFile(const char* fullPath) {
    if (fullPath == nullptr || *fullPath == '\0') {
        engine::Log::Info("file path is null");
        return false;
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link is itself removed, even when its target is
    // missing. A directory is reported like a missing file.
    if (::lstat(fullPath, &st) != 0 || S_ISDIR(st.st_mode)) {
        engine::Log::Info("file not exist");
        return false;
    }
    if (::unlink(fullPath) != 0) {
        engine::Log::Error(std::string("[File]delete file ") + fullPath + " exception: " + std::strerror(errno));
        return false;
    }
    return true;
}
