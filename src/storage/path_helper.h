// The writable folders of the framework and small file helpers. Main thread (PathHelper's
// answers may also be read from workers).
#pragma once

#include <string>
#include <string_view>

class PathHelper {
public:
    // The engine's persistent-data folder followed by "/".
    static std::string GetWritablePath();
    // GetWritablePath() + "cdn/": the CDN file cache.
    static std::string GetCdnPath();
    // The extension of the last path segment including its dot ("a/b.tar.gz" gives ".gz"), or the
    // empty string when it has none (a trailing dot counts as none).
    static std::string GetExtension(std::string_view input);
};

class FileHelper {
public:
    // True when it deleted the file. A null or empty path logs "file path is null", a missing file
    // "file not exist" (both info); a failed delete logs an error. Never throws.
    static bool RemoveFile(const char* fullPath);
    static bool RemoveFile(const std::string& fullPath) { return RemoveFile(fullPath.c_str()); }
};
