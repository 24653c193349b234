/*
 * netlib: the native network library. HTTP(S) transfers and UDP datagram requests with retries,
 * failover between the hosts of a channel, and log lines, behind a plain C ABI.
 *
 * Conventions
 * - Strings are NUL-terminated 8-bit text. Handles are opaque pointers. Every callback gets back the
 *   context pointer registered with it (except queue-task and parse-message-id, which have none).
 * - Data pointers handed to a callback are valid only during that call; copy what you keep.
 *   Data handed to a setter (body, datagram, texts) is copied before the setter returns.
 * - Text returned by a getter stays valid until the next setter, perform, reset or release of that
 *   handle. Text returned by netlib_set_http_request_config_str stays valid until the next call of
 *   it on the same thread.
 *
 * Threads
 * - One caller thread ("main thread") makes every call, except netlib_process_task (any thread).
 * - One I/O thread, started by netlib_startup, runs libcurl's multi interface and the UDP sockets in
 *   a single poll loop. Commands go to it through a queue; results come back through another queue.
 * - Every request and datagram callback runs on the main thread inside netlib_handle_response (and,
 *   for the cases noted below, inside netlib_flush_request and netlib_shutdown) - never inside a
 *   setter, perform or abort. Only the log-output and queue-task callbacks may come from any thread.
 *
 * Life of a request (HTTP and UDP alike)
 *   create -> setters -> perform -> [begin, attempt]... -> finish -> (reset or release, or perform
 *   again). perform never starts the transfer itself: the begin callback runs first, on the main
 *   thread, at the next netlib_handle_response (or netlib_flush_request), and only then is the
 *   attempt handed to the I/O thread with the options as they are after begin. Before each retry the
 *   reset callback runs, then begin again, so a caller can re-sign headers or set a range.
 *   Every performed request gets exactly one finish callback: on success, failure, abort, and for
 *   requests still in flight at netlib_shutdown (those finish with NETLIB_RESULT_ABORT). Inside the
 *   finish callback the request is idle again: reset, release or perform on it are allowed.
 *   Releasing a request that is still in flight aborts it; the handle is freed after its finish.
 *
 * HTTP
 * - Order of response callbacks per attempt: start-response (status, reason, Content-Length or -1),
 *   one capture-header per header line (no CR LF), download-body chunks (decoded when the server
 *   sent gzip or deflate), finish-response. start-response is always paired with finish-response,
 *   also when the attempt fails in the middle of the body. Interim 1xx responses are not delivered.
 * - A retryable failure is a transport error (connect, resolve, TLS handshake or verification, reset,
 *   cut body), a time-out (whole attempt or low-speed), a 502 or 503 status, or a check-response
 *   refusal. While retries remain, a 502/503 answer is dropped unseen and the next attempt runs; the
 *   last attempt's 502/503 is delivered like any status and finishes with NETLIB_RESULT_SUCCEEDED.
 *   Any other completed exchange (any status, 3xx included: redirects are not followed) is final.
 * - Channels: a request whose URL starts with a channel key (followed by the end, "/", "?" or "#";
 *   the longest key wins) runs on that channel: attempt k goes to host (start + k) mod count, where
 *   start is the channel's last good host, and the URL is that host + the rest after the key.
 * - Headers use libcurl's header-line syntax: "Name: value" sends it, "Name:" removes a header the
 *   library would add, "Name;" sends the header with an empty value. A header line containing CR or
 *   LF, or a method, URL, proxy, IP or range containing control characters, is refused (the header
 *   setter returns 0): the request then finishes with NETLIB_RESULT_EXCEPT, naming what was refused,
 *   instead of being sent altered. Only http:// and https:// URLs are sent.
 *   The library adds "Message-Id: <decimal message id>" to every request (replacing a caller line of
 *   that name) and "Accept-Encoding: gzip, deflate" and an Accept header for any type unless given;
 *   it sends no Content-Type or Expect header unless the caller gives one.
 * - TLS always verifies the peer certificate and the host name (also through a proxy or a connect
 *   IP). netlib_set_ca_file chooses the trusted roots (the system's by default).
 * - HTTP/2 is used when the server offers it over TLS; requests to one host share connections
 *   (keep-alive, multiplexing). Environment proxy variables are ignored: only netlib_set_..._proxy.
 * - Units: timeout in milliseconds per attempt (0: no limit; the connect phase then gets 30 s), the
 *   connect share = timeout x ratio (ratio outside (0, 1] counts as 1); low-speed threshold in bytes
 *   per second and seconds (either 0: off).
 * - Backpressure: body bytes waiting for the main thread are capped per transfer (1 MiB, see
 *   config_str "hb_max_buffered_bytes") and in total (8 MiB); a transfer over its cap is paused until
 *   the main thread has taken the bytes, so a slow main thread slows the download instead of growing
 *   memory. Time paused still counts towards the attempt's time-out.
 * - check-response runs after finish-response of a completed attempt; a non-empty text refuses the
 *   answer: the attempt counts as failed with that text (retried, or NETLIB_RESULT_EXCEPT).
 *
 * UDP
 * - URLs are "udp://" host ":" port (IPv6 as [addr]). Channels work as for HTTP. Each attempt sends
 *   the datagram (the setter's bytes, or those the generate callback writes) and waits timeout ms
 *   (0: 5000 ms) for the answer; then it is resent up to max-retry times. An answer is the first
 *   datagram from one of the request's hosts whose message id (parse-message-id callback, 0 when
 *   unset) equals the request's; it is handed to capture-datagram, then check-response, then the
 *   request finishes. An ICMP "port unreachable" fails the attempt at once with an error.
 * - A datagram no waiting request claims goes to the handler of the first channel (in load order)
 *   containing its sender, else to the global handler, else it is dropped. A late duplicate answer
 *   (same id as a request finished in the last 30 s) is dropped. Senders outside every channel and
 *   request are never heard: each remote endpoint has its own connected socket.
 *
 * Logging
 * - Lines go to the log-output callback from any thread, one call at a time; the callback must only
 *   take the line (copy or queue it) and must not call into the library.
 * - HTTP request records have four tab-separated fields: level letter (D I W E F), Unix time in ms,
 *   "http", and one JSON object with the request's id, method, url, result code, status, retries,
 *   connected ip, duration and error. A request logs its record when its level allows
 *   (NETLIB_LOG_INFO: every finish; NETLIB_LOG_WARN: failures; NETLIB_LOG_DEBUG: also each attempt
 *   with its header lines). Header lines starting with a prefix given to netlib_set_unlogged_header
 *   (case-insensitive, e.g. "Token:") are logged as the name followed by ": ***".
 * - The library's own diagnostics (misuse, refused input, dropped datagrams) have three fields:
 *   level letter, "netlib", text.
 *
 * Tasks
 * - Blocking host-name resolution (UDP host names, netlib_enable_parse_domain) is handed out as
 *   tasks through the queue-task callback; the caller runs each task once with netlib_process_task
 *   on any thread (also after netlib_shutdown: it is then dropped safely). Without a queue-task
 *   callback the library runs its tasks on one helper thread of its own.
 *
 * Set-up calls (the log, queue-task and parse-message-id callbacks, parse domains, unlogged headers,
 * channels) are accepted while the library is not running and ignored (with a diagnostic) while it
 * runs; netlib_shutdown forgets the channels and parse domains and keeps the rest.
 * netlib_set_ca_file, netlib_set_polling_interval and the datagram handlers may be set at any time;
 * datagram handlers survive shutdown and start-up.
 */
