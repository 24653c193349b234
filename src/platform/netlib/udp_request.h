// The object behind a netlib_udp_request handle: options, callbacks, outcome and flow state.
//
// Main thread only; the Library (library.h) owns the flow fields.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/netlib/netlib.h"
#include "platform/netlib/request_common.h"

namespace netlib {

struct Channel;

struct UdpOptions {
    std::uint64_t messageId = 0;
    std::string url;
    std::uint32_t timeoutMs = 0;
    std::uint32_t maxRetry = 0;
    std::vector<std::uint8_t> datagram;
    std::string refused;
};

struct UdpCallbacks {
    Callback<netlib_begin_callback> begin;
    Callback<netlib_reset_callback> reset;
    Callback<netlib_finish_callback> finish;
    Callback<netlib_capture_datagram_callback> captureDatagram;
    Callback<netlib_generate_datagram_callback> generateDatagram;
    Callback<netlib_check_response_callback> checkResponse;
};

struct UdpOutcome {
    std::uint32_t retryCount = 0;
    std::string realUrl;
    std::string channelIp;
    std::string errorMessage;
};

class UdpRequest {
public:
    static constexpr std::uint32_t kDefaultTimeoutMs = 5000;
    static constexpr std::uint32_t kMaxDatagram = 65507;  // the largest UDP payload over IPv4

    UdpOptions options;
    UdpCallbacks callbacks;
    UdpOutcome outcome;

    void SetUrl(const char* url);
    void SetDatagram(const void* data, std::uint32_t length);
    void ResetAll();

    // Flow state (Library only).
    RequestState state = RequestState::Idle;
    std::uint64_t performSeq = 0;
    std::uint64_t attempt = 0;
    bool released = false;
    bool waiting = false;  // in the Library's message-id index, under waitingId
    std::uint64_t waitingId = 0;
    int finishCode = 0;
    std::string finishText;
    std::shared_ptr<Channel> channel;
    std::size_t startHost = 0;
    std::vector<std::string> acceptFrom;  // endpoint keys an answer may come from
    std::string currentEndpoint;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point performedAt;
};

}  // namespace netlib
