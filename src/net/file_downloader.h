// FileDownloader: a GET whose response goes to a file, resuming with byte ranges across attempts.
//
// The body is written to a partial file beside the target (Path + ".part"); the target is replaced
// by it (renamed over it after an fsync) only when the download completes with a 2xx status, so a
// failed or cut download never leaves a broken file under Path. Each attempt asks for the bytes
// after those already written ("N-"); a 206 answer is appended only when its Content-Range starts
// exactly there (and, when it names the total, the finished file must have that size) - any other
// 206 ends the request with an error and the next use starts from byte 0. A 200 answer means the
// server ignored the range: the partial file starts over and later attempts send no range. A 416
// stops ranges as well.
//
// A failed download keeps its partial file for TryResend to resume; the next Init starts afresh.
// Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "net/containers/slist_queue.h"
#include "net/http_request.h"

namespace NetLib {

enum class RangeState : std::int32_t { Enable = 0, Disable = 1, Unavailable = 2, Error = 3 };
const char* ToString(RangeState state);

class FileDownloader : public HttpRequest, public Harbel::List::SlistNode<FileDownloader> {
public:
    static constexpr std::size_t COPY_BUFFER_BYTES = 1024;
    static constexpr const char* PARTIAL_SUFFIX = ".part";

    FileDownloader() = default;
    ~FileDownloader() override;

    // GET with a connect share of 0.75; State Enable; the partial file of an earlier use removed.
    void Init(std::string_view path, std::uint64_t messageId, std::string_view url, std::uint32_t timeoutMs,
              std::uint32_t maxRetry);
    // No range on later attempts.
    void DisableRange() { m_state = RangeState::Disable; }
    // DownloadBytes = 0; the file at Path and the partial file are removed.
    void DeleteFile();

    const std::string& Path() const { return m_path; }
    std::string PartialPath() const { return m_path + PARTIAL_SUFFIX; }
    // Bytes written to the partial file so far.
    std::int64_t DownloadBytes() const { return m_downloadBytes; }
    RangeState State() const { return m_state; }

protected:
    void PrepareRequest() override {}
    void BeginRequest() override;
    void ResetRequest() override {}
    void FinishRequest() override;
    void StartResponse() override;
    void CaptureHeader(const std::string& key, const std::string& value) override;
    void DownloadBody(std::uint32_t bytes) override;
    void FinishResponse() override;
    bool Recycle() override;
    void BeforeCompletion(ResultCode& rcode, std::string& msg) override;

private:
    // How the body of the current attempt is to be written.
    enum class Sink { None, Truncate, AppendChecked };

    bool OpenPartial(bool truncate);
    void ClosePartial();
    void RemovePartial();
    void FailAttempt(const std::string& why);
    bool CommitFile(std::string& error);

    std::string m_path;
    std::int64_t m_downloadBytes = 0;
    RangeState m_state = RangeState::Enable;
    int m_fd = -1;
    Sink m_sink = Sink::None;
    bool m_rangeChecked = false;
    std::int64_t m_rangeStart = -1;   // of this attempt's Content-Range, -1 when none
    std::int64_t m_rangeTotal = -1;   // the total it names, -1 when unknown ("*")
    std::int64_t m_expectedTotal = -1;
    std::string m_failure;            // why this attempt's body was refused
    std::array<std::uint8_t, COPY_BUFFER_BYTES> m_copy{};
};

}  // namespace NetLib
