#include "net/file_downloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "net/header_line.h"
#include "net/net_lib_manager.h"
#include "platform/engine/log.h"

namespace NetLib {

namespace {

// Flushes the directory entry, so that a completed rename also survives a power loss. This is best
// effort: failures are not reported.
void SyncFolder(const std::string& file) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

const char* ToString(RangeState state) {
    switch (state) {
        case RangeState::Enable: return "Enable";
        case RangeState::Disable: return "Disable";
        case RangeState::Unavailable: return "Unavailable";
        case RangeState::Error: return "Error";
    }
    // Reached only for a value outside the enumeration.
    return "Error";
}

FileDownloader::~FileDownloader() { ClosePartial(); }

void FileDownloader::Init(std::string_view path, std::uint64_t messageId, std::string_view url, std::uint32_t timeoutMs,
                          std::uint32_t maxRetry) {
    HttpRequest::Init(messageId, url, "GET", timeoutMs, 0.75f, maxRetry);
    ClosePartial();
    m_path.assign(path);
    m_state = RangeState::Enable;
    m_downloadBytes = 0;
    m_sink = Sink::None;
    m_failure.clear();
    // Runs after m_path is assigned, so it removes a leftover beside the new target rather than
    // the old one.
    RemovePartial();
}

void FileDownloader::DeleteFile() {
    ClosePartial();
    m_downloadBytes = 0;
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
    RemovePartial();
}

// Leaves m_fd open on success and -1 on failure. With truncate the file starts empty; without it,
// writes go to the end.
bool FileDownloader::OpenPartial(bool truncate) {
    ClosePartial();
    const std::string partial = PartialPath();
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    m_fd = ::open(partial.c_str(), flags, 0644);
    if (m_fd < 0) return false;
    if (!truncate) {
        // Appending is only right when the file holds exactly the bytes counted so far.
        struct stat st {};
        // With 500 bytes counted, a file of 480 is refused, as appending would leave a gap. A
        // missing file is created empty and so passes only when the count is 0.
        if (::fstat(m_fd, &st) != 0 || st.st_size != m_downloadBytes) {
            ClosePartial();
            return false;
        }
    }
    return true;
}

void FileDownloader::ClosePartial() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void FileDownloader::RemovePartial() {
    // Without a path the name would be just the suffix, a file in the working directory.
    if (m_path.empty()) return;
    ::unlink(PartialPath().c_str());
}

// Gives up on the current attempt. The reason is stored before the abort so that BeforeCompletion
// can report it, and with the file closed and the sink at None any further body data is ignored.
void FileDownloader::FailAttempt(const std::string& why) {
    engine::Log::Warning("[NetLib] FileDownloader " + m_path + ": " + why);
    m_failure = why;
    m_sink = Sink::None;
    ClosePartial();
    if (Handler()) netlib_abort_http_request(Handler(), why.c_str());
}

void FileDownloader::BeginRequest() {
    // The library pairs every start of a response with its finish; closing here as well keeps an
    // attempt that ended mid-body from leaving the file open for the next one.
    ClosePartial();
    m_sink = Sink::None;
    m_rangeChecked = false;
    // The count is never negative, so -1 cannot match it: a 206 without a usable Content-Range is
    // refused.
    m_rangeStart = -1;
    m_rangeTotal = -1;
    m_expectedTotal = -1;
    // The open end (-1) asks for everything from the first missing byte. In any other state no
    // range is sent and the whole file is requested.
    if (m_state == RangeState::Enable) SetRange(m_downloadBytes, -1);
}

void FileDownloader::StartResponse() {
    switch (Status()) {
        case 200:
            if (m_state == RangeState::Enable) m_state = RangeState::Unavailable;  // the range was ignored
            // Reset together with the truncation, to keep the count equal to the file size.
            m_downloadBytes = 0;
            if (!OpenPartial(true)) {
                FailAttempt("Failed to open file " + m_path);
                return;
            }
            m_sink = Sink::Truncate;
            break;
        case 206:
            // Opened once the Content-Range header has shown where these bytes belong.
            m_sink = Sink::AppendChecked;
            break;
        case 416:
            // The sink stays None, so the body of this answer is not written. FinishResponse turns
            // the state into Disable, and the next attempt asks for the whole file.
            m_state = RangeState::Error;
            break;
        default:
            break;
    }
}

void FileDownloader::CaptureHeader(const std::string& key, const std::string& value) {
    if (key != "content-range") return;
    // Parsing can fail after the start was already stored, as with "bytes 5-9/x", so both values
    // are put back to unknown.
    if (!ParseContentRange(value, m_rangeStart, m_rangeTotal)) {
        m_rangeStart = -1;
        m_rangeTotal = -1;
    }
}

void FileDownloader::DownloadBody(std::uint32_t bytes) {
    // The check runs once per attempt, on the first chunk, when the headers have been captured. If
    // 500 bytes are held, only an answer starting at byte 500 is appended.
    if (m_sink == Sink::AppendChecked && !m_rangeChecked) {
        m_rangeChecked = true;
        if (m_rangeStart != m_downloadBytes) {
            const std::int64_t had = m_downloadBytes;
            // The bytes cannot be placed: start the next use from scratch, without ranges.
            m_downloadBytes = 0;
            RemovePartial();
            m_state = RangeState::Disable;
            FailAttempt("the partial answer starts at byte " + std::to_string(m_rangeStart) + ", expected " +
                        std::to_string(had));
            return;
        }
        if (!OpenPartial(false)) {
            FailAttempt("Failed to open file " + m_path);
            return;
        }
        // Set only for an accepted 206. After a 200 it stays -1 and BeforeCompletion skips the
        // size comparison.
        m_expectedTotal = m_rangeTotal;
    }
    if (m_fd < 0) return;  // a body that does not go to the file (error statuses)
    std::uint32_t left = bytes;
    while (left > 0) {
        const std::size_t chunk = left < COPY_BUFFER_BYTES ? left : COPY_BUFFER_BYTES;
        if (!Reader().Read(m_copy.data(), chunk)) {
            FailAttempt("body chunk longer than the library's data");
            return;
        }
        std::size_t done = 0;
        // write may take fewer bytes than offered, so the rest is offered again; an interrupted
        // call is simply repeated.
        while (done < chunk) {
            const ssize_t n = ::write(m_fd, m_copy.data() + done, chunk - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                FailAttempt("Failed to write file " + m_path + ": " + std::strerror(errno));
                return;
            }
            done += static_cast<std::size_t>(n);
        }
        // Counted only once the whole chunk is in the file, so the count never runs ahead of the
        // data.
        m_downloadBytes += static_cast<std::int64_t>(chunk);
        left -= static_cast<std::uint32_t>(chunk);
    }
}

void FileDownloader::FinishResponse() {
    if (m_sink == Sink::AppendChecked && !m_rangeChecked) DownloadBody(0);  // an empty 206 still gets checked
    ClosePartial();
    // Both states last only until the response ends; from then on later attempts send no range.
    if (m_state == RangeState::Unavailable || m_state == RangeState::Error) m_state = RangeState::Disable;
}

bool FileDownloader::CommitFile(std::string& error) {
    const std::string partial = PartialPath();
    // O_CREAT lets a download with no body bytes still produce an empty target file.
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "Failed to open file " + m_path;
        return false;
    }
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0 && st.st_size == m_downloadBytes;
    // The data is flushed before the rename, so that the target name never points to content that
    // a crash could still lose.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!sized) {
        error = "the partial file of " + m_path + " does not hold the downloaded bytes";
        return false;
    }
    // Both names are in the same folder, so rename replaces the target in one step and readers see
    // either the old file or the new one.
    if (!synced || ::rename(partial.c_str(), m_path.c_str()) != 0) {
        error = "Failed to write file " + m_path + ": " + std::strerror(errno);
        return false;
    }
    SyncFolder(m_path);
    return true;
}

