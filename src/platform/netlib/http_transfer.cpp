#include "platform/netlib/http_transfer.h"

#include <algorithm>
#include <cstring>

#include "platform/netlib/io_queues.h"
#include "platform/netlib/text.h"

namespace netlib {

namespace {

bool IsMethod(const std::string& method, const char* name) { return method == name; }

// An empty body counts only for methods that carry one: a GET stays without Content-Length.
bool HasBody(const HttpAttemptSpec& s) {
    return s.streamUpload || (s.body && !s.body->empty()) || IsMethod(s.method, "POST") || IsMethod(s.method, "PUT") ||
           IsMethod(s.method, "PATCH");
}

bool ListIs(const curl_slist* list, const std::string& only) {
    return list && !list->next && only == list->data;
}

bool ListIs(const curl_slist* list, const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        if (!list || line != list->data) return false;
        list = list->next;
    }
    return list == nullptr;
}

}  // namespace

std::unique_ptr<EasyHandle> EasyHandle::Create() {
    CURL* easy = curl_easy_init();
    if (!easy) return nullptr;
    return std::unique_ptr<EasyHandle>(new EasyHandle(easy));
}

EasyHandle::~EasyHandle() {
    curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_headers);
    curl_slist_free_all(m_connectTo);
    curl_slist_free_all(m_resolve);
}

bool EasyHandle::Fits(const HttpAttemptSpec& spec) const {
    return m_configured && m_caFile == spec.caFile && m_method == spec.method && m_hasBody == HasBody(spec) &&
           m_streamUpload == spec.streamUpload;
}

void EasyHandle::Reset() {
    // The handle lets go of the lists before they are freed.
    curl_easy_reset(m_easy);
    curl_slist_free_all(m_headers);
    curl_slist_free_all(m_connectTo);
    curl_slist_free_all(m_resolve);
    m_headers = m_connectTo = m_resolve = nullptr;
    m_configured = false;
    m_applied = Applied{};
}

HttpTransfer::HttpTransfer(ResultQueue& results) : m_results(results) {}

HttpTransfer::~HttpTransfer() { End(); }

void HttpTransfer::Begin(std::uint64_t attempt, std::shared_ptr<const HttpAttemptSpec> spec) {
    m_attempt = attempt;
    m_spec = std::move(spec);
    m_easy = nullptr;
    m_succeeded = false;
    m_everPaused = false;
    m_inHeaderBlock = false;
    m_headersDone = false;
    m_dropped = false;
    m_status = 0;
    m_reason.clear();
    m_headerBlock.clear();
    m_lineLengths.clear();
    // Results of the last attempt may still hold its flow state: each attempt gets its own.
    m_flow = std::make_shared<FlowControl>();
    m_flow->cap = m_spec->maxBufferedBytes > 0 ? m_spec->maxBufferedBytes : 1024 * 1024;
    m_flow->total = m_results.Total();
    m_recvPaused = false;
    m_upload.clear();
    m_uploadOffset = 0;
    m_uploadEof = false;
    m_uploadAsked = false;
    m_sendPaused = false;
}

void HttpTransfer::End() {
    if (m_recvPaused) {
        m_recvPaused = false;
        m_results.PausedCount().fetch_sub(1);
    }
    m_spec.reset();
    m_flow.reset();
    // Buffers stay for the next attempt unless they grew unusually large.
    constexpr std::size_t kKeptBytes = 16 * 1024;
    if (m_headerBlock.capacity() > kKeptBytes) std::string().swap(m_headerBlock);
    if (m_upload.capacity() > kKeptBytes) std::vector<std::uint8_t>().swap(m_upload);
}

std::unique_ptr<EasyHandle> HttpTransfer::ReleaseHandle() {
    if (!m_handle) return nullptr;
    // A paused, failed or cut-off transfer may leave state in the handle; a reset clears it.
    if (!m_succeeded || m_everPaused) m_handle->Reset();
    m_easy = nullptr;
    return std::move(m_handle);
}

