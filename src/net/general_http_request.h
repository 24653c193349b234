// GeneralHttpRequest: an HTTP request whose body and response live in memory.
//
// The request body is ReqBody (SetBody refers to the caller's array, AppendBody copies); the
// response body collects in RespBody and the response headers (names lower-case) in
// ResponseHeaders. After the request ends both buffers are emptied; arrays of up to 8192 bytes are
// kept for the next use of the pooled object, unless something outside still shares them (a
// caller's array given to SetBody, a response array a caller kept), which are let go instead so a
// later use can never write into them. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/buffer_block.h"
#include "net/containers/slist_queue.h"
#include "net/http_request.h"

namespace NetLib {

class GeneralHttpRequest : public HttpRequest, public Harbel::List::SlistNode<GeneralHttpRequest> {
public:
    static constexpr std::int32_t KEPT_BUFFER_BYTES = 8192;
    // What one response body may hold once decoded (a small gzip answer may inflate a thousandfold).
    static constexpr std::int32_t DEFAULT_MAX_RESPONSE_BYTES = 64 * 1024 * 1024;

    GeneralHttpRequest() = default;

    // HttpRequest::Init with a connect share of 0.75; the response headers are cleared.
    void Init(std::uint64_t messageId, std::string_view url, std::string_view method, std::uint32_t timeoutMs,
              std::uint32_t maxRetry);

    // The body refers to the caller's array (no copy).
    void SetBody(ByteArrayPtr data, std::int32_t bytes);
    void SetBody(ByteArrayPtr data);
    // Copies to the end of the body. False (logged) on a bad length.
    bool AppendBody(const ByteArray& data, std::int32_t bytes);
    bool AppendBody(const ByteArray& data);
    bool AppendBody(std::string_view bytes);
    void SetRequestString(std::string_view text, TextEncoding encoding = TextEncoding::UTF8);
    std::string GetResponseString(TextEncoding encoding = TextEncoding::UTF8) const;
    // The most bytes the response body may hold after decoding; a longer answer ends the request
    // with Except and the message "response body exceeds <n> bytes". Init restores the default.
    std::int32_t MaxResponseBytes() const { return m_maxResponseBytes; }
    void SetMaxResponseBytes(std::int32_t bytes) { m_maxResponseBytes = bytes > 0 ? bytes : DEFAULT_MAX_RESPONSE_BYTES; }
    // The request body's array and its used length.
    const ByteArrayPtr& Body() const { return m_reqBody.Data(); }
    std::int32_t ContentLength() const { return m_reqBody.Bytes(); }

    // Compresses the whole body with "deflate" (raw RFC 1951) or "gzip" (RFC 1952), compared
    // without regard to case, and sets "Content-Encoding" to `method` as given. False, changing
    // nothing, when the body is empty, "Content-Encoding" is already set, or the method is another.
    bool CompressBody(std::string_view method);

    BufferBlock& ReqBody() { return m_reqBody; }
    const BufferBlock& ReqBody() const { return m_reqBody; }
    BufferBlock& RespBody() { return m_respBody; }
    const BufferBlock& RespBody() const { return m_respBody; }
    const HeaderMap& ResponseHeaders() const { return m_responseHeaders; }
    // A response header by its lower-case name; "" when absent.
    std::string GetResponseHeader(std::string_view name) const { return m_responseHeaders.Get(name); }

protected:
    void PrepareRequest() override;
    void BeginRequest() override {}
    void ResetRequest() override;
    void FinishRequest() override;
    void StartResponse() override {}
    void CaptureHeader(const std::string& key, const std::string& value) override;
    void DownloadBody(std::uint32_t bytes) override;
    void FinishResponse() override {}
    bool Recycle() override;
    void BeforeCompletion(ResultCode& rcode, std::string& msg) override;

private:
    std::int32_t m_maxResponseBytes = DEFAULT_MAX_RESPONSE_BYTES;
    std::string m_refusal;  // why this attempt's answer was refused; "" when it was not
    BufferBlock m_reqBody;
    BufferBlock m_respBody;
    HeaderMap m_responseHeaders;
};

// Empties a buffer for reuse: keeps its array only when it is at most `max` bytes and nobody else
// shares it.
void ResetForReuse(BufferBlock& buffer, std::int32_t max);

}  // namespace NetLib
