/*
 * Packs a folder into a zip archive and unpacks archives under limits on entry count, total size
 * and compression ratio. Both directions write to a temporary file beside the target, and
 * CommitTemp flushes it and renames it into place, so a failed write leaves an earlier file of
 * that name as it was. UnZip first has CheckedSizes examine the whole archive, then reduces each
 * entry name to a path below the target and extracts it with its declared size as the cap. The
 * helpers report failure by throwing; the two public methods catch standard exceptions, log them
 * and return false.
 */
#include "assets/zip_helper.h"

#include <fcntl.h>
#include <unistd.h>
#include <openssl/rand.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/engine/log.h"

namespace fs = std::filesystem;

namespace {

// zip_discard frees the archive without writing changes, so leaving CreateZip by an exception
// produces no half-built archive. After a successful zip_close the handle is already gone and must
// be released from the pointer.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// A path that cannot be opened throws in both cases. A failed flush throws only for a file; for a
// directory it is tolerated.
void FsyncPath(const fs::path& path, bool directory) {
    const int fd = ::open(path.c_str(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) throw std::runtime_error(SystemError("cannot open " + path.string()));
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0 && !directory) throw std::runtime_error(SystemError("cannot flush " + path.string()));
}

// The order matters: the content is flushed before the rename, so the final name does not point at
// data still unwritten after a crash, and the folder is flushed afterwards so that the rename
// itself lasts. The temporary file must be on the target's file system, which holds because
// callers create it in the same folder.
void CommitTemp(const fs::path& temp, const fs::path& target) {
    FsyncPath(temp, false);
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) throw std::runtime_error("cannot rename " + temp.string() + " to " + target.string() + ": " + ec.message());
    FsyncPath(target.parent_path().empty() ? fs::path(".") : target.parent_path(), true);
}

// The entry name as components below the target, or none when it would leave the target.
std::optional<fs::path> SafeRelativePath(std::string name) {
    // Backslashes become slashes first, so the checks below see one kind of separator and "..\x"
    // is treated like "../x".
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty() || name.front() == '/') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;  // "C:..." drive names
    fs::path out;
    std::size_t start = 0;
    // Start may equal the size, which yields one last empty part for a name ending in a slash.
    // "a/./b//../c.txt" goes through a, a/b and a again to a/c.txt. "a/../../x" meets its second
    // ".." with nothing left to remove and gives none. "a/.." gives an empty path, which stands
    // for the target folder itself.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (out.empty()) return std::nullopt;
            out = out.parent_path();
            continue;
        }
        out /= part;
    }
    return out;
}

// Compares whole components, not characters: for the root /data/out, the path /data/out2/x fails
// at the third component although the text of the root is a prefix of it. Both paths must already
// be normalized, since ".." is not resolved here.
bool IsWithin(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // trailing separator of the root
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// A new file beside `output` under a name nobody can predict, opened exclusively and never through
// a symbolic link, so nothing planted in the target folder can redirect the write.
int CreatePrivateTemp(const fs::path& output, fs::path& temp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint8_t random[8];
        if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("no random bytes for a temporary name");
        char suffix[24];
        // A dot, 16 hex digits and the terminating zero take 18 of the 24 bytes.
        std::snprintf(suffix, sizeof suffix, ".%02x%02x%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2], random[3],
                      random[4], random[5], random[6], random[7]);
        temp = output;
        temp += std::string(suffix) + ".unzip.tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        // Only a name that is already taken is worth another try; any other error would come back.
        // On success the caller owns the descriptor and has to remove the file if it is not
        // committed.
        if (errno != EEXIST) throw std::runtime_error(SystemError("cannot create " + temp.string()));
    }
    throw std::runtime_error("cannot create a temporary file beside " + output.string());
}

// Writes entry `index` to `output`; at most `allowed` bytes (what it declared, within the limits).
void ExtractEntry(zip_t* archive, zip_uint64_t index, const fs::path& output, std::uint64_t allowed) {
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) throw std::runtime_error(std::string("cannot open entry: ") + zip_strerror(archive));
    fs::path temp;
    const int fd = CreatePrivateTemp(output, temp);
    std::uint64_t written = 0;
    char buffer[4096];
    bool ok = true;
    std::string error;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            error = std::string("cannot read entry: ") + zip_file_strerror(file.get());
            break;
        }
        if (n == 0) break;
        written += static_cast<std::uint64_t>(n);
        // The check comes before the write, so a chunk that crosses the cap does not reach the
        // disk. With 5000 bytes allowed, a first chunk of 4096 is written and a second of 4096
        // brings the count to 8192 and ends the extraction.
        if (written > allowed) {
            ok = false;
            error = "entry inflates beyond its declared size";
            break;
        }
        const char* p = buffer;
        std::size_t left = static_cast<std::size_t>(n);
        while (left > 0) {
            // write may take fewer bytes than offered, so the loop advances by what was accepted
            // and retries when a signal interrupts it.
            const ssize_t w = ::write(fd, p, left);
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                error = SystemError("cannot write " + temp.string());
                break;
            }
            p += w;
            left -= static_cast<std::size_t>(w);
        }
        // The break in the inner loop leaves only that loop; this one stops reading after a write
        // error.
        if (!ok) break;
    }
    ::close(fd);
    if (!ok) {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed removal cannot hide the
        // error reported next.
        fs::remove(temp, ec);
        throw std::runtime_error(error);
    }
    try {
        CommitTemp(temp, output);
    } catch (...) {
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
}

}  // namespace

