// Outcomes of network requests and the library log levels of a request.
#pragma once

#include <cstdint>

namespace NetLib {

// The outcome every HTTP and UDP request ends with, in its one completion.
enum class ResultCode : std::int32_t {
    Succeeded = 0,     // the exchange completed (HTTP: with a 2xx status)
    Error = 1,         // transport failure on the last attempt
    Timeout = 2,       // the last attempt timed out
    Except = 3,        // refused options, or the response check refused the answer
    Abort = 4,         // aborted (by the caller, or the library shutting down)
    Unavailable = 100, // no native handle, or discarded before it was sent
    Not2xx = 101,      // the transfer completed but the HTTP status is outside 200-299
    Unknown = 102,     // reserved
};
const char* ToString(ResultCode code);
// The library's result codes 0-4; anything else is Unknown.
ResultCode ResultFromLibrary(std::int32_t code);

enum class NetLibLogLevel : std::int32_t { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4, None = 5 };
const char* ToString(NetLibLogLevel level);

}  // namespace NetLib
