// One HTTP attempt on the I/O thread: a libcurl easy handle configured from an HttpAttemptSpec,
// its callbacks turning curl's output into results for the main thread, and its backpressure.
//
// I/O thread only: configuring the handle here keeps it in this thread's cache (a handle set up
// on the main thread costs both threads cache misses, more than the set-up itself). Header lines
// are gathered until the final header block ends, then handed over at once (start-response needs
// the Content-Length); interim 1xx blocks are skipped.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/netlib/io_messages.h"

namespace netlib {

class ResultQueue;

class HttpTransfer {
public:
    // Caps of undelivered body bytes: the transfer's own (spec.maxBufferedBytes) and this total.
    static constexpr std::int64_t kTotalBufferedCap = 8 * 1024 * 1024;

    HttpTransfer(std::uint64_t attempt, std::shared_ptr<const HttpAttemptSpec> spec, ResultQueue& results);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Configures the (fresh or reset) easy handle. `resolve` is a "+host:port:addr,..." entry of
    // pre-resolved addresses, or empty. Returns "" or why the options were refused.
    std::string Setup(CURL* easy, const std::string& resolve);
    CURL* Easy() const { return m_easy; }
    std::uint64_t Attempt() const { return m_attempt; }

    // The transfer ended (curl's message); posts HttpDone, which takes the spec back to the main
    // thread (nothing reads it after the end).
    void Complete(CURLcode code);

    // Backpressure: resumes a paused download once the main thread has taken enough of its bytes.
    bool IsReceivePaused() const { return m_recvPaused; }
    void TryResume(std::int64_t totalUndelivered);

    // Streamed upload: bytes the main thread produced for this transfer.
    void AddUpload(std::vector<std::uint8_t>&& data, bool eof);

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnRead(char* buffer, size_t size, size_t count, void* self);

    void HeaderLine(const char* data, size_t size);
    size_t Body(const char* data, size_t size);
    size_t Read(char* buffer, size_t size);
    void ApplyPause();

    std::uint64_t m_attempt;
    std::shared_ptr<const HttpAttemptSpec> m_spec;
    ResultQueue& m_results;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    curl_slist* m_connectTo = nullptr;
    curl_slist* m_resolve = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};

    // Response state.
    bool m_inHeaderBlock = false;
    bool m_headersDone = false;
    bool m_dropped = false;  // a 502/503 answer that will be retried: nothing of it is delivered
    std::int32_t m_status = 0;
    std::string m_reason;
    std::string m_headerBlock;  // as in IoResult: lines with a NUL after each
    std::vector<std::uint32_t> m_lineLengths;

    std::shared_ptr<FlowControl> m_flow;
    bool m_recvPaused = false;

    // Streamed upload state.
    std::vector<std::uint8_t> m_upload;
    std::size_t m_uploadOffset = 0;
    bool m_uploadEof = false;
    bool m_uploadAsked = false;
    bool m_sendPaused = false;
};

}  // namespace netlib
