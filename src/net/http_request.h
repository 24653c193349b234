// HttpRequest: one reusable HTTP exchange through the native network library.
//
// Taken from NetLibManager's pools (never constructed by callers), configured, sent, and ended by
// exactly one completion: the callback runs once with Rcode(), Status() and ErrorMsg() set, while
// the network manager is working. Afterwards the request returns to its pool unless the callback
// kept it with Retain() or sent it again with TryResend(). Failures never surface from Send: they
// arrive as that completion (Unavailable, the library's Error/Timeout/Except/Abort, Not2xx).
//
// Life: pooled -> Init (RefCount 1) -> configured -> Send (in the library) -> callbacks -> finish
// -> completion -> retained/resent (RefCount > 0) or FinishRequest + back to the pool. Discard and
// Abort before Send end it at once. A request that has already ended (RefCount 0, pooled) ignores
// Send, Abort and Discard (logged), so it can never be ended or pooled twice. A pointer to a
// request stays valid while the caller holds a reference; Generation() changes with every Init, so
// a holder can tell that a pooled object was handed to someone else.
//
// Threads: main thread only. Every library callback arrives inside netlib_handle_response on the
// main thread; an exception thrown by a hook or a callback is logged and never unwinds into the
// library (a hook that throws aborts its request; a throwing completion callback still lets the
// request be recycled).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/guarded_callback.h"
#include "net/header_map.h"
#include "net/int_ptr_cursor.h"
#include "net/result_code.h"
#include "platform/netlib/netlib.h"

namespace NetLib {

class HttpRequest {
public:
    using CompletionCallback = Callback<void()>;
    using CheckResponseCallback = Callback<std::string()>;

    virtual ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Every option back to its default; RefCount 1. (UseHttp3 is kept from the last use.)
    void Init(std::uint64_t messageId, std::string_view url, std::string_view method, std::uint32_t timeoutMs,
              float connectTimeoutRatio, std::uint32_t maxRetry);

    // A null value means "no such header": it is neither sent nor signed. An empty value is sent as
    // "name;". Blanks around a value are removed (logged once per request): receivers strip them,
    // so they could never be part of a signature that verifies.
    void SetHeader(std::string_view key, std::optional<std::string_view> value);
    // Values used from the next attempt on (library retries and resends).
    void SetRetryHeader(std::string_view key, std::optional<std::string_view> value);
    // The header's value; "" when absent or null.
    std::string GetHeader(std::string_view key) const;
    // Connects to `ip` instead of resolving the host; with a non-empty `channel`, the URL becomes
    // channel + the path and query of the current URL.
    void SetConnectIp(std::optional<std::string_view> ip, std::string_view channel = {});
    void SetProxy(std::optional<std::string_view> proxy);
    void SetLowSpeedThreshold(std::int64_t speed, std::int64_t time);
    // Appends "start-end" (or "start-" when end < start) to the pending ranges, "," separated;
    // they go with the next attempt only.
    void SetRange(std::int64_t start, std::int64_t end);
    void SetLogAll();
    void SetLogFail();
    void SetPreferHttp3(bool enable);
    // The completion callback, optionally owned by a script host (see guarded_callback.h).
    void SetCallback(CompletionCallback callback, Lifetime owner = {});
    // A check of each completed attempt: a non-empty text refuses the answer with that reason.
    void SetCheckResponse(CheckResponseCallback check, Lifetime owner = {});

    void Send();
    // In the library: aborted there, ending with Abort through its finish. Otherwise ends at once
    // with Abort and msg.
    void Abort(std::string_view msg);
    // Ends a request that is not in the library at once with Unavailable and msg (one that is in the
    // library is aborted instead, ending with Abort).
    void Discard(std::string_view msg);
    // Prepares a second use (from the completion callback): status and texts cleared, RefCount + 1,
    // retry headers merged into the headers.
    void Retain();
    // With MaxRetry > 0: MaxRetry - 1, Retain, Send, true. Otherwise false and nothing happens.
    bool TryResend();
    // Ends the object for good; called by the network manager for pooled objects only.
    void Destroy();

    std::uint64_t MessageId() const { return m_messageId; }
    const std::string& Url() const { return m_url; }
    const std::optional<std::string>& Ip() const { return m_ip; }
    const std::string& Method() const { return m_method; }
    const std::optional<std::string>& Proxy() const { return m_proxy; }
    std::uint32_t TimeoutMs() const { return m_timeoutMs; }
    float ConnectTimeoutRatio() const { return m_connectTimeoutRatio; }
    // Retries allowed; after the completion, the retries the library made.
    std::uint32_t MaxRetry() const { return m_maxRetry; }
    const HeaderMap& Headers() const { return m_headers; }
    const HeaderMap& RetryHeaders() const { return m_retryHeaders; }
    NetLibLogLevel LogLevel() const { return m_logLevel; }
    bool UseHttp3() const { return m_useHttp3; }
    const std::string& Range() const { return m_range; }
    ResultCode Rcode() const { return m_rcode; }
    int Status() const { return m_status; }
    const std::string& Desc() const { return m_desc; }
    const std::string& ErrorMsg() const { return m_errorMsg; }
    const std::string& RealUrl() const { return m_realUrl; }
    const std::string& Host() const { return m_host; }
    const std::string& ProxyType() const { return m_proxyType; }
    int RefCount() const { return m_refCount; }
    bool InLibrary() const { return m_handler != nullptr; }
    std::uint64_t Generation() const { return m_generation; }
    // In its pool (idle), waiting for the next Create….
    bool IsPooled() const { return m_pooled; }

protected:
    HttpRequest() = default;

