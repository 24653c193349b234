#include "profiling/trace/file_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"
#include "profiling/trace/profiling_clock.h"
#include "util/utf.h"

namespace fs = std::filesystem;

namespace Harbel::Trace {
namespace {

// Time prefixes come from tables: an entry costs no formatting.
struct PrefixTables {
    // Each cell has room for the terminating zero: "07:" needs 4 bytes, "07" needs 3. Write passes
    // the lengths 3, 3 and 2 to leave it out.
    char hours[24][4];
    char minutes[60][4];
    char seconds[60][3];
    PrefixTables() {
        for (int i = 0; i < 24; ++i) std::snprintf(hours[i], sizeof hours[i], "%02d:", i);
        for (int i = 0; i < 60; ++i) std::snprintf(minutes[i], sizeof minutes[i], "%02d:", i);
        for (int i = 0; i < 60; ++i) std::snprintf(seconds[i], sizeof seconds[i], "%02d", i);
    }
};
const PrefixTables& Tables() {
    static const PrefixTables tables;
    return tables;
}

// The replacement rule of the BI records: each maximal invalid subsequence becomes one U+FFFD.
constexpr utf::Utf8Errors UTF8_ERRORS = utf::Utf8Errors::MaximalSubpart;

bool IsWellFormedUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const utf::Decoded d = utf::DecodeUtf8(text, pos, UTF8_ERRORS);
        if (!d.valid) return false;
        pos += d.length;
    }
    return true;
}

// Append passes the buffer on once it holds this many bytes. The constructor reserves twice as
// much, so ordinary entries do not make the buffer grow.
constexpr std::size_t HANDOVER_BYTES = 8192;
constexpr std::int64_t FLUSH_AFTER = 65535;

// Permission failures are worth a line; the rest (disk full, folder gone) are input/output
// failures, which stay silent.
bool IsInputOutputError(int error) { return error != EACCES && error != EPERM && error != EROFS; }

}  // namespace

// Marks the logger at work, so its own failure reports are not written back into it.
class FileLogger::Busy {
public:
    // m_entered is set from the old flag before the body raises it. Only the outermost Busy
    // therefore clears the flag, and a Flush called from Write leaves it raised for the rest of
    // Write.
    explicit Busy(FileLogger& logger) : m_logger(logger), m_entered(!logger.m_busy) { logger.m_busy = true; }
    ~Busy() {
        if (m_entered) m_logger.m_busy = false;
    }
    bool entered() const { return m_entered; }

private:
    FileLogger& m_logger;
    bool m_entered;
};

FileLogger::FileLogger() { m_buffer.reserve(HANDOVER_BYTES * 2); }

FileLogger::~FileLogger() {
    // Raised so that an error logged by a failing last write cannot re-enter Write through a log
    // listener.
    Busy busy(*this);
    CloseWriter();
}

