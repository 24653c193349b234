/*
 * Keeps the registry of HTTP and UDP requests and moves data between the caller and the I/O loop,
 * which exists only between a successful Startup and Shutdown. A non-null m_loop therefore serves
 * as the running flag that most set-up calls test. Each HandleResponse takes the loop's results,
 * passes them to the HTTP or UDP flow, checks UDP time-outs and then runs the pending steps. A
 * nesting depth kept by Dispatching decides whether commands are gathered or pushed at once, and
 * whether released requests are deleted now or at the outermost exit.
 */
#include "platform/netlib/library.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>

#include "platform/netlib/io_loop.h"
#include "platform/netlib/text.h"

namespace netlib {

Library& Library::Instance() {
    // Never destroyed: handles may be released by static destructors of the caller.
    static Library* library = new Library();
    return *library;
}

Library::Dispatching::Dispatching(Library& library) : m_library(library) { ++m_library.m_depth; }

Library::Dispatching::~Dispatching() {
    // The depth is already lowered when the test is made, so an exit from depth 2 leaves 1 and
    // does nothing, while the exit from depth 1 reaches 0 and does the work for the whole nest.
    if (--m_library.m_depth > 0) return;
    m_library.HandOverCommands();
    m_library.FreeDeferred();
}

void Library::Diagnostic(int level, const std::string& text) const { m_log.Diagnostic(level, text); }

// ---- set-up ----

void Library::SetLogOutput(void* context, netlib_log_output_callback callback) {
    if (m_loop) {
        Diagnostic(NETLIB_LOG_WARN, "set_log_output_callback while running is ignored");
        return;
    }
    m_log.SetCallback(context, callback);
}

void Library::SetQueueTask(netlib_queue_task_callback callback) {
    if (m_loop) {
        Diagnostic(NETLIB_LOG_WARN, "set_queue_task_callback while running is ignored");
        return;
    }
    m_tasks.SetCallback(callback);
}

void Library::SetParseMessageId(netlib_parse_message_id_callback callback) {
    if (m_loop) {
        Diagnostic(NETLIB_LOG_WARN, "set_parse_message_id_callback while running is ignored");
        return;
    }
    m_parseMessageId = callback;
}

// Out-of-range values are clamped rather than refused: 0 becomes 1 and 60000 becomes 10000. There
// is no running check here, and the atomic store allows a change while the I/O thread is alive.
void Library::SetPollingInterval(std::uint32_t ms) { m_pollingMs.store(std::clamp<std::uint32_t>(ms, 1, 10000)); }

void Library::EnableParseDomain(const char* domain) {
    // Lower-casing first lets the duplicate search below compare plainly, so "Example.com" and
    // "example.com" give one entry.
    const std::string host = text::ToLower(TextOrEmpty(domain));
    if (m_loop) {
        Diagnostic(NETLIB_LOG_WARN, "enable_parse_domain while running is ignored");
        return;
    }
    // Only a bare host name passes: the character list turns away pasted URLs, user parts, ports
    // such as "example.com:443", and IPv6 literals.
    if (host.empty() || !text::IsClean(host) || host.find_first_of(" /:@") != std::string::npos) {
        Diagnostic(NETLIB_LOG_WARN, "enable_parse_domain: not a host name");
        return;
    }
    if (std::find(m_parseDomains.begin(), m_parseDomains.end(), host) == m_parseDomains.end()) {
        m_parseDomains.push_back(host);
    }
}

void Library::SetUnloggedHeader(const char* prefix) {
    if (m_loop) {
        Diagnostic(NETLIB_LOG_WARN, "set_unlogged_header while running is ignored");
        return;
    }
    m_log.AddUnloggedPrefix(TextOrEmpty(prefix));
}

void Library::LoadChannel(const char* key, const char* const* hosts, std::uint32_t count) {
    if (m_loop) {
        Diagnostic(NETLIB_LOG_WARN, "load_channel_config_array while running is ignored");
        return;
    }
    std::vector<std::string> list;
    // A null array skips the loop whatever count says, and null entries are left out, so the
    // channel table decides on the usable rest, which may be an empty list.
    for (std::uint32_t i = 0; hosts && i < count; ++i) {
        if (hosts[i]) list.emplace_back(hosts[i]);
    }
    if (!m_channels.Load(TextOrEmpty(key), list)) {
        Diagnostic(NETLIB_LOG_WARN, "load_channel_config_array: channel without a usable key or host");
    }
}

bool Library::SetCaFile(const char* path) {
    const std::string file = TextOrEmpty(path);
    if (file.empty()) {
        m_caFile.clear();
        return true;
    }
    // Opening the file proves only that it can be read; its contents are not examined here. On
    // failure m_caFile keeps its earlier value, so a bad path does not undo a working setting.
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        Diagnostic(NETLIB_LOG_ERROR, "set_ca_file: cannot read " + file);
        return false;
    }
    std::fclose(f);
    m_caFile = file;
    return true;
}

