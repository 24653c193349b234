// The HTTP request flow on the main thread: perform, begin steps, I/O results, retries, finish.
#include <curl/curl.h>

#include <chrono>

#include "platform/netlib/io_loop.h"
#include "platform/netlib/library.h"
#include "platform/netlib/text.h"
#include "platform/netlib/url.h"

namespace netlib {

namespace {

// Size of the buffer offered to the upload callback in each round, and so the largest count it may
// return.
constexpr std::uint32_t kUploadChunk = 64 * 1024;

// The result code the caller will see, and whether another attempt may be made before it is
// reported.
struct Failure {
    int code;
    bool retryable;
};

// What a finished curl transfer means for the request.
Failure Classify(int curlCode) {
    switch (curlCode) {
        case CURLE_OPERATION_TIMEDOUT:
            return {NETLIB_RESULT_TIMEOUT, true};
        // CURLE_UNSUPPORTED_PROTOCOL is not here: schemes are checked before sending, so curl
        // reports it for a server that answered in something other than HTTP.
        case CURLE_URL_MALFORMAT:
        // These end the request at once, even with retries left: they mostly come from the request
        // or this process, which another host would not cure.
        case CURLE_NOT_BUILT_IN:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_WRITE_ERROR:
        case CURLE_READ_ERROR:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_FAILED_INIT:
            return {NETLIB_RESULT_EXCEPT, false};
        // Everything else, such as a failed connection or name lookup, may go differently on the
        // next host. CURLE_OK does not get here, because HttpCompleted handles it first.
        default:
            return {NETLIB_RESULT_ERROR, true};
    }
}

}  // namespace

// Asked after a callback has run, because the callback may have aborted the request. An abort
// changes the state and zeroes the attempt id, so the rest of a result must not be delivered.
bool Library::StillOn(const HttpRequest* request, std::uint64_t attempt) const {
    return request->state == RequestState::Running && request->attempt == attempt;
}

bool Library::PerformHttp(HttpRequest* r) {
    if (r->state != RequestState::Idle) {
        Diagnostic(NETLIB_LOG_WARN, "perform_http_request of a request already in flight is refused");
        return false;
    }
    // A new number per perform lets a pending step queued for an earlier one be told apart.
    r->performSeq = ++m_nextPerform;
    r->outcome = HttpOutcome{};
    r->attempt = 0;
    r->responseOpen = false;
    r->uploaded = 0;
    r->performedAt = Clock::now();
    // The channel and start host are fixed here for all attempts, so retries walk one host list
    // even if the table is reloaded meanwhile.
    r->channel = m_channels.Match(r->options.url);
    r->startHost = r->channel ? r->channel->lastGood % r->channel->hosts.size() : 0;
    // Still counts as performed: the error arrives through the finish callback from a pending
    // step, not from inside this call.
    if (!m_loop) {
        ScheduleHttpFinish(r, NETLIB_RESULT_ERROR, "netlib is not running");
        return true;
    }
    r->state = RequestState::Queued;
    m_pending.push_back({Pending::Kind::HttpBegin, r, r->performSeq});
    return true;
}

// Decides the result now and leaves its delivery to a pending step. The Finishing state makes a
// later abort a no-op, so the first decision stands.
void Library::ScheduleHttpFinish(HttpRequest* r, int code, const std::string& text) {
    r->state = RequestState::Finishing;
    r->finishCode = code;
    r->finishText = text;
    m_pending.push_back({Pending::Kind::HttpFinish, r, r->performSeq});
}

void Library::AbortHttp(HttpRequest* r, const char* message) {
    switch (r->state) {
        case RequestState::Idle:
            Diagnostic(NETLIB_LOG_INFO, "abort_http_request of an idle request is ignored");
            return;
        case RequestState::Finishing:
            return;
        // No transfer exists yet, so there is nothing to cancel.
        case RequestState::Queued:
            break;
        case RequestState::Running:
            // The id is already 0 when the abort comes from a callback run by HttpCompleted: the
            // transfer is over and needs no cancel. Otherwise the id is also dropped from the map,
            // so results still on their way are ignored by OnHttpResult.
            if (r->attempt) {
                IoCommand cancel;
                cancel.kind = IoCommand::Kind::CancelHttp;
                cancel.attempt = r->attempt;
                SendCommand(std::move(cancel));
                m_httpAttempts.erase(r->attempt);
                r->attempt = 0;
            }
            break;
    }
    const std::string text = TextOrEmpty(message);
    ScheduleHttpFinish(r, NETLIB_RESULT_ABORT, text.empty() ? "aborted" : text);
}

// Runs once per attempt, retries included. The options are read after the begin callback, so
// changes made there apply to this attempt.
void Library::BeginHttp(HttpRequest* r) {
    Call(r->callbacks.begin);
    if (r->state != RequestState::Queued) return;  // aborted or released inside begin
    // The loop may have gone away between the perform and this step.
    if (!m_loop) {
        FinishHttp(r, NETLIB_RESULT_ERROR, "netlib is not running");
        return;
    }
    std::string url = r->options.url;
    // The prefix is tested again because the URL may have changed since the channel was matched,
    // and AttemptUrl cuts off the key's length blindly. A URL that no longer fits is sent as it
    // is.
    if (r->channel && UrlHasPrefixKey(url, r->channel->key)) {
        url = ChannelTable::AttemptUrl(*r->channel, url, r->startHost, r->outcome.retryCount);
    }
    auto spec = std::make_shared<HttpAttemptSpec>();
    // True while a retry is left: with maxRetry 2 it holds for retryCount 0 and 1 but not for 2,
    // the last attempt.
    const bool dropRetryStatus = r->outcome.retryCount < r->options.maxRetry;
    const std::string error = r->BuildSpec(*spec, url, m_caFile, dropRetryStatus);
    // Must come after BuildSpec has copied it. A retry sends no range unless a callback sets one
    // again.
    r->options.range.clear();  // a range is for one attempt
    r->outcome.realUrl = url;
    r->outcome.proxyType = HttpRequest::ProxyType(r->options.proxy);
    // An options error is final and is not retried. No attempt id has been given out yet, so
    // FinishHttp has nothing to cancel.
    if (!error.empty()) {
        FinishHttp(r, NETLIB_RESULT_EXCEPT, error);
        return;
    }
    // Registered before the command is sent, so that the first result finds its request.
    r->attempt = ++m_nextAttempt;
    m_httpAttempts[r->attempt] = r;
    r->state = RequestState::Running;
    r->uploaded = 0;

    // The level is the lowest severity to record, so this entry appears only for requests set to
    // debug or lower.
    if (r->options.logLevel <= NETLIB_LOG_DEBUG) {
        std::string json = "{\"id\":" + std::to_string(r->options.messageId) +
                           ",\"attempt\":" + std::to_string(r->outcome.retryCount) + ",\"method\":";
        text::AppendJsonString(json, spec->method);
        json += ",\"url\":";
        text::AppendJsonString(json, url);
        json += ",\"headers\":[";
        for (std::size_t i = 0; i < spec->headerLines.size(); ++i) {
            if (i) json.push_back(',');
            text::AppendJsonString(json, m_log.MaskHeaderLine(spec->headerLines[i]));
        }
        json += "]}";
        m_log.Record(NETLIB_LOG_DEBUG, "http", json);
    }

    // The spec is moved into the command, so nothing below may use it.
    IoCommand start;
    start.kind = IoCommand::Kind::StartHttp;
    start.attempt = r->attempt;
    start.http = std::move(spec);
    SendCommand(std::move(start));
}

// Results are matched by attempt id, not by request, so a late result of an earlier attempt cannot
// reach the retry that followed it.
void Library::OnHttpResult(IoResult& result) {
    auto it = m_httpAttempts.find(result.attempt);
    if (it == m_httpAttempts.end()) return;  // given up: aborted, shut down or released
    HttpRequest* r = it->second;
    switch (result.kind) {
        case IoResult::Kind::HttpStart:
            r->responseOpen = true;
            r->outcome.status = result.status;
            Call(r->callbacks.startResponse, result.status, result.text.c_str(), result.contentLength);
            // Lines sit in one block with a single separator byte after each: lengths 3 and 5
            // start at offsets 0 and 4. The separator must lie inside the block too, hence the
            // ">=" below. A callback may abort, so the attempt is checked before each line.
            for (std::size_t i = 0, at = 0; i < result.lineLengths.size(); ++i) {
                if (!StillOn(r, result.attempt)) return;
                const std::uint32_t length = result.lineLengths[i];
                if (at + length >= result.headerBlock.size()) break;  // never past the block
                Call(r->callbacks.captureHeader, result.headerBlock.c_str() + at, length);
                at += length + 1;
            }
            // What came with the start in the same turn, each part only while the attempt is on.
            if (!StillOn(r, result.attempt)) return;
            DeliverBody(r, result);
            // A short response can bring its start, body and end in one result.
            if (result.done && StillOn(r, result.attempt)) EndAttempt(r, result);
            break;
        case IoResult::Kind::HttpBody:
            DeliverBody(r, result);
            break;
        case IoResult::Kind::HttpNeedUpload:
            ProvideUpload(r);
            break;
        case IoResult::Kind::HttpDone:
            EndAttempt(r, result);
            break;
        default:
            break;
    }
}

void Library::DeliverBody(HttpRequest* r, const IoResult& result) {
    // The caller gets no zero-length body calls.
    if (result.data.empty()) return;
    Call(r->callbacks.downloadBody, static_cast<const std::uint8_t*>(result.data.data()),
         static_cast<std::uint32_t>(result.data.size()));
}

// The id is forgotten before the completion callbacks run, so an abort or finish from there sends
// no cancel for a transfer that has already ended. The state stays Running until HttpCompleted
// decides.
void Library::EndAttempt(HttpRequest* r, const IoResult& done) {
    m_httpAttempts.erase(done.attempt);
    r->attempt = 0;
    HttpCompleted(r, done);
}

// Answers one request for upload data with one chunk.
void Library::ProvideUpload(HttpRequest* r) {
    // Kept in a local because an abort inside the callback zeroes the request's own copy.
    const std::uint64_t attempt = r->attempt;
    IoCommand data;
    data.kind = IoCommand::Kind::UploadData;
    data.attempt = attempt;
    // With no callback the answer is an immediate end of data.
    if (!r->callbacks.uploadBody) {
        data.eof = true;
        SendCommand(std::move(data));
        return;
    }
    std::vector<std::uint8_t> buffer(kUploadChunk);
    const std::uint32_t n = CallFor<std::uint32_t>(0u, r->callbacks.uploadBody, buffer.data(), kUploadChunk);
    if (!StillOn(r, attempt)) return;
    // The resize below would pad such a count with bytes the callback never wrote, so the attempt
    // ends without a retry. The id is cleared first, or FinishHttp would cancel a second time.
    if (n > kUploadChunk) {
        IoCommand cancel;
        cancel.kind = IoCommand::Kind::CancelHttp;
        cancel.attempt = attempt;
        SendCommand(std::move(cancel));
        m_httpAttempts.erase(attempt);
        r->attempt = 0;
        HttpAttemptFailed(r, NETLIB_RESULT_EXCEPT, "upload callback returned more bytes than its buffer holds", false);
        return;
    }
    buffer.resize(n);
    r->uploaded += n;
    const std::int64_t length = r->callbacks.uploadLength;
    // For a length of 100000, the first full chunk gives 65536 and no end; the next 34464 bytes
    // reach the length and set it. With a negative length only an empty chunk ends the upload.
    data.eof = n == 0 || (length >= 0 && r->uploaded >= length);
    data.data = std::move(buffer);
    SendCommand(std::move(data));
}

void Library::HttpCompleted(HttpRequest* r, const IoResult& done) {
    if (!done.ip.empty()) r->outcome.channelIp = done.ip;
    if (done.code == CURLE_OK && !done.retryStatus) {
        if (r->responseOpen) {
            // Cleared before the call, so an abort inside it does not lead to a second
            // finish-response.
            r->responseOpen = false;
            Call(r->callbacks.finishResponse);
            if (r->state != RequestState::Running) return;
        }
        if (r->callbacks.checkResponse) {
            const char* verdict = CallFor<const char*>(nullptr, r->callbacks.checkResponse);
            // Copied at once, as the text belongs to the callback's side. Null and "" both accept
            // the response.
            const std::string refusal = verdict ? verdict : "";
            if (r->state != RequestState::Running) return;
            if (!refusal.empty()) {
                // A refusal counts as retryable, so the next host may still supply an acceptable
                // response.
                HttpAttemptFailed(r, NETLIB_RESULT_EXCEPT, "response refused: " + refusal, true);
                return;
            }
        }
        // Reached only after the response was accepted. With 3 hosts, startHost 2 and retryCount
        // 1, host 0 answered, and the next request on this channel starts there.
        if (r->channel) r->channel->lastGood = ChannelTable::AttemptHost(*r->channel, r->startHost, r->outcome.retryCount);
        FinishHttp(r, NETLIB_RESULT_SUCCEEDED, "");
        return;
    }
    // The transfer itself worked, but the status was flagged as one to retry.
    if (done.code == CURLE_OK) {
        HttpAttemptFailed(r, NETLIB_RESULT_ERROR, "HTTP status " + std::to_string(done.status), true);
        return;
    }
    const Failure failure = Classify(done.code);
    HttpAttemptFailed(r, failure.code, done.text, failure.retryable);
}

// Either queues the next attempt or finishes with this failure. An open response is closed first,
// so start-response and finish-response stay paired within each attempt.
void Library::HttpAttemptFailed(HttpRequest* r, int code, const std::string& text, bool retryable) {
    if (r->responseOpen) {
        r->responseOpen = false;
        Call(r->callbacks.finishResponse);
        if (r->state != RequestState::Running) return;
    }
    // maxRetry counts the extra tries: with 2, at most three attempts are made.
    if (retryable && r->outcome.retryCount < r->options.maxRetry && m_loop) {
        ++r->outcome.retryCount;
        r->outcome.errorMessage = text;
        // Set before the reset callback so that an abort inside it is handled as one of a queued
        // request. The check after the call then keeps a begin step from being queued beside the
        // abort's finish.
        r->state = RequestState::Queued;
        Call(r->callbacks.reset);
        if (r->state != RequestState::Queued) return;
        m_pending.push_back({Pending::Kind::HttpBegin, r, r->performSeq});
        return;
    }
    FinishHttp(r, code, text);
}

void Library::FinishHttp(HttpRequest* r, int code, const std::string& text) {
    // Still set when the request ends while its transfer is running.
    if (r->attempt) {
        IoCommand cancel;
        cancel.kind = IoCommand::Kind::CancelHttp;
        cancel.attempt = r->attempt;
        SendCommand(std::move(cancel));
        m_httpAttempts.erase(r->attempt);
        r->attempt = 0;
    }
    r->state = RequestState::Finishing;  // an abort from finish-response changes nothing now
    if (r->responseOpen) {
        r->responseOpen = false;
        Call(r->callbacks.finishResponse);
    }
    // Idle before the finish callback, so that callback may perform the same request again. The
    // outcome is stored and logged first, because a new perform would wipe it.
    r->state = RequestState::Idle;
    r->outcome.errorMessage = text;
    LogHttp(r, code);
    // Released while in flight: freed after this finish. (Released inside the callback: the
    // release itself frees it.)
    const bool releasedBefore = r->released;
    // The callback may release or reuse the request, so afterwards it is touched only if it was
    // released earlier.
    Call(r->callbacks.finish, static_cast<std::int32_t>(code));
    if (releasedBefore) FreeLater(r);
}

void Library::LogHttp(const HttpRequest* r, int code) const {
    const int level = r->options.logLevel;
    if (level >= NETLIB_LOG_NONE) return;
    // A transfer that succeeded with status 404 is still logged as a warning.
    const bool good = code == NETLIB_RESULT_SUCCEEDED && r->outcome.status >= 200 && r->outcome.status < 300;
    const int recordLevel = good ? NETLIB_LOG_INFO : NETLIB_LOG_WARN;
    if (recordLevel < level) return;
    // Measured from the perform, so it covers all attempts and the waits between them.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - r->performedAt).count();
    std::string json = "{\"id\":" + std::to_string(r->options.messageId) + ",\"method\":";
    text::AppendJsonString(json, r->options.method);
    json += ",\"url\":";
    // No real URL exists when the request ended before an attempt was built.
    text::AppendJsonString(json, r->outcome.realUrl.empty() ? r->options.url : r->outcome.realUrl);
    json += ",\"code\":" + std::to_string(code) + ",\"status\":" + std::to_string(r->outcome.status) +
            ",\"retry\":" + std::to_string(r->outcome.retryCount) + ",\"ip\":";
    text::AppendJsonString(json, r->outcome.channelIp);
    json += ",\"ms\":" + std::to_string(ms) + ",\"error\":";
    text::AppendJsonString(json, r->outcome.errorMessage);
    json += "}";
    m_log.Record(recordLevel, "http", json);
}

}  // namespace netlib
