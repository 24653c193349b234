/*
 * Turns result codes and log levels into fixed text and the native library's integer results into
 * ResultCode; a value that matches no enumerator falls out of the switch to the final return.
 */
#include "net/result_code.h"

namespace NetLib {

const char* ToString(ResultCode code) {
    switch (code) {
        case ResultCode::Succeeded: return "Succeeded";
        case ResultCode::Error: return "Error";
        case ResultCode::Timeout: return "Timeout";
        case ResultCode::Except: return "Except";
        case ResultCode::Abort: return "Abort";
        case ResultCode::Unavailable: return "Unavailable";
        case ResultCode::Not2xx: return "Not2xx";
        case ResultCode::Unknown: return "Unknown";
    }
    return "Unknown";
}

// Only 0-4 are cast, so 3 gives Except, while 100 gives Unknown and cannot pass for Unavailable.
ResultCode ResultFromLibrary(std::int32_t code) {
    return code >= 0 && code <= 4 ? static_cast<ResultCode>(code) : ResultCode::Unknown;
}

const char* ToString(NetLibLogLevel level) {
    switch (level) {
        case NetLibLogLevel::Debug: return "Debug";
        case NetLibLogLevel::Info: return "Info";
        case NetLibLogLevel::Warn: return "Warn";
        case NetLibLogLevel::Error: return "Error";
        case NetLibLogLevel::Fatal: return "Fatal";
        case NetLibLogLevel::None: return "None";
    }
    return "None";
}

}  // namespace NetLib