bool Library::Startup() {
    if (m_loop) return true;
    static std::once_flag curlInit;
    // The curl_global_init call belongs to the process, not to a session, so a Startup after a
    // Shutdown does not repeat it.
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    IoLoopConfig config;
    config.parseDomains = m_parseDomains;
    for (auto& key : m_channels.AllUdpKeys()) config.channelEndpoints.insert(std::move(key));
    // The loop stays in a local pointer until Start succeeds. After a failure m_loop is still
    // null, so the set-up calls remain open and Startup can be tried again with the same channels
    // and domains.
    auto loop = std::make_unique<IoLoop>(std::move(config), m_log, m_tasks, m_pollingMs);
    if (!loop->Start()) {
        Diagnostic(NETLIB_LOG_ERROR, "start-up failed: cannot create the I/O loop");
        return false;
    }
    m_loop = std::move(loop);
    return true;
}

// Adds the live loop's count to the total of earlier loops: 5 dropped before a restart and 2 since
// then give 7.
std::uint64_t Library::DroppedDatagrams() const {
    return (m_loop ? m_loop->Results().DroppedDatagrams() : 0) + m_droppedBefore;
}

void Library::Shutdown() {
    // Held for the whole shutdown so that a request released by a finish callback is only queued
    // for deletion; AbortAllForShutdown still has such pointers in its local lists.
    Dispatching scope(*this);
    if (m_loop) {
        m_loop->Stop();
        // The count has to be read between Stop and reset: before Stop the I/O thread could still
        // add to it, and after reset the queue that holds it is gone.
        m_droppedBefore += m_loop->Results().DroppedDatagrams();
        m_loop.reset();
    }
    m_tasks.Stop();
    // With m_loop already null, SendCommand drops whatever the finish callbacks below cause, so
    // nothing from this session can gather for the next one.
    m_gathered.clear();
    AbortAllForShutdown();
    // A new session starts without the last one's finished ids: its datagrams are not late answers.
    m_recentIds.clear();
    m_channels.Clear();
    m_parseDomains.clear();
}

