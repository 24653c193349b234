// Test harness for the netlib C ABI: requests whose callbacks record what happened, where and when,
// and a pump that calls netlib_handle_response like a frame loop until a condition holds.
//
// Every callback checks that it runs on the test's main thread and inside a netlib call that may
// deliver callbacks (handle_response, flush_request, shutdown); a violation is counted on the
// request and fails the test in TearDown.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/netlib/netlib.h"

namespace netlibtest {

using namespace std::chrono_literals;

// Appends an event unless it repeats the last one (header and body runs collapse to one entry).
inline void AddEvent(std::vector<std::string>& events, const std::string& event, bool collapse) {
    // Only neighbours collapse: header, header, body, header is recorded as header, body, header.
    if (collapse && !events.empty() && events.back() == event) return;
    events.push_back(event);
}

// Shared record of where callbacks may run. Function-local statics let the header define the state
// without a source file of its own.
struct CallbackGuard {
    static std::atomic<int>& Depth() {
        static std::atomic<int> depth{0};
        return depth;
    }
    // Written in SetUp before the library is started and only read afterwards, so it is a plain
    // value and not an atomic.
    static std::thread::id& MainThread() {
        static std::thread::id id;
        return id;
    }
    // Both conditions are needed: the depth alone would accept a callback on another thread that
    // happens to run while the main thread is inside a delivering call.
    static bool Allowed() { return Depth().load() > 0 && std::this_thread::get_id() == MainThread(); }
};

// Scope of a netlib call that may deliver callbacks.
class Delivering {
public:
    // A counter and not a flag, so a nested scope, such as a flush made from within a callback,
    // goes from 1 to 2 and back without ending the outer one.
    Delivering() { ++CallbackGuard::Depth(); }
    ~Delivering() { --CallbackGuard::Depth(); }
};

// The record for one HTTP request. Its address is registered as the context of the callbacks, so
// it must neither move nor die while the library may still call back.
struct HttpReq {
    netlib_http_request* h = nullptr;
    // A test that releases the handle itself must set this, or TearDown releases it a second time.
    bool released = false;
    std::vector<std::string> events;
    std::vector<std::string> headers;
    std::string body;
    int finishes = 0;
    // No callback has reported a result yet. Likewise the -2 in contentLength means that no
    // response has started, as -1 is what a response without a known length reports.
    int code = -1;
    int status = 0;
    std::string reason;
    int64_t contentLength = -2;
    int misplaced = 0;  // callbacks outside the allowed places
    // The values ending in AtFinish are copied during the finish callback, so they can be read
    // later even if the handle has been released.
    std::string errorAtFinish;
    std::string realUrlAtFinish;
    uint32_t retryAtFinish = 0;
    std::string ipAtFinish;

    // Optional hooks for a test. They run after the trampoline has recorded its data, so they see
    // the updated record and may change it.
    std::function<void(HttpReq&)> onBegin, onReset, onFinish, onStart, onHeader, onEnd;
    std::function<void(HttpReq&, const uint8_t*, uint32_t)> onBody;
    std::function<const char*(HttpReq&)> onCheck;
    std::function<uint32_t(HttpReq&, uint8_t*, uint32_t)> onUpload;

    void Note(const std::string& event, bool collapse = false) {
        // Counted and not asserted here, since this may be running on a foreign thread; TearDown
        // turns the count into a failure.
        if (!CallbackGuard::Allowed()) ++misplaced;
        AddEvent(events, event, collapse);
    }
};

// The UDP counterpart of HttpReq, with the same rules for its address and for released.
struct UdpReq {
    netlib_udp_request* h = nullptr;
    bool released = false;
    std::vector<std::string> events;
    std::vector<std::string> datagrams;
    int finishes = 0;
    int code = -1;
    int misplaced = 0;
    std::string errorAtFinish;
    std::string ipAtFinish;
    std::string realUrlAtFinish;
    uint32_t retryAtFinish = 0;
    std::function<void(UdpReq&)> onBegin, onReset, onFinish;
    std::function<uint32_t(UdpReq&, uint8_t*, uint32_t)> onGenerate;
    std::function<const char*(UdpReq&)> onCheck;