void FileDownloader::BeforeCompletion(ResultCode& rcode, std::string& msg) {
    ClosePartial();
    // Comes first, because an aborted attempt carries a less precise result than the stored
    // reason. Clearing it keeps the reason from leaking into a resend.
    if (!m_failure.empty()) {
        rcode = ResultCode::Except;
        msg = m_failure;
        m_failure.clear();
        return;
    }
    if (rcode != ResultCode::Succeeded) return;  // the partial file stays for a resend to resume
    if (m_expectedTotal >= 0 && m_downloadBytes != m_expectedTotal) {
        rcode = ResultCode::Except;
        msg = "downloaded " + std::to_string(m_downloadBytes) + " bytes of " + std::to_string(m_expectedTotal);
        return;
    }
    std::string error;
    if (!CommitFile(error)) {
        engine::Log::Error("[NetLib] FileDownloader: " + error);
        rcode = ResultCode::Error;
        msg = error;
    }
}

void FileDownloader::FinishRequest() {
    ClosePartial();
    // After a successful commit the partial name no longer exists and this does nothing; otherwise
    // it discards the bytes kept for resuming.
    RemovePartial();
    m_sink = Sink::None;
}

bool FileDownloader::Recycle() {
    NetLibManager* manager = NetLibManager::Instance();
    // False tells the caller that no manager took the object back.
    if (!manager) return false;
    manager->ReleaseFileDownloader(this);
    return true;
}

}  // namespace NetLib
