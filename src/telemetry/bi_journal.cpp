#include "telemetry/bi_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/engine/atomic_file.h"

namespace fs = std::filesystem;

namespace {

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Makes a new or truncated entry of the folder durable.
void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

BIJournal::~BIJournal() { Close(); }

fs::path BIJournal::PathOf(const fs::path& snapshot, std::uint64_t generation) {
    fs::path p = snapshot;
    p += ".j" + std::to_string(generation);
    return p;
}

bool BIJournal::Begin(const fs::path& snapshot, std::uint64_t generation, bool dropOlder, std::string* error) {
    Close();
    const fs::path path = PathOf(snapshot, generation);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = ErrnoText(("cannot start " + path.string()).c_str());
        return false;
    }
    SyncFolder(path.parent_path());
    m_fd = fd;
    m_generation = generation;
    m_bytes = 0;
    m_snapshot = snapshot;
    if (dropOlder) DropBefore(snapshot, generation);
    // Later generations can only be left from an earlier life of the file (a snapshot replaced by
    // an older or a fresh one): reading would chain them after this one.
    std::error_code ec;
    for (std::uint64_t g = generation + 1; g <= generation + 8; ++g) fs::remove(PathOf(snapshot, g), ec);
    return true;
}

void BIJournal::DropBefore(const fs::path& snapshot, std::uint64_t generation) {
    // The generations before this one are covered by the snapshot that names it. (A crash leaves
    // at most one or two; a few more are looked for.)
    std::error_code ec;
    for (std::uint64_t g = generation - 1; g >= 1 && g + 8 >= generation; --g) fs::remove(PathOf(snapshot, g), ec);
}

bool BIJournal::Append(std::string_view lines, std::string* error) {
    if (m_fd < 0) {
        if (error) *error = "the journal is not open";
        return false;
    }
    std::size_t done = 0;
    while (done < lines.size()) {
        const ssize_t n = ::write(m_fd, lines.data() + done, lines.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error) *error = ErrnoText("cannot append to the BI journal");
            Close();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fdatasync(m_fd) != 0) {
        if (error) *error = ErrnoText("cannot flush the BI journal");
        Close();
        return false;
    }
    m_bytes += lines.size();
    return true;
}

void BIJournal::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::vector<std::string> BIJournal::ReadLines(const fs::path& path) {
    std::string text;
    std::vector<std::string> lines;
    if (engine::ReadWholeFile(path, text) != engine::ReadFileResult::Ok) return lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.emplace_back(text, start, nl - start);
    return lines;
}