    void Note(const std::string& event) {
        if (!CallbackGuard::Allowed()) ++misplaced;
        events.push_back(event);
    }
};

// A datagram as the library's message-id rule reads it: 8 bytes little-endian id, then payload.
inline std::string Datagram(uint64_t id, const std::string& payload) {
    std::string out(8, '\0');
    // The lowest byte goes first: id 0x0102 becomes 02 01 followed by six zero bytes.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
    return out + payload;
}

inline uint64_t ParseMessageId(const uint8_t* data, uint32_t length) {
    // Too short to hold an id. The 0 returned here looks the same as a real id of 0.
    if (length < 8) return 0;
    uint64_t id = 0;
    // Goes from the last byte to the first, so the bytes 02 01 00 and so on build up 0x0102 again,
    // the reverse of Datagram.
    for (int i = 7; i >= 0; --i) id = (id << 8) | data[i];
    return id;
}

class NetlibTest : public ::testing::Test {
protected:
    // The settings are global to the library, so each test puts them back to a known state before
    // anything starts. The thread that runs SetUp becomes the main thread for the callback checks.
    void SetUp() override {
        CallbackGuard::MainThread() = std::this_thread::get_id();
        netlib_set_log_output_callback(this, &NetlibTest::OnLog);
        netlib_set_ca_file(nullptr);
        netlib_set_parse_message_id_callback(&ParseMessageId);
        netlib_set_queue_task_callback(nullptr);
        netlib_set_global_handle_generic_datagram_callback(nullptr, nullptr);
    }

    void TearDown() override {
        // The library has to stop first: it may still deliver callbacks into the records, and
        // those must be counted before the checks below. The log callback goes near the end,
        // because it holds a pointer to this fixture.
        Shutdown();
        for (auto& r : m_http) {
            EXPECT_EQ(r->misplaced, 0) << "callbacks outside netlib_handle_response or off the main thread";
            if (!r->released) netlib_release_http_request(r->h);
        }
        for (auto& r : m_udp) {
            EXPECT_EQ(r->misplaced, 0) << "callbacks outside netlib_handle_response or off the main thread";
            if (!r->released) netlib_release_udp_request(r->h);
        }
        netlib_set_global_handle_generic_datagram_callback(nullptr, nullptr);
        netlib_set_log_output_callback(nullptr, nullptr);
        netlib_set_ca_file(nullptr);
    }

    // A failed assertion leaves only this helper, not the test that called it, which runs on with
    // the failure recorded.
    void Start() { ASSERT_EQ(netlib_startup(), 1); }

    void Shutdown() {
        // Shutting down can deliver the last callbacks, so it counts as a delivering call.
        // TearDown calls this again even if the test already did.
        Delivering scope;
        netlib_shutdown();
    }

    void Dispatch() {
        Delivering scope;
        netlib_handle_response();
    }

    // Pumps until pred holds; false after `timeout`.
    bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Dispatching comes before the condition and the condition before the deadline, so even a
        // timeout of zero gives one full round, and success on the last round still counts.
        while (true) {
            Dispatch();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // Waiting here keeps the loop from spinning. Callbacks are not expected during the
            // wait, so it stands outside the Delivering scope.
            netlib_wait_response(20);
        }
    }
    bool PumpUntilFinished(const HttpReq& r, std::chrono::milliseconds timeout = 20s) {
        return PumpUntil([&] { return r.finishes > 0; }, timeout);
    }
    bool PumpUntilFinished(const UdpReq& r, std::chrono::milliseconds timeout = 20s) {
        return PumpUntil([&] { return r.finishes > 0; }, timeout);
    }
    // Pumps for a while more, so a second (wrong) finish would show.
    void PumpFor(std::chrono::milliseconds time) {
        // The condition never holds, so this runs for the whole time, and the false it ends with
        // is ignored.
        PumpUntil([] { return false; }, time);
    }

    HttpReq& NewHttp(const std::string& url, const std::string& method = "GET") {
        auto r = std::make_unique<HttpReq>();
        r->h = netlib_create_http_request();
        EXPECT_NE(r->h, nullptr);
        Configure(*r, url, method);
        // Moving the unique_ptr leaves the HttpReq where it is, so the context pointers registered
        // above and the returned reference stay valid until the fixture is destroyed.
        m_http.push_back(std::move(r));
        return *m_http.back();
    }