#ifndef HARBEL_NETLIB_H
#define HARBEL_NETLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct netlib_http_request netlib_http_request;
typedef struct netlib_udp_request netlib_udp_request;

/* Result codes of the finish callback. */
enum {
    NETLIB_RESULT_SUCCEEDED = 0, /* the exchange completed (HTTP: any status) */
    NETLIB_RESULT_ERROR = 1,     /* transport failure on the last attempt (all hosts down, refused, TLS) */
    NETLIB_RESULT_TIMEOUT = 2,   /* the last attempt timed out */
    NETLIB_RESULT_EXCEPT = 3,    /* refused options, or the check-response callback refused the answer */
    NETLIB_RESULT_ABORT = 4      /* netlib_abort_..., release while in flight, or netlib_shutdown */
};

/* Per-request log levels. */
enum {
    NETLIB_LOG_DEBUG = 0,
    NETLIB_LOG_INFO = 1,
    NETLIB_LOG_WARN = 2,
    NETLIB_LOG_ERROR = 3,
    NETLIB_LOG_FATAL = 4,
    NETLIB_LOG_NONE = 5
};

/* ---- callbacks ---- */
typedef void (*netlib_log_output_callback)(void* context, const char* line, uint32_t length);
typedef void (*netlib_queue_task_callback)(void* task);
typedef uint64_t (*netlib_parse_message_id_callback)(const uint8_t* data, uint32_t length);

