// The library's main-thread side: set-up, the request registry and the dispatcher that turns I/O
// results into callbacks.
//
// Main thread only (the C ABI forwards here), except what LogOutput and TaskRunner do for the I/O
// thread. The request state machine (request_common.h) changes only in this class:
//
//   Idle --perform--> Queued --begin step--> Running --done--> Idle (finish)
//                       ^                       |
//                       +------ reset <---------+ retryable failure, retries left
//   Queued/Running --abort, release, not running--> Finishing --dispatcher--> Idle (finish)
//
// Rules the dispatcher keeps:
// - Callbacks run only inside netlib_handle_response, netlib_flush_request (begin steps) and
//   netlib_shutdown. Work a callback causes (a resend, an abort) is queued as a pending step, never
//   run inside the call that caused it.
// - After every callback the dispatcher checks again that the request is still in the state and
//   attempt it was delivering for; a callback may abort, reset, release or resend its own request.
// - Request objects are freed only outside callbacks (deferred until the outermost call returns).
// - Commands created while dispatching are gathered and handed to the I/O thread together at the
//   end, as one batch.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/netlib/channel_table.h"
#include "platform/netlib/http_request.h"
#include "platform/netlib/io_messages.h"
#include "platform/netlib/log_output.h"
#include "platform/netlib/netlib.h"
#include "platform/netlib/task_runner.h"
#include "platform/netlib/udp_request.h"

namespace netlib {

class IoLoop;

class Library {
public:
    static Library& Instance();

    // Set-up.
    void SetLogOutput(void* context, netlib_log_output_callback callback);
    void SetQueueTask(netlib_queue_task_callback callback);
    void SetParseMessageId(netlib_parse_message_id_callback callback);
    void SetPollingInterval(std::uint32_t ms);
    void EnableParseDomain(const char* domain);
    void SetUnloggedHeader(const char* prefix);
    void LoadChannel(const char* key, const char* const* hosts, std::uint32_t count);
    bool SetCaFile(const char* path);
    bool Startup();
    void Shutdown();

    // Running.
    void HandleResponse();
    void FlushRequest();
    bool WaitResponse(std::uint32_t timeoutMs);
    std::uint64_t DroppedDatagrams() const;

    // HTTP handles.
    HttpRequest* CreateHttp();
    HttpRequest* Http(netlib_http_request* handle, const char* operation);  // null (logged) when unknown
    void ResetHttp(HttpRequest* request);
    void ReleaseHttp(HttpRequest* request);
    bool PerformHttp(HttpRequest* request);
    void AbortHttp(HttpRequest* request, const char* message);

    // UDP handles.
    UdpRequest* CreateUdp();
    UdpRequest* Udp(netlib_udp_request* handle, const char* operation);
    void ResetUdp(UdpRequest* request);
    void ReleaseUdp(UdpRequest* request);
    bool PerformUdp(UdpRequest* request);
    void AbortUdp(UdpRequest* request, const char* message);

    void SetChannelDatagramHandler(const char* key, void* context, netlib_generic_datagram_callback callback);
    void SetGlobalDatagramHandler(void* context, netlib_generic_datagram_callback callback);

    const LogOutput& Log() const { return m_log; }

private:
    using Clock = std::chrono::steady_clock;

    struct Pending {
        enum class Kind : std::uint8_t { HttpBegin, HttpFinish, UdpBegin, UdpFinish };
        Kind kind;
        void* request;
        std::uint64_t seq;
    };

    // Counts the nesting of dispatching calls; the outermost exit hands over the gathered
    // commands and frees released requests.
    class Dispatching {
    public:
        explicit Dispatching(Library& library);
        ~Dispatching();
        Dispatching(const Dispatching&) = delete;
        Dispatching& operator=(const Dispatching&) = delete;

    private:
        Library& m_library;
    };

    Library() = default;

    // Callbacks are the caller's code: an exception escaping one is logged and dropped so the
    // request state stays consistent.
    template <typename Fn, typename... Args>
    void Call(const Callback<Fn>& callback, Args... args) const {
        if (!callback.fn) return;
        try {
            callback.fn(callback.context, args...);
        } catch (...) {
            Diagnostic(NETLIB_LOG_ERROR, "a callback threw; the exception was dropped");
        }
    }
    template <typename R, typename Fn, typename... Args>
    R CallFor(R fallback, const Callback<Fn>& callback, Args... args) const {
        if (!callback.fn) return fallback;
        try {
            return callback.fn(callback.context, args...);
        } catch (...) {
            Diagnostic(NETLIB_LOG_ERROR, "a callback threw; the exception was dropped");
            return fallback;
        }
    }

