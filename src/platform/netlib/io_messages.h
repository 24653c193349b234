// What crosses between the main thread and the I/O thread: commands in, results out.
//
// A message is plain data; nothing in it points at a main-thread object. Requests are named by
// attempt ids (unique per library instance), so a result for an attempt the main thread has given
// up (aborted, shut down, released) is simply dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netlib {

// Everything the I/O thread needs for one HTTP attempt; frozen when the attempt is begun.
struct HttpAttemptSpec {
    std::uint64_t messageId = 0;
    std::string url;
    std::string method = "GET";
    std::vector<std::string> headerLines;  // final lines, library lines included
    std::shared_ptr<const std::vector<std::uint8_t>> body;  // null: no body
    bool streamUpload = false;  // body comes through UploadData commands
    std::int64_t uploadLength = -1;  // -1: unknown (chunked)
    std::uint32_t timeoutMs = 0;
    std::uint32_t connectTimeoutMs = 0;
    std::int64_t lowSpeedLimit = 0;
    std::int64_t lowSpeedTime = 0;
    std::string connectIp;
    std::string proxy;
    std::string range;
    std::string caFile;
    long httpVersion = 0;  // a CURL_HTTP_VERSION_* value
    std::int64_t maxBufferedBytes = 0;
    bool dropRetryStatus = false;  // retries remain: a 502/503 answer is not delivered
};

// Backpressure state of one transfer, shared by the I/O thread (adds) and the main thread (takes).
// The total is shared by every transfer of one I/O loop; a result taken after its loop stopped
// still finds it.
struct FlowControl {
    std::atomic<std::int64_t> undelivered{0};
    std::atomic<bool> paused{false};
    std::int64_t cap = 0;
    std::shared_ptr<std::atomic<std::int64_t>> total;
};

struct IoCommand {
    enum class Kind : std::uint8_t {
        StartHttp,
        CancelHttp,
        UploadData,   // data, eof
        SendUdp,      // endpointKey, host, port, data
        Resolved,     // host, addresses (numeric), ok
    };
    Kind kind = Kind::StartHttp;
    std::uint64_t attempt = 0;
    std::shared_ptr<const HttpAttemptSpec> http;
    std::vector<std::uint8_t> data;
    bool eof = false;
    std::string endpointKey;
    std::string host;
    std::uint16_t port = 0;
    std::vector<std::string> addresses;
    bool ok = false;
};

struct IoResult {
    enum class Kind : std::uint8_t {
        HttpStart,      // status, text (reason), contentLength, headerBlock + lineLengths;
                        // may carry what followed in the same turn (see `done`)
        HttpBody,       // data, flow
        HttpNeedUpload,
        HttpDone,       // code (CURLcode), text (error), status, ip, retryStatus, spec
        UdpDatagram,    // endpointKey, ip, data
        UdpEndpointError,  // endpointKey, text
        UdpSendFailed,  // attempt, text
        UdpSent,        // attempt, ip
    };
    Kind kind = Kind::HttpStart;
    std::uint64_t attempt = 0;
    // HttpStart: the response's first body bytes (data, flow) and, with `done`, its successful end
    // (code, ip, spec as in HttpDone) came in the same turn and travel in this one result. A small
    // response then costs one result instead of three.
    bool done = false;
    std::int32_t status = 0;
    std::int64_t contentLength = -1;
    int code = 0;
    bool retryStatus = false;
    std::string text;
    std::string ip;
    std::string endpointKey;
    // Header lines, each followed by a NUL (so each is a C string), lengths without the NUL. One
    // buffer instead of a string per line: it is refilled in place when the result is reused.
    std::string headerBlock;
    std::vector<std::uint32_t> lineLengths;
    std::vector<std::uint8_t> data;
    std::shared_ptr<FlowControl> flow;
    // HttpDone: the attempt's options, back to the main thread that made them.
    std::shared_ptr<const HttpAttemptSpec> spec;
};

}  // namespace netlib