bool ZipHelper::CreateZip(const std::string& sourceFilePath, const std::string& destinationZipFilePath, const std::string& filter) {
    // Declared outside the try block so that the handler can remove the file. While it is empty,
    // no temporary name has been chosen and there is nothing to remove.
    fs::path temp;
    try {
        std::string source = sourceFilePath;
        if (source.empty() || source.back() != '/') source += '/';
        const fs::path root(source);
        if (!fs::is_directory(root)) throw std::runtime_error("source folder not found: " + sourceFilePath);
        // Made absolute because the walk below compares it with absolute paths, even when the
        // source folder was given as a relative one.
        const fs::path dest = fs::absolute(destinationZipFilePath);
        if (!dest.parent_path().empty()) fs::create_directories(dest.parent_path());
        temp = dest;
        temp += ".zip.tmp";

        int zerr = 0;
        // ZIP_TRUNCATE ignores the content of a temporary file left by an interrupted run.
        ZipPtr archive(zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr));
        if (!archive) {
            zip_error_t e;
            zip_error_init_with_code(&e, zerr);
            const std::string msg = zip_error_strerror(&e);
            zip_error_fini(&e);
            throw std::runtime_error("cannot create " + temp.string() + ": " + msg);
        }
        // All entries get the time of this run, not the modification time of their files.
        const std::time_t now = std::time(nullptr);
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            if (!it->is_regular_file()) continue;
            const fs::path path = it->path();
            // The destination may lie in the source folder; an earlier archive or a leftover
            // temporary file must not be packed into the new one.
            if (fs::absolute(path) == dest || fs::absolute(path) == temp) continue;
            // The filter is a plain, case-sensitive substring of the whole path, folders included:
            // ".lua" accepts both "src/a.lua" and "src/a.lua.bak".
            if (!filter.empty() && path.string().find(filter) == std::string::npos) continue;
            // Entry names are relative to the source folder and use forward slashes: with the
            // source "data", the file "data/ui/a.txt" is stored as "ui/a.txt".
            const std::string name = path.lexically_relative(root).generic_string();
            // A length of -1 means up to the end of the file. The content is read during
            // zip_close, so the files must stay in place until then.
            zip_source_t* src = zip_source_file_create(path.c_str(), 0, -1, nullptr);
            if (!src) throw std::runtime_error("cannot read " + path.string());
            const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // The archive takes over the source only when the add succeeds; after a failure it
                // still belongs to this code.
                zip_source_free(src);
                throw std::runtime_error("cannot add " + name + ": " + zip_strerror(archive.get()));
            }
            zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
            zip_file_set_mtime(archive.get(), static_cast<zip_uint64_t>(index), now, 0);
        }
        // Compression and writing happen here. On failure the handle stays valid and ZipCloser
        // discards it; on success it no longer exists, hence the release below.
        if (zip_close(archive.get()) != 0) throw std::runtime_error(std::string("cannot write archive: ") + zip_strerror(archive.get()));
        archive.release();  // closed
        if (!fs::exists(temp)) {
            // libzip writes nothing for an archive without entries; an empty zip is 22 bytes.
            static const char kEmpty[22] = {'P', 'K', 5, 6};
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, kEmpty, sizeof kEmpty) != static_cast<ssize_t>(sizeof kEmpty)) {
                if (fd >= 0) ::close(fd);
                throw std::runtime_error(SystemError("cannot write " + temp.string()));
            }
            ::close(fd);
        }
        CommitTemp(temp, dest);
        return true;
    } catch (const std::exception& e) {
        std::error_code ec;
        if (!temp.empty()) fs::remove(temp, ec);
        engine::Log::Error(std::string("ZipHelper CreateZip exception ") + e.what());
        return false;
    }
}