typedef void (*netlib_begin_callback)(void* context);
typedef void (*netlib_reset_callback)(void* context);
typedef void (*netlib_finish_callback)(void* context, int32_t result_code);
typedef void (*netlib_start_response_callback)(void* context, int32_t status, const char* reason,
                                               int64_t content_length);
typedef void (*netlib_capture_header_callback)(void* context, const char* line, uint32_t length);
typedef void (*netlib_download_body_callback)(void* context, const uint8_t* data, uint32_t length);
typedef void (*netlib_finish_response_callback)(void* context);
/* Fills up to capacity bytes of the request body; returns the count, 0 at the end of the body. */
typedef uint32_t (*netlib_upload_body_callback)(void* context, uint8_t* buffer, uint32_t capacity);
/* Returns NULL or "" to accept the answer, otherwise the reason for refusing it (copied at once). */
typedef const char* (*netlib_check_response_callback)(void* context);
typedef void (*netlib_capture_datagram_callback)(void* context, const uint8_t* data, uint32_t length);
/* Writes the datagram of this attempt; returns its size (at most capacity). */
typedef uint32_t (*netlib_generate_datagram_callback)(void* context, uint8_t* buffer, uint32_t capacity);
typedef void (*netlib_generic_datagram_callback)(void* context, const uint8_t* data, uint32_t length,
                                                 uint64_t message_id);

/* ---- set-up ---- */
void netlib_set_log_output_callback(void* context, netlib_log_output_callback callback);
void netlib_set_queue_task_callback(netlib_queue_task_callback callback);
void netlib_set_parse_message_id_callback(netlib_parse_message_id_callback callback);
/* Longest sleep of the I/O thread in one poll, in ms (default 100). It wakes earlier for commands,
 * socket activity and libcurl's timers; the interval paces its housekeeping (idle UDP sockets,
 * refresh of pre-resolved names). */
void netlib_set_polling_interval(uint32_t interval_ms);
/* Resolves this host name ahead (as a task) at start-up and every 5 minutes; HTTP requests to it
 * use the answer, so they do not wait for a lookup. */
void netlib_enable_parse_domain(const char* domain);
void netlib_set_unlogged_header(const char* header_prefix);
/* A channel: requests whose URL starts with key fail over among hosts (base URLs), in order.
 * Loading a key again replaces its hosts. */
void netlib_load_channel_config_array(const char* key, const char* const* hosts, uint32_t count);
/* Starts the I/O thread. Returns non-zero when working (also when it already runs). */
int netlib_startup(void);

/* Extra: trusted root certificates for TLS, a PEM file; NULL or "" for the system's. Returns
 * non-zero when the file can be read (or for the default). Applies to attempts begun afterwards. */
int netlib_set_ca_file(const char* path);

/* ---- running ---- */
/* Main thread, once per frame: delivers every pending callback. Not re-entrant (a nested call from
 * a callback is ignored). */
void netlib_handle_response(void);
/* Runs one task handed out through the queue-task callback. Any thread, exactly once per task. */
void netlib_process_task(void* task);
/* Starts now the requests performed since the last netlib_handle_response (their begin callbacks
 * run inside this call) and hands every queued command to the I/O thread. Inside a callback it only
 * hands over the commands gathered so far. */