    virtual void PrepareRequest() = 0;
    virtual void BeginRequest() = 0;
    virtual void ResetRequest() = 0;
    virtual void FinishRequest() = 0;
    virtual void StartResponse() = 0;
    virtual void CaptureHeader(const std::string& key, const std::string& value) = 0;
    virtual void DownloadBody(std::uint32_t bytes) = 0;
    virtual void FinishResponse() = 0;
    // Streams the request body through Writer(); the default refuses (logged) and ends the body.
    virtual std::uint32_t UploadBody();
    // Returns the object to its pool; false: the object is destroyed instead.
    virtual bool Recycle() { return false; }
    // Runs just before the completion callback with the outcome about to be reported; a subclass
    // may turn it into a failure (a download that cannot be committed).
    virtual void BeforeCompletion(ResultCode& /*rcode*/, std::string& /*msg*/) {}

    // For subclasses that stream a body.
    void SetUploadBody(const void* data, std::uint32_t bytes);
    void SetUploadCallback(std::int64_t bytes);

    netlib_http_request* Handler() const { return m_handler; }
    IntPtrReader& Reader() { return m_reader; }
    IntPtrWriter& Writer() { return m_writer; }
    HeaderMap& MutableHeaders() { return m_headers; }

    // Ends the request with this outcome (see the class comment).
    void Shutdown(ResultCode rcode, std::string_view msg);

private:
    // One completion: the completion hook, then the callback.
    void Complete(ResultCode rcode, std::string_view msg);
    std::optional<std::string_view> TrimmedHeaderValue(std::string_view key, std::optional<std::string_view> value);
    static HttpRequest* FromContext(void* context);
    static void OnBegin(void* context);
    static void OnReset(void* context);
    static void OnFinish(void* context, std::int32_t resultCode);
    static void OnStartResponse(void* context, std::int32_t status, const char* reason, std::int64_t contentLength);
    static void OnCaptureHeader(void* context, const char* line, std::uint32_t length);
    static void OnDownloadBody(void* context, const std::uint8_t* data, std::uint32_t length);
    static void OnFinishResponse(void* context);
    static std::uint32_t OnUploadBody(void* context, std::uint8_t* buffer, std::uint32_t capacity);
    static const char* OnCheckResponse(void* context);
    // A hook threw inside a library callback: log it and abort the request.
    void HookFailed(const char* where);
    void AppendHeaderLine(const HeaderEntry& entry);
    void EndedTwice(const char* operation) const;

    std::uint64_t m_messageId = 0;
    std::string m_url;
    std::optional<std::string> m_ip;
    std::string m_method;
    std::optional<std::string> m_proxy;
    std::uint32_t m_timeoutMs = 0;
    float m_connectTimeoutRatio = 0;
    std::uint32_t m_maxRetry = 0;
    HeaderMap m_headers;
    HeaderMap m_retryHeaders;
    NetLibLogLevel m_logLevel = NetLibLogLevel::None;
    bool m_useHttp3 = false;
    std::string m_range;
    std::int64_t m_lowSpeedLimit = 0;
    std::int64_t m_lowSpeedTime = 0;
    ResultCode m_rcode = ResultCode::Unknown;
    int m_status = 0;
    std::string m_desc;
    std::string m_errorMsg;
    std::string m_realUrl;
    std::string m_host;
    std::string m_proxyType;
    IntPtrReader m_reader;
    IntPtrWriter m_writer;
    GuardedCallback<void()> m_callback;
    GuardedCallback<std::string()> m_checkResponse;
    std::string m_checkText;  // what OnCheckResponse hands the library
    std::uint64_t m_callbackSerial = 0;  // changes with every SetCallback
    std::string m_line;        // scratch header line
    std::string m_headerName;  // scratch of OnCaptureHeader
    std::string m_headerValue;
    netlib_http_request* m_handler = nullptr;
    int m_refCount = 0;
    // Ends of sends started inside the completion callback wait for it to return.
    struct DeferredEnd {
        ResultCode rcode;
        std::string msg;
    };
    bool m_completing = false;
    bool m_trimLogged = false;
    std::optional<DeferredEnd> m_deferredEnd;
    std::string m_deferredMsg;
    std::uint64_t m_generation = 0;
    bool m_destroyed = false;
    bool m_pooled = false;
    friend class NetLibManager;  // keeps m_pooled
};

}  // namespace NetLib