std::string HttpTransfer::Setup(std::unique_ptr<EasyHandle> handle, const std::string& resolve) {
    m_handle = std::move(handle);
    EasyHandle& h = *m_handle;
    CURL* easy = h.m_easy;
    m_easy = easy;
    const HttpAttemptSpec& s = *m_spec;
    const bool hasBody = HasBody(s);
    CURLcode rc = CURLE_OK;
    auto set = [&rc](CURLcode r) {
        if (rc == CURLE_OK) rc = r;
    };

    if (h.m_configured && !h.Fits(s)) h.Reset();
    if (!h.m_configured) {
        // The options that stay while the handle serves attempts of this shape.
        set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, h.m_error));
        set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
        set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
        set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader));
        set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnWrite));
        set(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
        set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
        set(curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate"));
        // No CURLOPT_PIPEWAIT: waiting for a connection to show whether it multiplexes would hold
        // every request to a host behind one stalled first request.
        set(curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L));
        set(curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L));

        // Peers are always verified; only the set of trusted roots can change.
        set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
        set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
        set(curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L));
        set(curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L));
        if (!s.caFile.empty()) {
            set(curl_easy_setopt(easy, CURLOPT_CAINFO, s.caFile.c_str()));
            set(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
            set(curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, s.caFile.c_str()));
            set(curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr));
        }

        if (IsMethod(s.method, "HEAD")) {
            set(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
        } else if (hasBody) {
            if (s.streamUpload) {
                set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
                set(curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HttpTransfer::OnRead));
            }
            if (!IsMethod(s.method, "POST")) set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, s.method.c_str()));
        } else {
            set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
            if (!IsMethod(s.method, "GET")) set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, s.method.c_str()));
        }
        h.m_caFile = s.caFile;
        h.m_method = s.method;
        h.m_hasBody = hasBody;
        h.m_streamUpload = s.streamUpload;
        h.m_configured = true;
    }

    // Every attempt: what points at this transfer, and each value that may differ between
    // attempts, set to the attempt's value or back to curl's default (when not already so).
    h.m_error[0] = '\0';
    EasyHandle::Applied& a = h.m_applied;
    const bool known = a.known;
    a.known = false;  // until every option below is in place
    if (!known || a.owner != this) {
        set(curl_easy_setopt(easy, CURLOPT_PRIVATE, this));
        set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this));
        set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this));
        a.owner = this;
    }
    auto setText = [&](CURLoption option, std::string& applied, const std::string& value, bool nullWhenEmpty) {
        if (known && applied == value) return;
        set(curl_easy_setopt(easy, option, nullWhenEmpty && value.empty() ? nullptr : value.c_str()));
        applied = value;
    };
    auto setLong = [&](CURLoption option, long& applied, long value) {
        if (known && applied == value) return;
        set(curl_easy_setopt(easy, option, value));
        applied = value;
    };
    setText(CURLOPT_URL, a.url, s.url, false);
    setLong(CURLOPT_HTTP_VERSION, a.httpVersion, s.httpVersion ? s.httpVersion : long(CURL_HTTP_VERSION_2TLS));
    // No proxy unless the request names one: "" also stops curl from reading proxy variables.
    setText(CURLOPT_PROXY, a.proxy, s.proxy, false);
    setLong(CURLOPT_TIMEOUT_MS, a.timeoutMs, long(s.timeoutMs));
    setLong(CURLOPT_CONNECTTIMEOUT_MS, a.connectTimeoutMs, long(s.connectTimeoutMs > 0 ? s.connectTimeoutMs : 30000));
    const bool lowSpeed = s.lowSpeedLimit > 0 && s.lowSpeedTime > 0;
    setLong(CURLOPT_LOW_SPEED_LIMIT, a.lowSpeedLimit, lowSpeed ? long(std::min<std::int64_t>(s.lowSpeedLimit, 1L << 30)) : 0L);
    setLong(CURLOPT_LOW_SPEED_TIME, a.lowSpeedTime, lowSpeed ? long(std::min<std::int64_t>(s.lowSpeedTime, 1L << 30)) : 0L);
    setText(CURLOPT_RANGE, a.range, s.range, true);

    std::string connectTo;
    if (!s.connectIp.empty()) {
        const bool v6 = s.connectIp.find(':') != std::string::npos && s.connectIp.front() != '[';
        connectTo = "::" + (v6 ? "[" + s.connectIp + "]" : s.connectIp) + ":";
    }
    // A list option of one entry (none when `entry` is empty): rebuilt only when it differs, set
    // each attempt. Returns false when the list cannot be made.
    auto setOneEntryList = [&](CURLoption option, curl_slist*& list, const std::string& entry) {
        if (entry.empty() ? list != nullptr : !ListIs(list, entry)) {
            set(curl_easy_setopt(easy, option, nullptr));  // the handle lets go before the free
            curl_slist_free_all(list);
            list = entry.empty() ? nullptr : curl_slist_append(nullptr, entry.c_str());
            if (!entry.empty() && !list) return false;
        }
        set(curl_easy_setopt(easy, option, list));
        return true;
    };
    if (!setOneEntryList(CURLOPT_CONNECT_TO, h.m_connectTo, connectTo)) return "out of memory";
    // The resolve list must be set again each attempt: curl takes the entries into its DNS cache
    // when the option is set.
    if (!setOneEntryList(CURLOPT_RESOLVE, h.m_resolve, resolve)) return "out of memory";

    if (hasBody && !IsMethod(s.method, "HEAD")) {
        if (s.streamUpload) {
            set(curl_easy_setopt(easy, CURLOPT_READDATA, this));
            set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(s.uploadLength)));
        } else {
            const curl_off_t size = s.body ? curl_off_t(s.body->size()) : 0;
            set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size));
            set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, s.body && !s.body->empty()
                                                                 ? reinterpret_cast<const char*>(s.body->data())
                                                                 : ""));
        }
    }

    if (!ListIs(h.m_headers, s.headerLines)) {
        set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr));
        curl_slist_free_all(h.m_headers);
        h.m_headers = nullptr;
        for (const auto& line : s.headerLines) {
            curl_slist* next = curl_slist_append(h.m_headers, line.c_str());
            if (!next) return "out of memory";
            h.m_headers = next;
        }
    }
    set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, h.m_headers));

    if (rc != CURLE_OK) return std::string("option refused: ") + curl_easy_strerror(rc);
    a.known = true;
    return {};
}

