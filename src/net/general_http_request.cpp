/*
 * Keeps a request's body and its answer in memory and plugs into the send cycle of HttpRequest.
 * Send calls PrepareRequest, which hands the body to the library; header lines and body chunks
 * then come in through CaptureHeader and DownloadBody. A body over the limit is dropped and the
 * reason kept in m_refusal, which BeforeCompletion turns into the final result. Once the last
 * completion is done, FinishRequest empties the buffers and Recycle gives the object back to the
 * manager.
 */
#include "net/general_http_request.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "net/net_lib_manager.h"
#include "platform/engine/log.h"

namespace NetLib {

// The buffer's own pointer accounts for one use, so a count above one means that somebody outside
// holds the array too.
void ResetForReuse(BufferBlock& buffer, std::int32_t max) {
    if (buffer.Data() && buffer.Data().use_count() > 1) {
        buffer.SetData(nullptr, 0);  // shared with someone else: never write into it again
        return;
    }
    buffer.Reset(max);
}

void GeneralHttpRequest::Init(std::uint64_t messageId, std::string_view url, std::string_view method,
                              std::uint32_t timeoutMs, std::uint32_t maxRetry) {
    HttpRequest::Init(messageId, url, method, timeoutMs, 0.75f, maxRetry);
    m_responseHeaders.Clear();
    m_maxResponseBytes = DEFAULT_MAX_RESPONSE_BYTES;
    m_refusal.clear();
}

void GeneralHttpRequest::SetBody(ByteArrayPtr data, std::int32_t bytes) { m_reqBody.SetData(std::move(data), bytes); }
void GeneralHttpRequest::SetBody(ByteArrayPtr data) { m_reqBody.SetData(std::move(data)); }
bool GeneralHttpRequest::AppendBody(const ByteArray& data, std::int32_t bytes) { return m_reqBody.AppendData(data, bytes); }
bool GeneralHttpRequest::AppendBody(const ByteArray& data) { return m_reqBody.AppendData(data); }
bool GeneralHttpRequest::AppendBody(std::string_view bytes) {
    // Checked before the cast, because a longer size does not fit the signed 32-bit length.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    return m_reqBody.AppendData(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
}
void GeneralHttpRequest::SetRequestString(std::string_view text, TextEncoding encoding) { m_reqBody.SetData(text, encoding); }
std::string GeneralHttpRequest::GetResponseString(TextEncoding encoding) const { return m_respBody.GetString(encoding); }

bool GeneralHttpRequest::CompressBody(std::string_view method) {
    // GetHeader gives "" for a missing, null or empty header alike, so in all three cases
    // compression goes ahead.
    if (!GetHeader("Content-Encoding").empty() || m_reqBody.Bytes() <= 0) return false;
    std::string lower(method);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    int windowBits = 0;
    if (lower == "deflate") {
        windowBits = -MAX_WBITS;  // raw stream, no zlib header
    } else if (lower == "gzip") {
        // Adding 16 makes zlib write a gzip header and trailer around the stream.
        windowBits = MAX_WBITS + 16;
    } else {
        engine::Log::Warning("[NetLib] CompressBody: unknown method " + std::string(method));
        return false;
    }
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        engine::Log::Error("[NetLib] CompressBody: deflateInit2 failed");
        return false;
    }
    const auto input = m_reqBody.View();
    // deflateBound is zlib's upper limit for this input, so one deflate call with Z_FINISH can
    // write the whole stream.
    auto output = std::make_shared<ByteArray>(deflateBound(&stream, static_cast<uLong>(input.size())) + 32);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output->data();
    stream.avail_out = static_cast<uInt>(output->size());
    const int rc = deflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    deflateEnd(&stream);
    // Anything but Z_STREAM_END means an incomplete stream. m_reqBody has not been touched yet, so
    // a failure leaves the original body in place.
    if (rc != Z_STREAM_END || produced > static_cast<std::size_t>(INT32_MAX)) {
        engine::Log::Error("[NetLib] CompressBody: deflate failed");
        return false;
    }
    output->resize(produced);
    // Replaces the array that `input` points into; the view must not be used after this.
    m_reqBody.SetData(std::move(output));
    SetHeader("Content-Encoding", method);
    return true;
}

void GeneralHttpRequest::PrepareRequest() {
    const auto body = m_reqBody.View();
    netlib_set_http_request_body(Handler(), body.data(), static_cast<std::uint32_t>(body.size()));
}

// Drops what an earlier attempt received, both when the library retries and on Retain. The request
// body stays, since it is sent again.
void GeneralHttpRequest::ResetRequest() {
    m_responseHeaders.Clear();
    m_respBody.Clear();
    m_refusal.clear();
}

// Shutdown calls this after the completion callback, which can therefore still read the response.
void GeneralHttpRequest::FinishRequest() {
    ResetForReuse(m_reqBody, KEPT_BUFFER_BYTES);
    ResetForReuse(m_respBody, KEPT_BUFFER_BYTES);
}

void GeneralHttpRequest::CaptureHeader(const std::string& key, const std::string& value) { m_responseHeaders.Set(key, value); }

void GeneralHttpRequest::DownloadBody(std::uint32_t bytes) {
    const std::uint8_t* data = Reader().Memory();
    if (bytes == 0 || !data || !m_refusal.empty()) return;
    // Compares with the room left instead of adding up the sizes, which could overflow. With a
    // limit of 100 and 90 bytes held, a chunk of 10 is taken and one of 11 is refused.
    if (bytes > static_cast<std::uint32_t>(m_maxResponseBytes - m_respBody.Bytes())) {
        // Refused before a byte more is kept; the rest of the answer is never read.
        m_refusal = "response body exceeds " + std::to_string(m_maxResponseBytes) + " bytes";
        engine::Log::Error("[NetLib] " + Url() + ": " + m_refusal + "; the request is aborted");
        m_respBody.Clear();
        netlib_abort_http_request(Handler(), m_refusal.c_str());
        return;
    }
    if (!m_respBody.Hold(static_cast<std::int32_t>(bytes))) {
        throw std::length_error("response body too large");
    }
    // The bytes count only after Commit, so a failed read adds nothing to the body. OnDownloadBody
    // catches the exception and aborts the request.
    if (!Reader().Read(m_respBody.HeldSpace(), bytes)) throw std::length_error("body chunk longer than the library's data");
    m_respBody.Commit(static_cast<std::int32_t>(bytes));
}

void GeneralHttpRequest::BeforeCompletion(ResultCode& rcode, std::string& msg) {
    if (m_refusal.empty()) return;
    rcode = ResultCode::Except;
    msg = m_refusal;
}

// False, when there is no manager, tells Shutdown to delete the object.
bool GeneralHttpRequest::Recycle() {
    NetLibManager* manager = NetLibManager::Instance();
    if (!manager) return false;
    manager->ReleaseGeneralHttpRequest(this);
    return true;
}

}  // namespace NetLib
