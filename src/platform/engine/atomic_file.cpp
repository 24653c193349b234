/*
 * Reads and writes whole files through POSIX descriptors and reports a failure as step, path and
 * system message. Both writers fill a temporary file with WriteAll and rename it over the target;
 * WriteFileAtomic also flushes the file before the rename and the folder after it, while
 * WriteFileReplacing leaves that to SyncPaths. ReadWholeFile tells a missing file from an
 * unreadable one, and KeepFileAside moves a file to a free name. Error numbers are saved before
 * any cleanup that could change errno.
 */
#include "platform/engine/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Takes the error number as an argument because a close or unlink between the failure and the
// report may overwrite errno.
void SetError(std::string* error, const std::string& step, const fs::path& path, int err) {
    if (error) *error = step + " " + path.string() + ": " + std::strerror(err);
}

// write may take fewer bytes than offered: if 4 of 10 are taken, the loop goes on with the other
// 6. On false, errno is still that of the failed write. Empty input succeeds without a call.
bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal came before anything was written, so the same bytes are offered again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

int FsyncRetry(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

bool WriteFileAtomic(const fs::path& target, std::string_view bytes, std::string* error, const fs::path& tempPath) {
    const fs::path temp = tempPath.empty() ? fs::path(target.string() + ".tmp") : tempPath;
    fs::path folder = target.parent_path();
    // A bare file name has no parent path; "." gives the folder calls below something to open.
    if (folder.empty()) folder = ".";

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        SetError(error, "create folder", folder, ec.value());
        return false;
    }

    // O_TRUNC clears whatever an interrupted earlier write left in the temporary file. A tempPath
    // from the caller must be on the target's file system, or the rename fails.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, "open", temp, errno);
        return false;
    }
    // For failures once the temporary file exists: it is removed, and the target has not been
    // touched.
    auto fail = [&](const char* step, const fs::path& path, int err) {
        SetError(error, step, path, err);
        ::unlink(temp.c_str());
        return false;
    };
    if (!WriteAll(fd, bytes)) {
        const int err = errno;
        ::close(fd);
        return fail("write", temp, err);
    }
    // Must come before the rename; otherwise a power loss could leave the new name pointing at
    // content that never reached the device.
    if (FsyncRetry(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail("fsync", temp, err);
    }
    // A failed close is not retried, since Linux releases the descriptor even then.
    if (::close(fd) != 0) return fail("close", temp, errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail("rename", target, errno);

    // The rename is only durable once the folder's entry is on the device.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        FsyncRetry(dirFd);  // the new content is in place either way; nothing to undo on failure
        ::close(dirFd);
    }
    return true;
}

bool WriteFileReplacing(const fs::path& target, std::string_view bytes, std::string* error) {
    const fs::path temp = target.string() + ".tmp";
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (ec) {
        SetError(error, "create folder", target.parent_path(), ec.value());
        return false;
    }
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, "open", temp, errno);
        return false;
    }
    const bool written = WriteAll(fd, bytes);
    const int err = errno;
    // A length of 0 means up to the end of the file. The result is ignored because this is only a
    // head start, not a guarantee.
    if (written) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // start the write-back, don't wait
    // close comes first in the condition so that it runs even after a failed write; the message
    // then uses the errno saved from the write.
    if (::close(fd) != 0 || !written) {
        SetError(error, written ? "close" : "write", temp, written ? errno : err);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        SetError(error, "rename", target, errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Stops at the first failure, so the paths after it have not been flushed. A read-only descriptor
// is enough for fsync and works for folders too.
bool SyncPaths(const std::vector<fs::path>& paths, std::string* error) {
    for (const fs::path& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            SetError(error, "open", path, errno);
            return false;
        }
        const int rc = FsyncRetry(fd);
        const int err = errno;
        ::close(fd);
        if (rc != 0) {
            SetError(error, "fsync", path, err);
            return false;
        }
    }
    return true;
}

ReadFileResult ReadWholeFile(const fs::path& path, std::string& out, std::string* error) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadFileResult::Missing;
        SetError(error, "open", path, errno);
        return ReadFileResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        SetError(error, "stat", path, err);
        return ReadFileResult::Failed;
    }
    // Opening a folder for reading succeeds, so it is caught here.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetError(error, "read", path, EISDIR);
        return ReadFileResult::Failed;
    }
    // The size only saves reallocations. The loop reads until read returns 0, so a file that grows
    // meanwhile, or one under /proc that reports size 0, is still read to its end.
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            // Drops the part already read, so a caller never sees half a file.
            out.clear();
            SetError(error, "read", path, err);
            return ReadFileResult::Failed;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadFileResult::Ok;
}

fs::path KeepFileAside(const fs::path& path, std::string* error) {
    struct stat st {};
    // lstat looks at a symbolic link itself, so a link whose target is gone still counts as
    // something to move.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) SetError(error, "stat", path, errno);
        return {};
    }
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = path.string() + ".aside-" + std::to_string(n);
        // link + unlink never replaces an existing file, unlike rename.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            // The file has two names at this point. If the old one can't be removed, the new one
            // is dropped again, leaving it where it was.
            if (::unlink(path.c_str()) != 0) {
                const int err = errno;
                ::unlink(aside.c_str());
                SetError(error, "unlink", path, err);
                return {};
            }
            return aside;
        }
        // EEXIST means the number is taken: with .aside-1 present, the next round tries .aside-2.
        if (errno != EEXIST) {
            // File systems without hard links: rename after checking the name is free.
            if (::access(aside.c_str(), F_OK) == 0) continue;
            if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
            SetError(error, "rename", path, errno);
            return {};
        }
    }
    // All names from 1 to 999 are taken; the file stays in place.
    SetError(error, "keep aside", path, EEXIST);
    return {};
}

}  // namespace engine
