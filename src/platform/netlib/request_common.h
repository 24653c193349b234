// Pieces shared by the main-thread request objects of both kinds.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/netlib/netlib.h"

namespace netlib {

// Where a request stands. Only the Library changes it (see library.h for the transitions).
enum class RequestState : std::uint8_t {
    Idle,       // configurable; no finish owed
    Queued,     // performed; its begin step (first attempt or retry) waits for the dispatcher
    Running,    // an attempt is with the I/O thread (HTTP) or waits for its answer (UDP)
    Finishing,  // its finish is decided (abort, not running) and waits for the dispatcher
};
const char* ToString(RequestState state);

template <typename Fn>
struct Callback {
    void* context = nullptr;
    Fn fn = nullptr;
    explicit operator bool() const { return fn != nullptr; }
};

// Copies a C string that may be null.
inline std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace netlib