void Library::AbortAllForShutdown() {
    // The lookup tables are emptied before any callback runs, and each request's waiting flag is
    // cleared along with m_udpWaiting so the two keep agreeing.
    m_httpAttempts.clear();
    m_udpAttempts.clear();
    m_udpWaiting.clear();
    for (UdpRequest* r : m_udp) r->waiting = false;
    // Callbacks may perform again while we finish; those requests fail at once ("not running")
    // and are finished in the next round. The rounds are bounded against callers that resend
    // forever; what is left then finishes at the next netlib_handle_response.
    for (int round = 0; round < 8; ++round) {
        // Each round works on a copy of the busy requests, because a finish callback may create
        // requests, and inserting into the sets while walking them could invalidate the iterators.
        std::vector<HttpRequest*> http;
        std::vector<UdpRequest*> udp;
        for (HttpRequest* r : m_http) {
            if (r->state != RequestState::Idle) http.push_back(r);
        }
        for (UdpRequest* r : m_udp) {
            if (r->state != RequestState::Idle) udp.push_back(r);
        }
        if (http.empty() && udp.empty()) return;
        // The sets have no useful order, so sorting by performSeq makes the finishes follow the
        // order of the perform calls. Within a round HTTP requests finish before UDP ones.
        std::sort(http.begin(), http.end(), [](auto* a, auto* b) { return a->performSeq < b->performSeq; });
        std::sort(udp.begin(), udp.end(), [](auto* a, auto* b) { return a->performSeq < b->performSeq; });
        for (HttpRequest* r : http) {
            // The state is tested again because an earlier callback in this round may have changed
            // it since the list was made.
            if (r->state == RequestState::Idle) continue;
            r->attempt = 0;
            // A request already in Finishing has its outcome settled and keeps that code and text;
            // only one that was queued or running gets the shutdown abort.
            const bool decided = r->state == RequestState::Finishing;
            FinishHttp(r, decided ? r->finishCode : NETLIB_RESULT_ABORT, decided ? r->finishText : "netlib is shut down");
        }
        for (UdpRequest* r : udp) {
            if (r->state == RequestState::Idle) continue;
            r->attempt = 0;
            const bool decided = r->state == RequestState::Finishing;
            FinishUdp(r, decided ? r->finishCode : NETLIB_RESULT_ABORT, decided ? r->finishText : "netlib is shut down");
        }
    }
}

// ---- running ----

void Library::SendCommand(IoCommand&& command) {
    if (!m_loop) return;
    if (m_depth == 0) {
        m_loop->Commands().Push(std::move(command), true);
        return;
    }
    m_gathered.push_back(std::move(command));
}

void Library::HandOverCommands() {
    if (!m_loop) {
        m_gathered.clear();
        m_bodiesConsumed = false;
        return;
    }
    // Noted before PushAll gets the vector, so the wake decision does not depend on what PushAll
    // leaves in it.
    const bool gathered = !m_gathered.empty();
    m_loop->Commands().PushAll(m_gathered);
    // Consuming body data creates no command, yet it may let a paused transfer go on. The loop is
    // therefore woken for it even when nothing was gathered.
    const bool resume = m_bodiesConsumed && m_loop->Results().AnyPaused();
    if (resume) {
        m_loop->Commands().WakeAlways();
    } else if (gathered) {
        m_loop->Commands().Wake();
    }
    m_bodiesConsumed = false;
}

void Library::HandleResponse() {
    if (m_depth > 0) {
        Diagnostic(NETLIB_LOG_WARN, "netlib_handle_response called from a callback is ignored");
        return;
    }
    Dispatching scope(*this);
    DispatchResults();
}

// The order matters: answers already queued are delivered before CheckUdpTimeouts looks at the
// deadlines, so a late frame does not time out a request whose answer has arrived. Pending steps
// come last, so those caused by these callbacks still run in the same call.
void Library::DispatchResults() {
    if (!m_loop) {
        m_results.clear();  // delivered before a shutdown; no queue to go back to
    } else {
        m_loop->Results().TakeAll(m_results);
        for (IoResult& result : m_results) {
            switch (result.kind) {
                case IoResult::Kind::HttpStart:
                case IoResult::Kind::HttpBody:
                case IoResult::Kind::HttpNeedUpload:
                case IoResult::Kind::HttpDone:
                    OnHttpResult(result);
                    break;
                case IoResult::Kind::UdpDatagram: {
                    // OnUdpResult gets the result by non-const reference and may alter it, so the
                    // size is taken first; DatagramConsumed must give back the size that was
                    // queued.
                    const std::size_t bytes = result.data.size();
                    OnUdpResult(result);
                    m_loop->Results().DatagramConsumed(bytes);
                    break;
                }
                default:
                    OnUdpResult(result);
                    break;
            }
            // The bytes are reported as consumed only after their callback has run. The flag then
            // tells HandOverCommands to look for paused transfers.
            if (result.flow) {
                ResultQueue::Consumed(result);
                m_bodiesConsumed = true;
            }
        }
    }
    CheckUdpTimeouts();
    RunPending(false);
}