    // Connects the handle to its record. The check and upload callbacks are not registered here,
    // so setting onCheck or onUpload has no effect until the test registers OnCheck or OnUpload
    // itself.
    static void Configure(HttpReq& r, const std::string& url, const std::string& method) {
        netlib_set_http_request_url(r.h, url.c_str());
        netlib_set_http_request_method(r.h, method.c_str());
        netlib_set_http_request_timeout(r.h, 15000);
        netlib_set_http_request_begin_callback(r.h, &r, &OnBegin);
        netlib_set_http_request_reset_callback(r.h, &r, &OnReset);
        netlib_set_http_request_finish_callback(r.h, &r, &OnFinish);
        netlib_set_http_request_start_response_callback(r.h, &r, &OnStart);
        netlib_set_http_request_capture_header_callback(r.h, &r, &OnHeader);
        netlib_set_http_request_download_body_callback(r.h, &r, &OnBody);
        netlib_set_http_request_finish_response_callback(r.h, &r, &OnEnd);
    }

    UdpReq& NewUdp(const std::string& url, uint64_t id, const std::string& payload) {
        auto r = std::make_unique<UdpReq>();
        r->h = netlib_create_udp_request();
        EXPECT_NE(r->h, nullptr);
        netlib_set_udp_request_url(r->h, url.c_str());
        netlib_set_udp_request_message_id(r->h, id);
        netlib_set_udp_request_timeout(r->h, 5000);
        // The payload gets the id in front, so the id in the datagram matches the one set on the
        // request. OnUdpCheck and OnUdpGenerate are likewise left for the test to register.
        const std::string dgram = Datagram(id, payload);
        netlib_set_udp_request_datagram(r->h, dgram.data(), static_cast<uint32_t>(dgram.size()));
        netlib_set_udp_request_begin_callback(r->h, r.get(), &OnUdpBegin);
        netlib_set_udp_request_reset_callback(r->h, r.get(), &OnUdpReset);
        netlib_set_udp_request_finish_callback(r->h, r.get(), &OnUdpFinish);
        netlib_set_udp_request_capture_datagram_callback(r->h, r.get(), &OnUdpDatagram);
        m_udp.push_back(std::move(r));
        return *m_udp.back();
    }

    std::vector<std::string> Logs() {
        // Returns a copy made under the lock, as OnLog may add lines from another thread while the
        // test reads.
        std::lock_guard lock(m_logMutex);
        return m_logs;
    }