namespace {

// The declared size of every entry, after the archive as a whole is checked against `limits`.
std::vector<std::uint64_t> CheckedSizes(zip_t* archive, std::uint64_t archiveBytes, const UnZipLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) throw std::runtime_error("cannot count the entries");
    if (static_cast<std::uint64_t>(count) > limits.maxEntries)
        throw std::runtime_error("the archive has " + std::to_string(count) + " entries, more than " + std::to_string(limits.maxEntries));
    std::vector<std::uint64_t> sizes;
    sizes.reserve(static_cast<std::size_t>(count));
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The valid mask tells which fields were filled in; without the size bit, st.size means
        // nothing and could not serve as a cap.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw std::runtime_error(std::string("cannot read an entry's size: ") + zip_strerror(archive));
        sizes.push_back(st.size);
        // Clamping keeps the sum from wrapping round. With a limit of 100, sizes of 60 and 2^64-1
        // add up to 60 + 101 = 161 and are refused, whereas the plain sum would wrap to 59 and
        // pass.
        total += std::min<std::uint64_t>(st.size, limits.maxTotalBytes + 1);
        if (total > limits.maxTotalBytes)
            throw std::runtime_error("the archive inflates to more than " + std::to_string(limits.maxTotalBytes) + " bytes");
    }
    constexpr std::uint64_t kRatioFloor = 1u << 20;
    // The ratio counts only above 1 MiB of output, so small, highly compressible archives pass.
    // The division drops the fraction: 5,000,000 bytes from a 10,000-byte archive give 500,
    // refused under a limit of 100, while 100.9 would count as 100 and pass. The max avoids
    // dividing by zero.
    if (total > kRatioFloor && total / std::max<std::uint64_t>(archiveBytes, 1) > limits.maxRatio)
        throw std::runtime_error("the archive inflates " + std::to_string(total / std::max<std::uint64_t>(archiveBytes, 1)) +
                                 " times its size, more than " + std::to_string(limits.maxRatio));
    return sizes;
}

}  // namespace

// An empty path or one that is not a regular file returns false without a log line; later failures
// are logged. Extraction is not undone as a whole: entries written before an error stay in the
// target. Skipped entries only log a warning and do not change the result.
bool ZipHelper::UnZip(const std::string& zipFilePath, const std::string& unZipDir, const UnZipLimits& limits) {
    if (zipFilePath.empty()) return false;
    try {
        if (!fs::is_regular_file(zipFilePath)) return false;
        std::string target = unZipDir;
        if (target.empty()) {
            const fs::path zip(zipFilePath);
            // Without a target folder, "data/ui.zip" is unpacked into "data/ui".
            target = (zip.parent_path() / zip.stem()).string();
        }
        if (target.back() != '/') target += '/';
        fs::create_directories(target);
        // canonical needs an existing path, so the folder is created first. It resolves symbolic
        // links, which makes the root comparable with the resolved folder of each entry below.
        const fs::path root = fs::canonical(target);

        int zerr = 0;
        ZipPtr archive(zip_open(zipFilePath.c_str(), ZIP_RDONLY, &zerr));
        if (!archive) {
            zip_error_t e;
            zip_error_init_with_code(&e, zerr);
            const std::string msg = zip_error_strerror(&e);
            zip_error_fini(&e);
            throw std::runtime_error("cannot open " + zipFilePath + ": " + msg);
        }
        // The whole archive is checked before the first entry is written, so one over the limits
        // leaves no extracted files.
        const std::vector<std::uint64_t> sizes = CheckedSizes(archive.get(), fs::file_size(zipFilePath), limits);
        const auto count = static_cast<zip_int64_t>(sizes.size());
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
            if (!raw) throw std::runtime_error(std::string("cannot read entry name: ") + zip_strerror(archive.get()));
            const std::string name = raw;
            const auto relative = SafeRelativePath(name);
            if (!relative) {
                engine::Log::Warning("ZipHelper UnZip skipped an entry outside the target folder: " + name);
                continue;
            }
            // The raw name decides, because SafeRelativePath drops the trailing separator: "maps/"
            // and "maps" both become the path maps, but only the first is a folder. name.back() is
            // valid here since an empty name was refused above.
            const bool folderEntry = name.back() == '/' || name.back() == '\\' || relative->empty();
            const fs::path output = (root / *relative).lexically_normal();
            const fs::path folder = folderEntry ? output : output.parent_path();
            if (!IsWithin(output, root)) {
                engine::Log::Warning("ZipHelper UnZip skipped an entry outside the target folder: " + name);
                continue;
            }
            fs::create_directories(folder);
            // A folder inside the target that links elsewhere must not carry files out of it.
            if (!IsWithin(fs::canonical(folder), root)) {
                engine::Log::Warning("ZipHelper UnZip skipped an entry outside the target folder: " + name);
                continue;
            }
            if (folderEntry) continue;
            // A symbolic link under the file's name is removed rather than followed, so the entry
            // becomes a regular file and the link's destination stays unchanged.
            if (fs::is_symlink(output)) fs::remove(output);
            // The cap is the size declared at the same index. When two entries resolve to one
            // path, the later one replaces the earlier file through the rename.
            ExtractEntry(archive.get(), static_cast<zip_uint64_t>(i), output, sizes[static_cast<std::size_t>(i)]);
        }
        return true;
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("ZipHelper UnZip exception ") + e.what());
        return false;
    }
}