void netlib_flush_request(void);
/* Stops the I/O thread. Unfinished requests finish with NETLIB_RESULT_ABORT inside this call. */
void netlib_shutdown(void);
/* Extra: blocks the main thread until a callback is pending or timeout_ms passed; returns non-zero
 * when netlib_handle_response has something to deliver. For headless loops, tools and tests. */
int netlib_wait_response(uint32_t timeout_ms);
/* Extra: datagrams dropped since startup because the main thread left too many unhandled (the queue
 * holds at most 4096 datagrams and 4 MiB). */
uint64_t netlib_get_dropped_datagram_count(void);

/* ---- HTTP requests ---- */
netlib_http_request* netlib_create_http_request(void); /* NULL on failure */
void netlib_reset_http_request(netlib_http_request* request); /* idle only: back to defaults */
void netlib_release_http_request(netlib_http_request* request);

void netlib_set_http_request_message_id(netlib_http_request* request, uint64_t message_id);
void netlib_set_http_request_method(netlib_http_request* request, const char* method); /* default GET */
void netlib_set_http_request_url(netlib_http_request* request, const char* url);
void netlib_set_http_request_timeout(netlib_http_request* request, uint32_t timeout_ms);
void netlib_set_http_request_connect_timeout_ratio(netlib_http_request* request, float ratio);
void netlib_set_http_request_max_retry_count(netlib_http_request* request, uint32_t count);
void netlib_set_http_request_low_speed_threshold(netlib_http_request* request, int64_t bytes_per_second,
                                                 int64_t seconds);
/* Connect to this address instead of resolving the URL's host (Host, SNI and certificate checks
 * still use the URL's host). NULL or "" clears it. */
void netlib_set_http_request_connect_ip(netlib_http_request* request, const char* ip);
/* Proxy URL ("http://h:p", "https://", "socks5://", "socks5h://", "socks4://"); NULL or "" for none. */
void netlib_set_http_request_proxy(netlib_http_request* request, const char* proxy);
void netlib_set_http_request_log_level(netlib_http_request* request, int32_t level);
/* Byte ranges as in a Range header without "bytes=", e.g. "0-99,200-"; for the next attempt only
 * (each attempt clears it after use, so set it again in the begin callback). NULL or "" clears it. */
void netlib_set_http_request_range_header(netlib_http_request* request, const char* range);
void netlib_set_http_request_body(netlib_http_request* request, const void* data, uint32_t length);
/* Named options. Returns "" when accepted, otherwise why not. Keys:
 *   "hb_http_perfer_version" (also "hb_http_prefer_version"): "HTTP/1.0", "HTTP/1.1", "HTTP/2.0",
 *     "HTTP/3.0" (HTTP/3 falls back to HTTP/2 when this build lacks it; the text says so);
 *   "hb_max_buffered_bytes": per-transfer cap of undelivered body bytes (decimal, 16 KiB..64 MiB). */
const char* netlib_set_http_request_config_str(netlib_http_request* request, const char* key,
                                               const char* value);
/* Returns 1 when the line is kept, 0 when refused (the request will then finish with EXCEPT). */
int netlib_append_http_request_header(netlib_http_request* request, const char* line);
/* Removes every header line with this name (case-insensitive). */
void netlib_remove_http_request_header(netlib_http_request* request, const char* name);

void netlib_set_http_request_begin_callback(netlib_http_request* request, void* context,
                                            netlib_begin_callback callback);
void netlib_set_http_request_reset_callback(netlib_http_request* request, void* context,
                                            netlib_reset_callback callback);
void netlib_set_http_request_finish_callback(netlib_http_request* request, void* context,
                                             netlib_finish_callback callback);
void netlib_set_http_request_start_response_callback(netlib_http_request* request, void* context,
                                                     netlib_start_response_callback callback);
void netlib_set_http_request_capture_header_callback(netlib_http_request* request, void* context,
                                                     netlib_capture_header_callback callback);
void netlib_set_http_request_download_body_callback(netlib_http_request* request, void* context,
                                                    netlib_download_body_callback callback);