size_t HttpTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<HttpTransfer*>(self)->HeaderLine(data, size * count);
    return size * count;
}

size_t HttpTransfer::OnWrite(char* data, size_t size, size_t count, void* self) {
    return static_cast<HttpTransfer*>(self)->Body(data, size * count);
}

size_t HttpTransfer::OnRead(char* buffer, size_t size, size_t count, void* self) {
    return static_cast<HttpTransfer*>(self)->Read(buffer, size * count);
}

void HttpTransfer::HeaderLine(const char* data, size_t size) {
    std::string_view line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        // A new response block (the final one, or an interim 1xx before it).
        m_inHeaderBlock = true;
        m_headerBlock.clear();
        m_lineLengths.clear();
        m_status = 0;
        m_reason.clear();
        const std::size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view rest = line.substr(sp + 1);
            int status = 0;
            std::size_t i = 0;
            while (i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9') status = status * 10 + (rest[i++] - '0');
            m_status = status;
            if (i < rest.size() && rest[i] == ' ') m_reason = std::string(rest.substr(i + 1));
        }
        return;
    }
    if (!m_inHeaderBlock) return;  // trailers after the body are not delivered
    if (!line.empty()) {
        m_headerBlock.append(line);
        m_headerBlock.push_back('\0');
        m_lineLengths.push_back(static_cast<std::uint32_t>(line.size()));
        return;
    }
    // End of a header block.
    m_inHeaderBlock = false;
    if (m_status >= 100 && m_status < 200) return;
    m_headersDone = true;
    if (m_spec->dropRetryStatus && (m_status == 502 || m_status == 503)) {
        m_dropped = true;
        return;
    }
    IoResult& r = m_results.Stage(IoResult::Kind::HttpStart, m_attempt);
    r.status = m_status;
    r.text.assign(m_reason);
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    r.contentLength = length;
    r.headerBlock.assign(m_headerBlock);
    r.lineLengths.assign(m_lineLengths.begin(), m_lineLengths.end());
}