    // ---- HTTP trampolines ----
    static void OnBegin(void* c) {
        auto& r = *static_cast<HttpReq*>(c);
        r.Note("begin");
        if (r.onBegin) r.onBegin(r);
    }
    static void OnReset(void* c) {
        auto& r = *static_cast<HttpReq*>(c);
        r.Note("reset");
        // Data from the abandoned attempt must not mix with the next one. The events stay, so a
        // test can still see the whole course of the request.
        r.headers.clear();
        r.body.clear();
        if (r.onReset) r.onReset(r);
    }
    static void OnFinish(void* c, int32_t code) {
        auto& r = *static_cast<HttpReq*>(c);
        r.Note("finish " + std::to_string(code));
        // Incremented and not set to 1, so that a second finish is noticed.
        ++r.finishes;
        r.code = code;
        // The getters are called before the hook, which may release the handle.
        r.errorAtFinish = netlib_get_http_request_error_message(r.h);
        r.realUrlAtFinish = netlib_get_http_request_real_url(r.h);
        r.retryAtFinish = netlib_get_http_request_retry_count(r.h);
        r.ipAtFinish = netlib_get_http_request_channel_ip(r.h);
        if (r.onFinish) r.onFinish(r);
    }
    static void OnStart(void* c, int32_t status, const char* reason, int64_t length) {
        auto& r = *static_cast<HttpReq*>(c);
        r.Note("start " + std::to_string(status));
        r.status = status;
        // A null reason is stored as visible text, so it can be told from an empty one and does
        // not break the string assignment.
        r.reason = reason ? reason : "(null)";
        r.contentLength = length;
        if (r.onStart) r.onStart(r);
    }
    static void OnHeader(void* c, const char* line, uint32_t length) {
        auto& r = *static_cast<HttpReq*>(c);
        r.Note("header", true);
        r.headers.emplace_back(line, length);
        // Also catches a zero byte inside the line, as strlen would then stop short of the length.
        EXPECT_EQ(std::strlen(line), length) << "header lines are NUL-terminated at their length";
        if (r.onHeader) r.onHeader(r);
    }
    static void OnBody(void* c, const uint8_t* data, uint32_t length) {
        auto& r = *static_cast<HttpReq*>(c);
        r.Note("body", true);
        // Appended before the hook runs, so a hook on a large download can clear the body to save
        // memory.
        r.body.append(reinterpret_cast<const char*>(data), length);
        if (r.onBody) r.onBody(r, data, length);
    }
    static void OnEnd(void* c) {
        auto& r = *static_cast<HttpReq*>(c);
        r.Note("end");
        if (r.onEnd) r.onEnd(r);
    }
    static const char* OnCheck(void* c) {
        auto& r = *static_cast<HttpReq*>(c);
        r.Note("check");
        // Without a hook the library gets a null pointer.
        return r.onCheck ? r.onCheck(r) : nullptr;
    }
    static uint32_t OnUpload(void* c, uint8_t* buffer, uint32_t capacity) {
        auto& r = *static_cast<HttpReq*>(c);
        r.Note("upload", true);
        // Without a hook no bytes are written and 0 is reported.
        return r.onUpload ? r.onUpload(r, buffer, capacity) : 0;
    }

    // ---- UDP trampolines ----
    static void OnUdpBegin(void* c) {
        auto& r = *static_cast<UdpReq*>(c);
        r.Note("begin");
        if (r.onBegin) r.onBegin(r);
    }
    static void OnUdpReset(void* c) {
        auto& r = *static_cast<UdpReq*>(c);
        r.Note("reset");
        if (r.onReset) r.onReset(r);
    }
    static void OnUdpFinish(void* c, int32_t code) {
        auto& r = *static_cast<UdpReq*>(c);
        r.Note("finish " + std::to_string(code));
        ++r.finishes;
        r.code = code;
        r.errorAtFinish = netlib_get_udp_request_error_message(r.h);
        r.ipAtFinish = netlib_get_udp_request_channel_ip(r.h);
        r.realUrlAtFinish = netlib_get_udp_request_real_url(r.h);
        r.retryAtFinish = netlib_get_udp_request_retry_count(r.h);
        if (r.onFinish) r.onFinish(r);
    }
    static void OnUdpDatagram(void* c, const uint8_t* data, uint32_t length) {
        auto& r = *static_cast<UdpReq*>(c);
        // Not collapsed, unlike HTTP body events, so each datagram has its own entry. A reset does
        // not clear the datagrams received before it.
        r.Note("datagram");
        r.datagrams.emplace_back(reinterpret_cast<const char*>(data), length);
    }
    static uint32_t OnUdpGenerate(void* c, uint8_t* buffer, uint32_t capacity) {
        auto& r = *static_cast<UdpReq*>(c);
        r.Note("generate");
        return r.onGenerate ? r.onGenerate(r, buffer, capacity) : 0;
    }
    static const char* OnUdpCheck(void* c) {
        auto& r = *static_cast<UdpReq*>(c);
        r.Note("check");
        return r.onCheck ? r.onCheck(r) : nullptr;
    }

    static void OnLog(void* c, const char* line, uint32_t length) {
        auto* self = static_cast<NetlibTest*>(c);
        // Log lines may come from any thread, which is why this takes a lock and skips the
        // callback guard.
        std::lock_guard lock(self->m_logMutex);
        self->m_logs.emplace_back(line, length);
    }

    // Owns the records until the fixture is gone, which is after TearDown has shut the library
    // down and released their handles.
    std::deque<std::unique_ptr<HttpReq>> m_http;
    std::deque<std::unique_ptr<UdpReq>> m_udp;
    std::mutex m_logMutex;
    std::vector<std::string> m_logs;
};

}  // namespace netlibtest