    void SendCommand(IoCommand&& command);
    void HandOverCommands();
    void DispatchResults();
    void RunPending(bool beginsOnly);
    void FreeLater(HttpRequest* request);
    void FreeLater(UdpRequest* request);
    void FreeDeferred();
    void Diagnostic(int level, const std::string& text) const;
    void AbortAllForShutdown();

    // HTTP flow (http_flow.cpp).
    void BeginHttp(HttpRequest* request);
    void OnHttpResult(IoResult& result);
    void DeliverBody(HttpRequest* request, const IoResult& result);
    void EndAttempt(HttpRequest* request, const IoResult& done);
    void HttpCompleted(HttpRequest* request, const IoResult& done);
    void HttpAttemptFailed(HttpRequest* request, int code, const std::string& text, bool retryable);
    void ScheduleHttpFinish(HttpRequest* request, int code, const std::string& text);
    void FinishHttp(HttpRequest* request, int code, const std::string& text);
    void LogHttp(const HttpRequest* request, int code) const;
    void ProvideUpload(HttpRequest* request);
    bool StillOn(const HttpRequest* request, std::uint64_t attempt) const;

    // UDP flow (udp_flow.cpp).
    void BeginUdp(UdpRequest* request);
    void OnUdpResult(IoResult& result);
    void OnDatagram(const IoResult& result);
    void CheckUdpTimeouts();
    void UdpAttemptFailed(UdpRequest* request, int code, const std::string& text);
    void ScheduleUdpFinish(UdpRequest* request, int code, const std::string& text);
    void FinishUdp(UdpRequest* request, int code, const std::string& text);
    void StopWaiting(UdpRequest* request);
    void DeliverUnclaimed(const IoResult& result, std::uint64_t messageId);
    bool RecentlyFinished(std::uint64_t messageId, Clock::time_point now);
    Clock::time_point NextUdpDeadline() const;

    // Set-up.
    LogOutput m_log;
    TaskRunner m_tasks;
    netlib_parse_message_id_callback m_parseMessageId = nullptr;
    std::atomic<std::uint32_t> m_pollingMs{100};
    std::vector<std::string> m_parseDomains;
    ChannelTable m_channels;
    std::string m_caFile;

    // Running.
    std::unique_ptr<IoLoop> m_loop;
    std::uint64_t m_droppedBefore = 0;  // dropped datagrams of loops already shut down
    int m_depth = 0;
    std::vector<IoCommand> m_gathered;  // commands made while dispatching, not yet handed over
    bool m_bodiesConsumed = false;
    std::uint64_t m_nextAttempt = 0;
    std::uint64_t m_nextPerform = 0;
    // Steps waiting for the dispatcher; the scratch vector keeps its storage so an idle pump
    // allocates nothing.
    std::vector<Pending> m_pending;
    std::vector<Pending> m_pendingScratch;
    // Results of the last netlib_handle_response; they go back to the result queue for reuse
    // with the next take.
    std::vector<IoResult> m_results;

    // Registry: every object ever created and not yet freed. Released ones stay until finished.
    std::unordered_set<HttpRequest*> m_http;
    std::unordered_set<UdpRequest*> m_udp;
    std::unordered_map<std::uint64_t, HttpRequest*> m_httpAttempts;
    std::unordered_map<std::uint64_t, UdpRequest*> m_udpAttempts;
    std::unordered_multimap<std::uint64_t, UdpRequest*> m_udpWaiting;  // by message id
    std::vector<HttpRequest*> m_freeHttp;
    std::vector<UdpRequest*> m_freeUdp;

    // Datagram handlers survive shutdown.
    std::map<std::string, Callback<netlib_generic_datagram_callback>> m_channelHandlers;
    Callback<netlib_generic_datagram_callback> m_globalHandler;
    std::deque<std::pair<std::uint64_t, Clock::time_point>> m_recentIds;
};

}  // namespace netlib
