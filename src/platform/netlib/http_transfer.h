// One HTTP attempt on the I/O thread: a libcurl easy handle configured from an HttpAttemptSpec,
// its callbacks turning curl's output into results for the main thread, and its backpressure.
//
// Easy handles are kept between attempts with the options they hold: the next attempt sets only
// the values that may differ, each to the new value or back to curl's default, so nothing of one
// attempt carries into the next. The handle remembers what it last set them to and skips those that
// are already right: a curl_easy_reset and a full set-up per attempt cost the I/O thread more than
// the rest of a small keep-alive request's work on our side.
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

// An easy handle, its option lists and what its fixed options were set for. I/O thread only.
class EasyHandle {
public:
    // Null when curl cannot make a handle.
    static std::unique_ptr<EasyHandle> Create();
    ~EasyHandle();
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;

    // Whether the handle's fixed options suit `spec` (then the attempt keeps them).
    bool Fits(const HttpAttemptSpec& spec) const;
    // Every option back to curl's default, the lists freed.
    void Reset();

private:
    friend class HttpTransfer;
    explicit EasyHandle(CURL* easy) : m_easy(easy) {}

    // Values of the per-attempt options as last set; unknown after a reset.
    struct Applied {
        bool known = false;
        const void* owner = nullptr;  // the transfer the callback data points at
        std::string url, proxy, range;
        long httpVersion = 0, timeoutMs = 0, connectTimeoutMs = 0, lowSpeedLimit = 0, lowSpeedTime = 0;
    };

    CURL* m_easy;
    // curl's error text for the running attempt; the handle owns it, so it lives as long as curl
    // may write to it.
    char m_error[CURL_ERROR_SIZE] = {};
    Applied m_applied;
    curl_slist* m_headers = nullptr;
    curl_slist* m_connectTo = nullptr;
    curl_slist* m_resolve = nullptr;
    // Set when the fixed options below are in place; they have no plain "back to default" value
    // (trusted roots, the method and body options act on each other), so a change resets the handle.
    bool m_configured = false;
    std::string m_caFile;
    std::string m_method;
    bool m_hasBody = false;
    bool m_streamUpload = false;
};

class HttpTransfer {
public:
    // Caps of undelivered body bytes: the transfer's own (spec.maxBufferedBytes) and this total.
    static constexpr std::int64_t kTotalBufferedCap = 8 * 1024 * 1024;

    explicit HttpTransfer(ResultQueue& results);
    ~HttpTransfer();
    // A transfer serves one attempt at a time and is kept for later ones with its buffers.
    // Begin starts an attempt from a clean state; End lets go of what belonged to the ended one
    // (after ReleaseHandle).
    void Begin(std::uint64_t attempt, std::shared_ptr<const HttpAttemptSpec> spec);
    void End();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Configures `handle` (fresh, reset or kept from an earlier attempt) and keeps it. `resolve` is
    // a "+host:port:addr,..." entry of pre-resolved addresses, or empty. Returns "" or why the
    // options were refused.
    std::string Setup(std::unique_ptr<EasyHandle> handle, const std::string& resolve);
    CURL* Easy() const { return m_easy; }
    // After curl_multi_remove_handle: the handle for the next attempt. It keeps its options only
    // when this transfer ended successfully and was never paused; otherwise it is reset.
    std::unique_ptr<EasyHandle> ReleaseHandle();
    std::uint64_t Attempt() const { return m_attempt; }
    // Its place in the I/O loop's list of running transfers (the loop's bookkeeping).
    std::size_t loopIndex = 0;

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

    std::uint64_t m_attempt = 0;
    std::shared_ptr<const HttpAttemptSpec> m_spec;
    ResultQueue& m_results;
    std::unique_ptr<EasyHandle> m_handle;
    CURL* m_easy = nullptr;
    bool m_succeeded = false;
    bool m_everPaused = false;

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
