// The libcurl side of one web request, shared by the main thread (which sets it up and takes its
// outcome) and the web I/O thread (which runs it). Internal to the engine's web requests.
//
// Who may touch what, when:
// - the set-up fields: the main thread before the transfer is handed to the I/O thread, read-only
//   afterwards;
// - the answer fields: the I/O thread while the transfer runs, then the main thread once the
//   transfer came back through the I/O thread's finished queue (the queue's lock orders the two);
// - the atomics: either thread at any time;
// - `request`: the main thread only.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/web_request.h"

namespace engine::webdetail {

class IoThread;

struct Transfer {
    // Set-up.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::size_t maxBodyBytes = 0;
    std::string queue;
    int queueSlots = 0;
    std::function<void(const std::string& body)> onBody;  // WebRequestOptions::onBodyOffMainThread

    // Answer.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string statusLine;
    long status = 0;
    WebHeaders headers;
    std::string body;
    std::int64_t expectedBytes = -1;
    CURLcode code = CURLE_OK;
    bool bodyTooLarge = false;
    bool certificateRejected = false;

    // Either thread.
    std::atomic<bool> aborted{false};
    std::atomic<std::int64_t> receivedBytes{0};
    std::atomic<std::int64_t> announcedBytes{-1};
    std::atomic<long> liveStatus{0};
    std::atomic<double> downloadNow{0}, downloadTotal{0}, uploadNow{0}, uploadTotal{0};

    // The I/O thread running it (set before it is handed over).
    IoThread* io = nullptr;
    // The I/O thread's bookkeeping.
    bool inMulti = false;
    std::size_t runningIndex = 0;

    // Main thread: the request this transfer belongs to until it is delivered or let go.
    WebRequest* request = nullptr;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    // Never while in a multi handle (the I/O thread removes it first).
    ~Transfer();

    // Sets the transfer up for the options (main thread); returns "" or why it cannot be sent.
    std::string Configure(const WebRequestOptions& options);

private:
    static size_t OnBody(char* data, size_t size, size_t count, void* user);
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
    static CURLcode OnSslContext(CURL* easy, void* sslContext, void* user);
};

}  // namespace engine::webdetail
