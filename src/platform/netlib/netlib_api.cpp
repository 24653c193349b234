// The C ABI: every netlib_* entry point, forwarding to the Library. Handles are checked against
// the registry, so a stale or foreign pointer is logged and ignored instead of being used.
#include <string>

#include "platform/netlib/library.h"
#include "platform/netlib/netlib.h"

using netlib::Callback;
using netlib::Library;

namespace {

// Every entry point except netlib_process_task goes through this one Library object, so settings
// made before a request exists and calls made on a request later meet in the same instance.
Library& Lib() { return Library::Instance(); }

// Pairs a caller's context with its function so that one assignment replaces both. Fn is deduced
// from the argument, which makes the result match the typed field it is stored in. A null function
// gives a Callback that tests false whatever its context, so passing null clears a hook.
template <typename Fn>
Callback<Fn> Cb(void* context, Fn fn) {
    return Callback<Fn>{context, fn};
}

}  // namespace

extern "C" {

// ---- set-up ----
void netlib_set_log_output_callback(void* context, netlib_log_output_callback callback) {
    Lib().SetLogOutput(context, callback);
}
void netlib_set_queue_task_callback(netlib_queue_task_callback callback) { Lib().SetQueueTask(callback); }
void netlib_set_parse_message_id_callback(netlib_parse_message_id_callback callback) {
    Lib().SetParseMessageId(callback);
}
void netlib_set_polling_interval(uint32_t interval_ms) { Lib().SetPollingInterval(interval_ms); }
void netlib_enable_parse_domain(const char* domain) { Lib().EnableParseDomain(domain); }
void netlib_set_unlogged_header(const char* header_prefix) { Lib().SetUnloggedHeader(header_prefix); }
void netlib_load_channel_config_array(const char* key, const char* const* hosts, uint32_t count) {
    Lib().LoadChannel(key, hosts, count);
}
// The C side gets an int, so a bool result is mapped to exactly 1 or 0 here and in the other calls
// that report success.
int netlib_startup(void) { return Lib().Startup() ? 1 : 0; }
int netlib_set_ca_file(const char* path) { return Lib().SetCaFile(path) ? 1 : 0; }

// ---- running ----
void netlib_handle_response(void) { Lib().HandleResponse(); }
void netlib_process_task(void* task) { netlib::TaskRunner::Process(task); }
void netlib_flush_request(void) { Lib().FlushRequest(); }
void netlib_shutdown(void) { Lib().Shutdown(); }
int netlib_wait_response(uint32_t timeout_ms) { return Lib().WaitResponse(timeout_ms) ? 1 : 0; }
uint64_t netlib_get_dropped_datagram_count(void) { return Lib().DroppedDatagrams(); }

// ---- HTTP ----
netlib_http_request* netlib_create_http_request(void) {
    // The opaque C type stands for the Library's own request object. The cast changes the type but
    // not the address, and that address is what later lookups check when the caller passes the
    // handle back.
    return reinterpret_cast<netlib_http_request*>(Lib().CreateHttp());
}
void netlib_reset_http_request(netlib_http_request* request) {
    // The pattern for all handle calls: Http() turns the opaque pointer back into a request, or
    // gives null when it does not know it, and then nothing happens. The text names the operation
    // for the log. Reset goes to the Library rather than to the request because only the Library
    // may change a request's state.
    if (auto* r = Lib().Http(request, "reset_http_request")) Lib().ResetHttp(r);
}
void netlib_release_http_request(netlib_http_request* request) {
    // Nothing is deleted here. The Library must do the release itself so that its registry stays
    // in step with the handles that are still alive.
    if (auto* r = Lib().Http(request, "release_http_request")) Lib().ReleaseHttp(r);
}
void netlib_set_http_request_message_id(netlib_http_request* request, uint64_t message_id) {
    // Plain numeric options are written straight into the request's fields, while strings and
    // buffers go through its methods, as with SetUrl and SetBody.
    if (auto* r = Lib().Http(request, "set_http_request_message_id")) r->options.messageId = message_id;
}
void netlib_set_http_request_method(netlib_http_request* request, const char* method) {
    if (auto* r = Lib().Http(request, "set_http_request_method")) r->SetMethod(method);
}
void netlib_set_http_request_url(netlib_http_request* request, const char* url) {
    if (auto* r = Lib().Http(request, "set_http_request_url")) r->SetUrl(url);
}
void netlib_set_http_request_timeout(netlib_http_request* request, uint32_t timeout_ms) {
    if (auto* r = Lib().Http(request, "set_http_request_timeout")) r->options.timeoutMs = timeout_ms;
}
void netlib_set_http_request_connect_timeout_ratio(netlib_http_request* request, float ratio) {
    if (auto* r = Lib().Http(request, "set_http_request_connect_timeout_ratio")) r->options.connectRatio = ratio;
}
void netlib_set_http_request_max_retry_count(netlib_http_request* request, uint32_t count) {
    if (auto* r = Lib().Http(request, "set_http_request_max_retry_count")) r->options.maxRetry = count;
}
void netlib_set_http_request_low_speed_threshold(netlib_http_request* request, int64_t bytes_per_second,
                                                 int64_t seconds) {
    if (auto* r = Lib().Http(request, "set_http_request_low_speed_threshold")) {
        // The ABI takes signed values, so negatives are turned into 0 before they are stored. The
        // two are limited independently: -5 bytes per second with 30 seconds is stored as 0 and
        // 30.
        r->options.lowSpeedLimit = bytes_per_second > 0 ? bytes_per_second : 0;
        r->options.lowSpeedTime = seconds > 0 ? seconds : 0;
    }
}
void netlib_set_http_request_connect_ip(netlib_http_request* request, const char* ip) {
    if (auto* r = Lib().Http(request, "set_http_request_connect_ip")) r->SetConnectIp(ip);
}
void netlib_set_http_request_proxy(netlib_http_request* request, const char* proxy) {
    if (auto* r = Lib().Http(request, "set_http_request_proxy")) r->SetProxy(proxy);
}
void netlib_set_http_request_log_level(netlib_http_request* request, int32_t level) {
    if (auto* r = Lib().Http(request, "set_http_request_log_level")) {
        // Clamps the level into the range from NETLIB_LOG_DEBUG to NETLIB_LOG_NONE, since the ABI
        // accepts any 32-bit integer. A value below the range is stored as NETLIB_LOG_DEBUG, one
        // above it as NETLIB_LOG_NONE, and one inside it is unchanged.
        r->options.logLevel = level < NETLIB_LOG_DEBUG ? NETLIB_LOG_DEBUG : (level > NETLIB_LOG_NONE ? NETLIB_LOG_NONE : level);
    }
}
void netlib_set_http_request_range_header(netlib_http_request* request, const char* range) {
    if (auto* r = Lib().Http(request, "set_http_request_range_header")) r->SetRange(range);
}
void netlib_set_http_request_body(netlib_http_request* request, const void* data, uint32_t length) {
    // The length travels with the pointer because a body may contain zero bytes, so its end cannot
    // be found the way a C string's can.
    if (auto* r = Lib().Http(request, "set_http_request_body")) r->SetBody(data, length);
}
const char* netlib_set_http_request_config_str(netlib_http_request* request, const char* key, const char* value) {
    // The returned pointer must stay valid after this function ends, so the text lives in a string
    // kept per thread. The next call on the same thread overwrites it, even for another request,
    // so the caller must read or copy the answer before then. Other threads have their own string
    // and do not disturb it.
    thread_local std::string answer;
    auto* r = Lib().Http(request, "set_http_request_config_str");
    // A null key or value becomes an empty string, so SetConfig is not handed a null pointer. A
    // refused handle is reported as text too, which means the caller gets a readable string in
    // either case.
    answer = r ? r->SetConfig(netlib::TextOrEmpty(key), netlib::TextOrEmpty(value)) : "unknown handle";
    return answer.c_str();
}
int netlib_append_http_request_header(netlib_http_request* request, const char* line) {
    auto* r = Lib().Http(request, "append_http_request_header");
    // Leaves before the warning below, because the handle lookup has already logged this failure
    // and the header line was not examined.
    if (!r) return 0;
    if (r->AppendHeader(line)) return 1;
    // A return of 0 covers both a refused handle and a refused line; this warning marks the second
    // case. It leaves out the text of the line, so a header value such as a credential does not
    // reach the log from here.
    Lib().Log().Diagnostic(NETLIB_LOG_WARN, "append_http_request_header: refused a header line with control characters or without a name");
    return 0;
}
void netlib_remove_http_request_header(netlib_http_request* request, const char* name) {
    if (auto* r = Lib().Http(request, "remove_http_request_header")) r->RemoveHeader(name);
}

void netlib_set_http_request_begin_callback(netlib_http_request* request, void* context, netlib_begin_callback callback) {
    // A later call replaces the whole pair, context included. The old context is neither freed nor
    // reported back, so the caller must manage its lifetime and keep it valid for as long as the
    // hook may be called.
    if (auto* r = Lib().Http(request, "set_http_request_begin_callback")) r->callbacks.begin = Cb(context, callback);
}
void netlib_set_http_request_reset_callback(netlib_http_request* request, void* context, netlib_reset_callback callback) {
    if (auto* r = Lib().Http(request, "set_http_request_reset_callback")) r->callbacks.reset = Cb(context, callback);
}
void netlib_set_http_request_finish_callback(netlib_http_request* request, void* context, netlib_finish_callback callback) {
    if (auto* r = Lib().Http(request, "set_http_request_finish_callback")) r->callbacks.finish = Cb(context, callback);
}
void netlib_set_http_request_start_response_callback(netlib_http_request* request, void* context,
                                                     netlib_start_response_callback callback) {
    if (auto* r = Lib().Http(request, "set_http_request_start_response_callback")) {
        r->callbacks.startResponse = Cb(context, callback);
    }
}
void netlib_set_http_request_capture_header_callback(netlib_http_request* request, void* context,
                                                     netlib_capture_header_callback callback) {
    if (auto* r = Lib().Http(request, "set_http_request_capture_header_callback")) {
        r->callbacks.captureHeader = Cb(context, callback);
    }
}
void netlib_set_http_request_download_body_callback(netlib_http_request* request, void* context,
                                                    netlib_download_body_callback callback) {
    if (auto* r = Lib().Http(request, "set_http_request_download_body_callback")) {
        r->callbacks.downloadBody = Cb(context, callback);
    }
}
void netlib_set_http_request_finish_response_callback(netlib_http_request* request, void* context,
                                                      netlib_finish_response_callback callback) {
    if (auto* r = Lib().Http(request, "set_http_request_finish_response_callback")) {
        r->callbacks.finishResponse = Cb(context, callback);
    }
}
void netlib_set_http_request_upload_body_callback(netlib_http_request* request, void* context,
                                                  netlib_upload_body_callback callback, int64_t length) {
    if (auto* r = Lib().Http(request, "set_http_request_upload_body_callback")) {
        r->callbacks.uploadBody = Cb(context, callback);
        // Each negative length is folded into -1, so code reading the field has a single special
        // value to test for. For example, -7 is stored as -1, while 0 and 4096 are kept. The
        // length is replaced together with the callback, even when that callback is null.
        r->callbacks.uploadLength = length < 0 ? -1 : length;
    }
}
void netlib_set_http_request_check_response_callback(netlib_http_request* request, void* context,
                                                     netlib_check_response_callback callback) {
    if (auto* r = Lib().Http(request, "set_http_request_check_response_callback")) {
        r->callbacks.checkResponse = Cb(context, callback);
    }
}

int netlib_perform_http_request(netlib_http_request* request) {
    auto* r = Lib().Http(request, "perform_http_request");
    // The && stops at a null request, so PerformHttp is not called for a refused handle, and both
    // kinds of failure return 0. A 1 is not the outcome of the transfer: a performed request first
    // waits as Queued for the dispatcher, and its result comes later.
    return r && Lib().PerformHttp(r) ? 1 : 0;
}
void netlib_abort_http_request(netlib_http_request* request, const char* message) {
    // The Library has to decide this because the effect depends on the request's state. A request
    // that is not running can be left in Finishing until the dispatcher reaches it, so callers
    // should not count on the finish having been delivered when this returns.
    if (auto* r = Lib().Http(request, "abort_http_request")) Lib().AbortHttp(r, message);
}
uint32_t netlib_get_http_request_retry_count(netlib_http_request* request) {
    auto* r = Lib().Http(request, "get_http_request_retry_count");
    // A refused handle gives 0, the same as a request that was not retried, so this cannot be used
    // to test a handle.
    return r ? r->outcome.retryCount : 0;
}
const char* netlib_get_http_request_real_url(netlib_http_request* request) {
    auto* r = Lib().Http(request, "get_http_request_real_url");
    // Points directly into the request's own string, with no copy made. The pointer lasts only
    // until that string changes or the request is destroyed, so copy the text before resetting,
    // releasing or performing the request again. A refused handle gives an empty literal, so the
    // result is not null.
    return r ? r->outcome.realUrl.c_str() : "";
}
const char* netlib_get_http_request_channel_ip(netlib_http_request* request) {
    auto* r = Lib().Http(request, "get_http_request_channel_ip");
    return r ? r->outcome.channelIp.c_str() : "";
}
const char* netlib_get_http_request_proxy_type(netlib_http_request* request) {
    auto* r = Lib().Http(request, "get_http_request_proxy_type");
    return r ? r->outcome.proxyType.c_str() : "";
}
const char* netlib_get_http_request_error_message(netlib_http_request* request) {
    auto* r = Lib().Http(request, "get_http_request_error_message");
    // An empty result does not prove success, because a refused handle returns one as well.
    return r ? r->outcome.errorMessage.c_str() : "";
}

// ---- UDP ----
netlib_udp_request* netlib_create_udp_request(void) {
    // UDP requests have their own opaque type and their own lookup, Udp(), which yields a
    // differently typed object. The calls below otherwise follow the HTTP ones: look up the
    // handle, then set a field or pass the request on.
    return reinterpret_cast<netlib_udp_request*>(Lib().CreateUdp());
}
void netlib_reset_udp_request(netlib_udp_request* request) {
    if (auto* r = Lib().Udp(request, "reset_udp_request")) Lib().ResetUdp(r);
}
void netlib_release_udp_request(netlib_udp_request* request) {
    if (auto* r = Lib().Udp(request, "release_udp_request")) Lib().ReleaseUdp(r);
}
void netlib_set_udp_request_message_id(netlib_udp_request* request, uint64_t message_id) {
    if (auto* r = Lib().Udp(request, "set_udp_request_message_id")) r->options.messageId = message_id;
}
void netlib_set_udp_request_url(netlib_udp_request* request, const char* url) {
    if (auto* r = Lib().Udp(request, "set_udp_request_url")) r->SetUrl(url);
}
void netlib_set_udp_request_timeout(netlib_udp_request* request, uint32_t timeout_ms) {
    if (auto* r = Lib().Udp(request, "set_udp_request_timeout")) r->options.timeoutMs = timeout_ms;
}
void netlib_set_udp_request_max_retry_count(netlib_udp_request* request, uint32_t count) {
    if (auto* r = Lib().Udp(request, "set_udp_request_max_retry_count")) r->options.maxRetry = count;
}
void netlib_set_udp_request_datagram(netlib_udp_request* request, const void* data, uint32_t length) {
    // Datagrams are binary, so the byte count is passed along rather than worked out from the
    // data.
    if (auto* r = Lib().Udp(request, "set_udp_request_datagram")) r->SetDatagram(data, length);
}
void netlib_set_udp_request_begin_callback(netlib_udp_request* request, void* context, netlib_begin_callback callback) {
    // The begin, reset, finish and check-response hooks use the same function types as their HTTP
    // counterparts, so one C function can serve both kinds of request and tell them apart by its
    // context.
    if (auto* r = Lib().Udp(request, "set_udp_request_begin_callback")) r->callbacks.begin = Cb(context, callback);
}
void netlib_set_udp_request_reset_callback(netlib_udp_request* request, void* context, netlib_reset_callback callback) {
    if (auto* r = Lib().Udp(request, "set_udp_request_reset_callback")) r->callbacks.reset = Cb(context, callback);
}
void netlib_set_udp_request_finish_callback(netlib_udp_request* request, void* context, netlib_finish_callback callback) {
    if (auto* r = Lib().Udp(request, "set_udp_request_finish_callback")) r->callbacks.finish = Cb(context, callback);
}
void netlib_set_udp_request_capture_datagram_callback(netlib_udp_request* request, void* context,
                                                      netlib_capture_datagram_callback callback) {
    if (auto* r = Lib().Udp(request, "set_udp_request_capture_datagram_callback")) {
        r->callbacks.captureDatagram = Cb(context, callback);
    }
}
void netlib_set_udp_request_generate_datagram_callback(netlib_udp_request* request, void* context,
                                                       netlib_generate_datagram_callback callback) {
    if (auto* r = Lib().Udp(request, "set_udp_request_generate_datagram_callback")) {
        // Assigns the hook alone; bytes given earlier through netlib_set_udp_request_datagram are
        // not touched here.
        r->callbacks.generateDatagram = Cb(context, callback);
    }
}
void netlib_set_udp_request_check_response_callback(netlib_udp_request* request, void* context,
                                                    netlib_check_response_callback callback) {
    if (auto* r = Lib().Udp(request, "set_udp_request_check_response_callback")) {
        r->callbacks.checkResponse = Cb(context, callback);
    }
}
int netlib_perform_udp_request(netlib_udp_request* request) {
    auto* r = Lib().Udp(request, "perform_udp_request");
    // As for HTTP, a refused handle stops the && and gives 0. A 1 does not mean that an answer has
    // arrived, since a UDP request waits for that in the Running state.
    return r && Lib().PerformUdp(r) ? 1 : 0;
}
void netlib_abort_udp_request(netlib_udp_request* request, const char* message) {
    if (auto* r = Lib().Udp(request, "abort_udp_request")) Lib().AbortUdp(r, message);
}
uint32_t netlib_get_udp_request_retry_count(netlib_udp_request* request) {
    auto* r = Lib().Udp(request, "get_udp_request_retry_count");
    return r ? r->outcome.retryCount : 0;
}
const char* netlib_get_udp_request_real_url(netlib_udp_request* request) {
    auto* r = Lib().Udp(request, "get_udp_request_real_url");
    // Borrowed from the request's outcome like the HTTP text getters, so it must not be kept past
    // a reset or release.
    return r ? r->outcome.realUrl.c_str() : "";
}
const char* netlib_get_udp_request_channel_ip(netlib_udp_request* request) {
    auto* r = Lib().Udp(request, "get_udp_request_channel_ip");
    return r ? r->outcome.channelIp.c_str() : "";
}
const char* netlib_get_udp_request_error_message(netlib_udp_request* request) {
    auto* r = Lib().Udp(request, "get_udp_request_error_message");
    return r ? r->outcome.errorMessage.c_str() : "";
}

// ---- unclaimed datagrams ----
void netlib_set_channel_handle_generic_datagram_callback(const char* channel_key, void* context,
                                                         netlib_generic_datagram_callback callback) {
    // No request handle is involved, so there is no lookup here. The handler belongs to a channel
    // key rather than to a request, and its context must therefore outlive individual requests.
    Lib().SetChannelDatagramHandler(channel_key, context, callback);
}
void netlib_set_global_handle_generic_datagram_callback(void* context, netlib_generic_datagram_callback callback) {
    Lib().SetGlobalDatagramHandler(context, callback);
}

}  // extern "C"
