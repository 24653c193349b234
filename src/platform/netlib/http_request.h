// The object behind a netlib_http_request handle: options, callbacks, outcome and flow state.
//
// Main thread only. Setters validate and store; a refused value does not change the request's
// other options but marks it, so the next attempt finishes with EXCEPT instead of being sent
// altered. The Library (library.h) owns the flow fields.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/netlib/io_messages.h"
#include "platform/netlib/netlib.h"
#include "platform/netlib/request_common.h"

namespace netlib {

struct Channel;

struct HttpOptions {
    std::uint64_t messageId = 0;
    std::string method = "GET";
    std::string url;
    std::uint32_t timeoutMs = 0;
    float connectRatio = 1.0f;
    std::uint32_t maxRetry = 0;
    std::int64_t lowSpeedLimit = 0;
    std::int64_t lowSpeedTime = 0;
    std::string connectIp;
    std::string proxy;
    std::string range;  // one attempt only
    std::int32_t logLevel = NETLIB_LOG_NONE;
    std::shared_ptr<const std::vector<std::uint8_t>> body;
    std::vector<std::string> headers;
    long httpVersion = 0;  // 0: HTTP/2 over TLS when offered, else HTTP/1.1
    std::int64_t maxBufferedBytes = 1024 * 1024;
    std::string refused;  // why an option was refused; "" when none
};

struct HttpCallbacks {
    Callback<netlib_begin_callback> begin;
    Callback<netlib_reset_callback> reset;
    Callback<netlib_finish_callback> finish;
    Callback<netlib_start_response_callback> startResponse;
    Callback<netlib_capture_header_callback> captureHeader;
    Callback<netlib_download_body_callback> downloadBody;
    Callback<netlib_finish_response_callback> finishResponse;
    Callback<netlib_upload_body_callback> uploadBody;
    std::int64_t uploadLength = 0;
    Callback<netlib_check_response_callback> checkResponse;
};

struct HttpOutcome {
    std::uint32_t retryCount = 0;
    std::string realUrl;
    std::string channelIp;
    std::string proxyType;
    std::string errorMessage;
    std::int32_t status = 0;
};

class HttpRequest {
public:
    HttpOptions options;
    HttpCallbacks callbacks;
    HttpOutcome outcome;

    // Setters (validation included).
    void SetMethod(const char* method);
    void SetUrl(const char* url);
    void SetConnectIp(const char* ip);
    void SetProxy(const char* proxy);
    void SetRange(const char* range);
    void SetBody(const void* data, std::uint32_t length);
    bool AppendHeader(const char* line);
    void RemoveHeader(const char* name);
    // Returns "" when accepted.
    std::string SetConfig(const std::string& key, const std::string& value);

    // Options back to their defaults, callbacks cleared, outcome emptied.
    void ResetAll();

    // The frozen options of one attempt. Returns "" or why it cannot be sent.
    std::string BuildSpec(HttpAttemptSpec& spec, const std::string& url, const std::string& caFile,
                          bool dropRetryStatus) const;
    static std::string ProxyType(const std::string& proxy);

    // Flow state (Library only).
    RequestState state = RequestState::Idle;
    std::uint64_t performSeq = 0;  // changes with every perform; stale pending steps compare it
    std::uint64_t attempt = 0;     // current I/O attempt id, 0 when none
    bool responseOpen = false;     // start-response delivered, finish-response owed
    bool released = false;         // the caller let go of the handle; freed after its finish
    int finishCode = 0;            // Finishing: the decided result
    std::string finishText;
    std::shared_ptr<Channel> channel;
    std::size_t startHost = 0;
    std::int64_t uploaded = 0;
    std::chrono::steady_clock::time_point performedAt;

private:
    void Refuse(const std::string& why);
};

}  // namespace netlib