std::optional<std::int64_t> FileLogger::RotatedSuffix(std::string_view fileName, std::string_view baseName) {
    // A name equal to the base name is the current file and has no suffix, so it is refused here.
    // That keeps it out of the deletion in UpdateSavedLogs.
    if (fileName.size() <= baseName.size() || fileName.substr(0, baseName.size()) != baseName) return std::nullopt;
    const std::string_view digits = fileName.substr(baseName.size());
    // Nineteen digits give at most 9999999999999999999, which still fits unsigned 64 bits, so the
    // loop cannot overflow. The check after the loop then refuses values above the signed maximum.
    if (digits.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

bool FileLogger::Init(const std::string& filename, const std::string& location, int fileSize, int fileCount) {
    Busy busy(*this);
    // Text buffered under the previous settings goes to the previous file before the path changes.
    CloseWriter();
    m_logFileName = filename;
    m_logFileLocation = location;
    std::replace(m_logFileLocation.begin(), m_logFileLocation.end(), '\\', '/');
    m_fileSizeLimit = fileSize;
    m_fileCountLimit = std::max(0, fileCount);
    m_dataSinceLastFlush = 0;
    m_currentLogFilePath = m_logFileLocation + "/" + m_logFileName;
    std::error_code ec;
    fs::create_directories(m_logFileLocation, ec);
    if (ec || !fs::is_directory(m_logFileLocation)) {
        engine::Log::Error("[HarbelLogger] cannot create the log folder " + m_logFileLocation + ": " +
                           (ec ? ec.message() : std::string("not a folder")));
        return false;
    }
    UpdateSavedLogs();
    return true;
}

void FileLogger::Write(std::string_view tag, std::string_view message) {
    Busy busy(*this);
    if (!busy.entered() || m_error) return;
    const std::int64_t second = ProfilingClock::LocalNow().WholeSeconds();
    if (second != m_prefixSecond) {
        const LocalDateTime::Fields f = LocalDateTime{second * 1000000}.Split();
        m_hour = f.hour;
        m_minute = f.minute;
        m_second = f.second;
        m_prefixSecond = second;
    }
    const PrefixTables& t = Tables();
    Append(std::string_view(t.hours[m_hour], 3));
    Append(std::string_view(t.minutes[m_minute], 3));
    Append(std::string_view(t.seconds[m_second], 2));
    Append(tag);
    if (IsWellFormedUtf8(message)) {
        Append(message);
    } else {
        // The log file stays text: bytes that are no UTF-8 become U+FFFD, as in the BI record.
        m_sanitized.clear();
        utf::AppendSanitizedUtf8(m_sanitized, message, UTF8_ERRORS);
        Append(m_sanitized);
    }
    Append("\n");
    if (m_dataSinceLastFlush > FLUSH_AFTER) Flush();
}

void FileLogger::Append(std::string_view piece) {
    // A piece can fail in the middle of a line; the remaining pieces of that line are then dropped
    // here.
    if (m_error) return;
    if (m_fd < 0 && !Open()) return;
    m_buffer.append(piece);
    m_dataSinceLastFlush += static_cast<std::int64_t>(piece.size());
    if (m_buffer.size() >= HANDOVER_BYTES) WriteOut();
}

bool FileLogger::Open() {
    if (m_currentLogFilePath.empty()) {
        Fail(ENOENT, "write before Init");
        return false;
    }
    // O_APPEND puts each write at the end of the file, so a log left by an earlier run is
    // continued.
    m_fd = ::open(m_currentLogFilePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        Fail(errno, "open");
        return false;
    }
    return true;
}

bool FileLogger::WriteOut() {
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        // write may take only part of the data; done moves past that part and the loop offers the
        // rest. An interrupted call is repeated, any other error ends in Fail, which also empties
        // the buffer.
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno, "write");
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
    return true;
}

void FileLogger::CloseWriter() {
    if (m_fd < 0) return;
    if (!m_buffer.empty() && !WriteOut()) return;  // Fail closed it
    ::close(m_fd);
    m_fd = -1;
    m_dataSinceLastFlush = 0;
}

void FileLogger::Flush() {
    Busy busy(*this);
    if (m_fd < 0) return;
    if (!WriteOut()) return;
    m_dataSinceLastFlush = 0;
    CheckSize();
}

void FileLogger::CheckSize() {
    struct stat st{};
    // The size comes from the file itself, so text from earlier runs counts too. It is exact only
    // after WriteOut, which Flush calls first.
    if (::stat(m_currentLogFilePath.c_str(), &st) != 0 || st.st_size < m_fileSizeLimit) return;
    CloseWriter();
    if (m_error) return;
    std::int64_t suffix = std::stoll(ProfilingClock::LocalNow().CompactStamp());
    // Keeps the suffixes strictly increasing. If the newest saved suffix is 2401020304050607 and
    // the clock gives the same or a smaller value, the new one is 2401020304050608.
    if (!m_savedSuffixes.empty() && m_savedSuffixes.back() >= suffix) suffix = m_savedSuffixes.back() + 1;
    char digits[24];
    // Padding to 16 digits keeps a leading zero of the stamp that the conversion to a number
    // dropped.
    std::snprintf(digits, sizeof digits, "%016lld", static_cast<long long>(suffix));
    const std::string target = m_currentLogFilePath + digits;
    // The writer is closed by now, so the next entry opens a new file under the old path.
    if (::rename(m_currentLogFilePath.c_str(), target.c_str()) != 0) {
        Fail(errno, "rotate");
        return;
    }
    UpdateSavedLogs();
}

void FileLogger::UpdateSavedLogs() {
    const std::size_t before = m_savedLogs.size();
    m_savedLogs.clear();
    m_savedSuffixes.clear();
    std::vector<std::pair<std::int64_t, std::string>> found;
    std::error_code ec;
    fs::directory_iterator it(m_logFileLocation, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto suffix = RotatedSuffix(name, m_logFileName);
        std::error_code typeError;
        if (!suffix || !it->is_regular_file(typeError)) continue;
        found.emplace_back(*suffix, m_logFileLocation + "/" + name);
    }
    std::string failure;
    if (ec) {
        failure = ec.message();
    } else {
        // Pairs sort by suffix first, so the oldest files come first as numbers, whatever their
        // digit count.
        std::sort(found.begin(), found.end());
        // With 5 files found and a limit of 3 the surplus is 2: indexes 0 and 1 are deleted, 2 to
        // 4 are kept. A limit of 0 deletes them all.
        const std::size_t surplus =
            found.size() > static_cast<std::size_t>(m_fileCountLimit) ? found.size() - static_cast<std::size_t>(m_fileCountLimit) : 0;
        for (std::size_t i = 0; i < surplus && failure.empty(); ++i) {
            fs::remove(found[i].second, ec);
            if (ec) failure = "cannot delete " + found[i].second + ": " + ec.message();
        }
        if (failure.empty()) {
            for (std::size_t i = surplus; i < found.size(); ++i) {
                m_savedSuffixes.push_back(found[i].first);
                m_savedLogs.push_back(std::move(found[i].second));
            }
            return;
        }
    }
    engine::Log::Error("[HarbelLogger] updating the rotated logs failed (" + std::to_string(before) + " listed): " + failure);
}

std::optional<std::string> FileLogger::GetLog() {
    Busy busy(*this);
    if (!busy.entered() || m_currentLogFilePath.empty()) return std::nullopt;
    UpdateSavedLogs();
    std::error_code ec;
    if (m_savedLogs.empty() && !fs::is_regular_file(m_currentLogFilePath, ec) && m_buffer.empty()) return std::nullopt;
    // Hands the buffered text to the system, so the read below includes the newest entries.
    CloseWriter();
    UpdateSavedLogs();
    std::string out;
    std::string bytes, error;
    for (const std::string& path : m_savedLogs) {
        if (engine::ReadWholeFile(path, bytes, &error) != engine::ReadFileResult::Ok) {
            engine::Log::Error("[HarbelLogger] cannot read " + path + (error.empty() ? std::string() : ": " + error));
            return std::nullopt;
        }
        out += bytes;
        out += '\n';
    }
    switch (engine::ReadWholeFile(m_currentLogFilePath, bytes, &error)) {
        case engine::ReadFileResult::Ok: out += bytes; break;
        // No current file is normal right after a rotation; the rotated files alone make up the
        // result.
        case engine::ReadFileResult::Missing: break;
        case engine::ReadFileResult::Failed:
            engine::Log::Error("[HarbelLogger] cannot read " + m_currentLogFilePath + ": " + error);
            return std::nullopt;
    }
    return out;
}

void FileLogger::Fail(int error, std::string_view what) {
    std::string text(what);
    text.append(" ").append(m_currentLogFilePath).append(": ").append(std::strerror(error));
    m_error = text;  // first: the report below must find the logger already silent
    m_buffer.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Logged last, when the buffer is empty and the descriptor closed, so the logger's state is
    // settled before other code runs.
    if (!IsInputOutputError(error)) engine::Log::Error("[HarbelLogger] " + text);
}

}  // namespace Harbel::Trace