void Library::FlushRequest() {
    if (m_depth > 0) {
        // Inside a callback: hand over what was gathered so far.
        if (m_loop && !m_gathered.empty()) {
            m_loop->Commands().PushAll(m_gathered);
            m_loop->Commands().Wake();
        }
        m_gathered.clear();
        return;
    }
    Dispatching scope(*this);
    // Runs begin steps only; finish steps stay queued, so a flush does not deliver the finish of
    // an aborted request.
    RunPending(true);
}

void Library::RunPending(bool beginsOnly) {
    if (m_pending.empty()) return;
    std::vector<Pending> items;
    // Three swaps of storage without copying: items takes the spare buffer, empties it and trades
    // it for the queued steps. Callbacks can then append to m_pending without disturbing this
    // loop.
    items.swap(m_pendingScratch);
    items.clear();
    items.swap(m_pending);  // steps added while these run wait in m_pending for the next call
    std::size_t kept = 0;
    for (const Pending& item : items) {
        const bool finish = item.kind == Pending::Kind::HttpFinish || item.kind == Pending::Kind::UdpFinish;
        if (beginsOnly && finish) {
            // Kept steps are packed at the front of the same vector. The write index never passes
            // the read position, so no unread step is overwritten.
            items[kept++] = item;  // finishes wait for netlib_handle_response
            continue;
        }
        switch (item.kind) {
            case Pending::Kind::HttpBegin: {
                auto* r = static_cast<HttpRequest*>(item.request);
                // The set lookup comes first because the request may have been freed since the
                // step was queued, and only a registered pointer may be dereferenced. State and
                // performSeq then reject a step left over from an earlier perform of the same
                // object.
                if (m_http.count(r) && r->state == RequestState::Queued && r->performSeq == item.seq) BeginHttp(r);
                break;
            }
            case Pending::Kind::UdpBegin: {
                auto* r = static_cast<UdpRequest*>(item.request);
                if (m_udp.count(r) && r->state == RequestState::Queued && r->performSeq == item.seq) BeginUdp(r);
                break;
            }
            case Pending::Kind::HttpFinish: {
                auto* r = static_cast<HttpRequest*>(item.request);
                if (m_http.count(r) && r->state == RequestState::Finishing && r->performSeq == item.seq) {
                    FinishHttp(r, r->finishCode, r->finishText);
                }
                break;
            }
            case Pending::Kind::UdpFinish: {
                auto* r = static_cast<UdpRequest*>(item.request);
                if (m_udp.count(r) && r->state == RequestState::Finishing && r->performSeq == item.seq) {
                    FinishUdp(r, r->finishCode, r->finishText);
                }
                break;
            }
        }
    }
    // Kept steps go in front of those added meanwhile, which preserves their order. With begin B1,
    // finish F2 and begin B3 queued, a flush runs B1 and B3; if B1 adds F4, m_pending ends as F2,
    // F4.
    if (kept > 0) m_pending.insert(m_pending.begin(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(kept));
    items.clear();
    // The larger of the two buffers is kept as the spare one.
    if (m_pendingScratch.capacity() < items.capacity()) m_pendingScratch.swap(items);
}

// Checks for work that is ready before sleeping, then sleeps until the time-out or the next UDP
// deadline, whichever is sooner. An expired deadline counts as work because HandleResponse turns
// it into a failure or a resend.
bool Library::WaitResponse(std::uint32_t timeoutMs) {
    if (!m_pending.empty()) return true;
    const auto now = Clock::now();
    if (m_loop && !m_loop->Results().Empty()) return true;
    const auto udpNext = NextUdpDeadline();
    if (udpNext <= now) return true;
    const auto until = std::min(now + std::chrono::milliseconds(timeoutMs), udpNext);
    // The cast cuts off fractions, so 4.7 ms would become 4 and the wait could end just before the
    // deadline; the extra millisecond makes it 5.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now) + std::chrono::milliseconds(1);
    if (m_loop) {
        if (m_loop->Results().Wait(wait)) return true;
    } else {
        std::this_thread::sleep_for(wait);
    }
    return NextUdpDeadline() <= Clock::now();
}

// ---- registry ----

void Library::FreeLater(HttpRequest* request) {
    // From here on Http() refuses the handle, even while the object stays registered until the
    // outermost dispatching call ends.
    request->released = true;
    if (m_depth == 0) {
        m_http.erase(request);
        delete request;
    } else {
        m_freeHttp.push_back(request);
    }
}

void Library::FreeLater(UdpRequest* request) {
    request->released = true;
    if (m_depth == 0) {
        m_udp.erase(request);
        delete request;
    } else {
        m_freeUdp.push_back(request);
    }
}

void Library::FreeDeferred() {
    for (HttpRequest* r : m_freeHttp) {
        m_http.erase(r);
        delete r;
    }
    m_freeHttp.clear();
    for (UdpRequest* r : m_freeUdp) {
        m_udp.erase(r);
        delete r;
    }
    m_freeUdp.clear();
}

HttpRequest* Library::CreateHttp() {
    auto* r = new (std::nothrow) HttpRequest();
    if (r) m_http.insert(r);
    return r;
}

HttpRequest* Library::Http(netlib_http_request* handle, const char* operation) {
    auto* r = reinterpret_cast<HttpRequest*>(handle);
    // The handle is only compared as a pointer until the set confirms it; released is read after
    // that, so an unknown or already freed handle is not dereferenced.
    if (!r || !m_http.count(r) || r->released) {
        Diagnostic(NETLIB_LOG_WARN, std::string(operation) + ": unknown HTTP request handle");
        return nullptr;
    }
    return r;
}

void Library::ResetHttp(HttpRequest* request) {
    if (request->state != RequestState::Idle) {
        Diagnostic(NETLIB_LOG_WARN, "reset_http_request of a request in flight is ignored");
        return;
    }
    request->ResetAll();
}

// A busy request stays in m_http after being marked released. RunPending needs to find it there to
// deliver its finish, although the caller can no longer use the handle.
void Library::ReleaseHttp(HttpRequest* request) {
    if (request->state == RequestState::Idle) {
        FreeLater(request);
        return;
    }
    request->released = true;  // freed after its finish
    AbortHttp(request, "released while in flight");
}

UdpRequest* Library::CreateUdp() {
    auto* r = new (std::nothrow) UdpRequest();
    if (r) m_udp.insert(r);
    return r;
}

UdpRequest* Library::Udp(netlib_udp_request* handle, const char* operation) {
    auto* r = reinterpret_cast<UdpRequest*>(handle);
    if (!r || !m_udp.count(r) || r->released) {
        Diagnostic(NETLIB_LOG_WARN, std::string(operation) + ": unknown UDP request handle");
        return nullptr;
    }
    return r;
}

void Library::ResetUdp(UdpRequest* request) {
    if (request->state != RequestState::Idle) {
        Diagnostic(NETLIB_LOG_WARN, "reset_udp_request of a request in flight is ignored");
        return;
    }
    request->ResetAll();
}

// Follows the same two paths as ReleaseHttp, with m_udp as the registry.
void Library::ReleaseUdp(UdpRequest* request) {
    if (request->state == RequestState::Idle) {
        FreeLater(request);
        return;
    }
    request->released = true;
    AbortUdp(request, "released while in flight");
}

// The key is not checked against the loaded channels, so a handler may be set before its channel
// is loaded. An empty key is ignored, and a null callback removes the entry.
void Library::SetChannelDatagramHandler(const char* key, void* context, netlib_generic_datagram_callback callback) {
    const std::string k = TextOrEmpty(key);
    if (k.empty()) return;
    if (!callback) {
        m_channelHandlers.erase(k);
        return;
    }
    m_channelHandlers[k] = Callback<netlib_generic_datagram_callback>{context, callback};
}

void Library::SetGlobalDatagramHandler(void* context, netlib_generic_datagram_callback callback) {
    // A null callback is stored as it is; Call skips a callback whose function is null.
    m_globalHandler = Callback<netlib_generic_datagram_callback>{context, callback};
}

}  // namespace netlib