size_t HttpTransfer::Body(const char* data, size_t size) {
    if (m_dropped) return size;
    if (!m_headersDone) {
        // A body without a header block (should not happen with HTTP/1.0+): deliver a bare start.
        m_headersDone = true;
        m_results.Stage(IoResult::Kind::HttpStart, m_attempt).status = m_status;
    }
    if (m_flow->undelivered.load() >= m_flow->cap || m_results.UndeliveredBytes() >= kTotalBufferedCap) {
        // curl keeps these bytes and hands them over again after the resume.
        if (!m_recvPaused) {
            m_recvPaused = true;
            m_everPaused = true;
            m_flow->paused.store(true);
            m_results.PausedCount().fetch_add(1);
        }
        return CURL_WRITEFUNC_PAUSE;
    }
    m_results.PushBody(m_attempt, reinterpret_cast<const std::uint8_t*>(data), size, m_flow);
    return size;
}

void HttpTransfer::TryResume(std::int64_t totalUndelivered) {
    if (!m_recvPaused) return;
    if (m_flow->undelivered.load() > m_flow->cap / 2 || totalUndelivered > kTotalBufferedCap / 2) return;
    m_recvPaused = false;
    m_flow->paused.store(false);
    m_results.PausedCount().fetch_sub(1);
    ApplyPause();
}

size_t HttpTransfer::Read(char* buffer, size_t size) {
    const std::size_t left = m_upload.size() - m_uploadOffset;
    if (left > 0) {
        const std::size_t n = std::min(left, size);
        std::memcpy(buffer, m_upload.data() + m_uploadOffset, n);
        m_uploadOffset += n;
        if (m_uploadOffset == m_upload.size()) {
            m_upload.clear();
            m_uploadOffset = 0;
        }
        return n;
    }
    if (m_uploadEof) return 0;
    if (!m_uploadAsked) {
        m_uploadAsked = true;
        IoResult r;
        r.kind = IoResult::Kind::HttpNeedUpload;
        r.attempt = m_attempt;
        m_results.Push(std::move(r));
    }
    m_sendPaused = true;
    m_everPaused = true;
    return CURL_READFUNC_PAUSE;
}

void HttpTransfer::AddUpload(std::vector<std::uint8_t>&& data, bool eof) {
    if (m_upload.empty()) {
        m_upload = std::move(data);
        m_uploadOffset = 0;
    } else {
        m_upload.insert(m_upload.end(), data.begin(), data.end());
    }
    m_uploadEof = m_uploadEof || eof;
    m_uploadAsked = false;
    if (m_sendPaused) {
        m_sendPaused = false;
        ApplyPause();
    }
}

void HttpTransfer::ApplyPause() {
    // curl_easy_pause sets both directions at once; it may call our callbacks before returning,
    // which can pause again (they update the flags themselves).
    const int mask = (m_recvPaused ? CURLPAUSE_RECV : 0) | (m_sendPaused ? CURLPAUSE_SEND : 0);
    curl_easy_pause(m_easy, mask);
}

void HttpTransfer::Complete(CURLcode code) {
    m_succeeded = code == CURLE_OK;
    // A failed end names its error in `text`, where a start has its reason: it travels alone.
    IoResult& r = m_results.StageDone(m_attempt, m_succeeded && !m_dropped);
    r.code = code;
    r.retryStatus = m_dropped;
    const char* error = m_handle ? m_handle->m_error : "";
    if (code != CURLE_OK) r.text.assign(error[0] ? error : curl_easy_strerror(code));
    long status = 0;
    if (r.kind == IoResult::Kind::HttpDone && curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
        r.status = static_cast<std::int32_t>(status);
    }
    char* ip = nullptr;
    if (curl_easy_getinfo(m_easy, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip) r.ip.assign(ip);
    r.spec = std::move(m_spec);
}

}  // namespace netlib
