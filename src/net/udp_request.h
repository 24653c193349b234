// UdpRequest: one reusable datagram exchange through the native network library. The request
// datagram goes to "udp://host:port" (a channel of the address table or a direct address); the
// library resends it until the answer with the same message identifier (bytes 0-7, little-endian)
// arrives or the retries run out.
//
// Taken from NetLibManager's pools, configured, sent, and ended by exactly one completion, which
// runs whether or not the network manager is working. A completion callback that calls Retain()
// keeps the request (its response emptied) for a later Send; otherwise it returns to its pool.
// A request that has already ended ignores Send, Abort and Discard (logged), so it can never be
// ended or pooled twice; Generation() changes with every Init.
//
// Threads: main thread only; library callbacks arrive inside netlib_handle_response. Exceptions
// from hooks and callbacks are logged and never unwind into the library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/guarded_callback.h"
#include "net/int_ptr_cursor.h"
#include "net/result_code.h"
#include "platform/netlib/netlib.h"

namespace NetLib {

class UdpRequest {
public:
    using CompletionCallback = Callback<void()>;
    using CheckResponseCallback = Callback<std::string()>;

    virtual ~UdpRequest();
    UdpRequest(const UdpRequest&) = delete;
    UdpRequest& operator=(const UdpRequest&) = delete;

    // Sets the four fields, clears the callbacks, RefCount 1.
    void Init(std::uint64_t messageId, std::string_view url, std::uint32_t timeoutMs, std::uint32_t maxRetry);
    // Result texts emptied, RefCount + 1.
    void Retain();
    void SetCallback(CompletionCallback callback, Lifetime owner = {});
    void SetCheckResponse(CheckResponseCallback check, Lifetime owner = {});
    void Send();
    void Abort(std::string_view msg);
    // Ends a request that is not in the library at once with Unavailable (one in the library is
    // aborted instead).
    void Discard(std::string_view msg);
    void Destroy();

    std::uint64_t MessageId() const { return m_messageId; }
    const std::string& Url() const { return m_url; }
    std::uint32_t TimeoutMs() const { return m_timeoutMs; }
    std::uint32_t MaxRetry() const { return m_maxRetry; }
    ResultCode Rcode() const { return m_rcode; }
    const std::string& ErrorMsg() const { return m_errorMsg; }
    const std::string& RealUrl() const { return m_realUrl; }
    const std::string& Host() const { return m_host; }
    int RefCount() const { return m_refCount; }
    bool InLibrary() const { return m_handler != nullptr; }
    std::uint64_t Generation() const { return m_generation; }
    // In its pool (idle), waiting for the next Create….
    bool IsPooled() const { return m_pooled; }

protected:
    UdpRequest() = default;

    virtual void PrepareRequest() = 0;
    virtual void BeginRequest() = 0;
    virtual void ResetRequest() = 0;
    virtual void FinishRequest() = 0;
    virtual void CaptureDatagram(std::uint32_t bytes) = 0;
    // Fills Writer() with the datagram of an attempt; the default refuses (logged) and sends none.
    virtual std::uint32_t GenerateDatagram();
    virtual bool Recycle() { return false; }

    // While in the library (PrepareRequest): the datagram to send.
    void SetUploadDatagram(const void* data, std::uint32_t bytes);
    // Registers the generate-datagram callback (the byte count is not passed on).
    void SetUploadCallback(std::int64_t bytes);

    netlib_udp_request* Handler() const { return m_handler; }
    IntPtrReader& Reader() { return m_reader; }
    IntPtrWriter& Writer() { return m_writer; }

    void Shutdown(ResultCode rcode, std::string_view msg);

private:
    static UdpRequest* FromContext(void* context);
    static void OnBegin(void* context);
    static void OnReset(void* context);
    static void OnFinish(void* context, std::int32_t resultCode);
    static void OnCaptureDatagram(void* context, const std::uint8_t* data, std::uint32_t length);
    static std::uint32_t OnGenerateDatagram(void* context, std::uint8_t* buffer, std::uint32_t capacity);
    static const char* OnCheckResponse(void* context);
    void HookFailed(const char* where);
    void EndedTwice(const char* operation) const;

    std::uint64_t m_messageId = 0;
    std::string m_url;
    std::uint32_t m_timeoutMs = 0;
    std::uint32_t m_maxRetry = 0;
    ResultCode m_rcode = ResultCode::Unknown;
    std::string m_errorMsg;
    std::string m_realUrl;
    std::string m_host;
    IntPtrReader m_reader;
    IntPtrWriter m_writer;
    GuardedCallback<void()> m_callback;
    std::uint64_t m_callbackSerial = 0;
    GuardedCallback<std::string()> m_checkResponse;
    std::string m_checkText;
    netlib_udp_request* m_handler = nullptr;
    int m_refCount = 0;
    std::uint64_t m_generation = 0;
    bool m_destroyed = false;
    bool m_pooled = false;
    friend class NetLibManager;  // keeps m_pooled
};

}  // namespace NetLib