void netlib_set_http_request_finish_response_callback(netlib_http_request* request, void* context,
                                                      netlib_finish_response_callback callback);
/* Streams the body through the callback instead of the body setter: length 0 sends an empty body,
 * -1 an upload of unknown size (chunked), n > 0 exactly n bytes. A NULL callback switches back. */
void netlib_set_http_request_upload_body_callback(netlib_http_request* request, void* context,
                                                  netlib_upload_body_callback callback, int64_t length);
void netlib_set_http_request_check_response_callback(netlib_http_request* request, void* context,
                                                     netlib_check_response_callback callback);

/* Returns 1 when accepted (a finish callback will follow), 0 when refused (bad handle, or the
 * request is already in the library). Not started or shut down: accepted, finishes with ERROR. */
int netlib_perform_http_request(netlib_http_request* request);
/* Ends a request in the library with NETLIB_RESULT_ABORT and this error text, through its finish
 * callback at the next netlib_handle_response. Ignored for an idle request. */
void netlib_abort_http_request(netlib_http_request* request, const char* message);

/* Meaningful inside and after the finish callback. */
uint32_t netlib_get_http_request_retry_count(netlib_http_request* request);
const char* netlib_get_http_request_real_url(netlib_http_request* request);
const char* netlib_get_http_request_channel_ip(netlib_http_request* request);
const char* netlib_get_http_request_proxy_type(netlib_http_request* request); /* "" when direct */
const char* netlib_get_http_request_error_message(netlib_http_request* request);

/* ---- UDP requests ---- */
netlib_udp_request* netlib_create_udp_request(void);
void netlib_reset_udp_request(netlib_udp_request* request);
void netlib_release_udp_request(netlib_udp_request* request);

void netlib_set_udp_request_message_id(netlib_udp_request* request, uint64_t message_id);
void netlib_set_udp_request_url(netlib_udp_request* request, const char* url);
void netlib_set_udp_request_timeout(netlib_udp_request* request, uint32_t timeout_ms);
void netlib_set_udp_request_max_retry_count(netlib_udp_request* request, uint32_t count);
void netlib_set_udp_request_datagram(netlib_udp_request* request, const void* data, uint32_t length);

void netlib_set_udp_request_begin_callback(netlib_udp_request* request, void* context,
                                           netlib_begin_callback callback);
void netlib_set_udp_request_reset_callback(netlib_udp_request* request, void* context,
                                           netlib_reset_callback callback);
void netlib_set_udp_request_finish_callback(netlib_udp_request* request, void* context,
                                            netlib_finish_callback callback);
void netlib_set_udp_request_capture_datagram_callback(netlib_udp_request* request, void* context,
                                                      netlib_capture_datagram_callback callback);
/* When set, each attempt's datagram is the one this callback writes (the datagram setter's bytes
 * are then not used). */
void netlib_set_udp_request_generate_datagram_callback(netlib_udp_request* request, void* context,
                                                       netlib_generate_datagram_callback callback);
void netlib_set_udp_request_check_response_callback(netlib_udp_request* request, void* context,
                                                    netlib_check_response_callback callback);

int netlib_perform_udp_request(netlib_udp_request* request);
void netlib_abort_udp_request(netlib_udp_request* request, const char* message);

uint32_t netlib_get_udp_request_retry_count(netlib_udp_request* request);
const char* netlib_get_udp_request_real_url(netlib_udp_request* request);
const char* netlib_get_udp_request_channel_ip(netlib_udp_request* request);
const char* netlib_get_udp_request_error_message(netlib_udp_request* request);

/* ---- unclaimed datagrams ---- */
/* channel_key is the key the channel was loaded with. A NULL callback removes the handler. */
void netlib_set_channel_handle_generic_datagram_callback(const char* channel_key, void* context,
                                                         netlib_generic_datagram_callback callback);
void netlib_set_global_handle_generic_datagram_callback(void* context,
                                                        netlib_generic_datagram_callback callback);

#ifdef __cplusplus
}
#endif

#endif /* HARBEL_NETLIB_H */
