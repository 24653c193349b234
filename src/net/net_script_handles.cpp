/*
 * Keeps the book of which pooled network objects the scripts hold and decides when each goes back
 * to its pool. Hold registers a holding; when its handle dies, Drop either hands the object back
 * at once or parks the holding until a later Hold or the manager's shutdown deals with it.
 * WhyUnusable is the gate in front of use: Handle::Checked and BufferRef::Resolve ask it each time
 * and turn its text into a Lua argument error. The typed accessors restore the real pointer from
 * the holding's kind.
 */
#include "net/net_script_handles.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "net/net_lib_manager.h"
#include "platform/lua/core.h"

namespace NetLib::script {

namespace {

// Every holding the scripts may still use, and those whose handle is gone but whose request could
// not be handed back yet (in the library, or inside its own completion).
struct Registry {
    // Keyed by the holding's own address. The shared pointer keeps that address from being reused
    // while the entry exists.
    std::unordered_map<const Holding*, std::shared_ptr<Holding>> held;
    // Parked holdings stay in held as well, so a shutdown still finds them.
    std::vector<std::shared_ptr<Holding>> dropped;
    // Managers that already have a shutdown listener from here; an entry leaves at shutdown, so a
    // later manager at the same address gets its own.
    std::vector<NetLibManager*> watched;
};

Registry& Reg() {
    static Registry* registry = new Registry();  // outlives every Lua state, including late closes
    return *registry;
}

template <class R>
bool RequestLive(const Holding& h, const R* r) {
    // A different generation means the object now serves another use. The pool flag and the
    // reference count cover a request that has ended but has not been handed out again, when the
    // generation could still match.
    return r && r->Generation() == h.generation && !r->IsPooled() && r->RefCount() > 0;
}

bool Live(const Holding& h) {
    // This test must come first: the ones below read the object itself, which is destroyed along
    // with its manager's pools.
    if (!h.manager || !h.object) return false;
    if (AsHttp(h)) return RequestLive(h, AsHttp(h));
    if (AsUdp(h)) return RequestLive(h, AsUdp(h));
    return true;  // a cursor not yet released
}

bool InLibrary(const Holding& h) {
    if (const HttpRequest* r = AsHttp(h)) return r->InLibrary();
    if (const UdpRequest* r = AsUdp(h)) return r->InLibrary();
    return false;
}

// Gives an object nobody in the scripts can reach any more back to its pool. The callbacks go
// first, so ending the request runs no script code (this may run inside a Lua collection).
void TakeBack(Holding& h) {
    // Live goes first because InLibrary reads the object.
    if (!Live(h) || InLibrary(h) || h.completing) return;
    constexpr const char* kReason = "the scripts let go of the request before it was sent";
    if (HttpRequest* r = AsHttp(h)) {
        r->SetCallback({});
        r->SetCheckResponse({});
        r->Discard(kReason);
    } else if (UdpRequest* r = AsUdp(h)) {
        r->SetCallback({});
        r->SetCheckResponse({});
        r->Discard(kReason);
    } else if (BufferBlockReader* reader = AsReader(h)) {
        // A cursor has no generation to tell one use from the next, so a null pointer is its only
        // mark of being released. Requests keep their pointer and are judged by RequestLive.
        h.object = nullptr;
        h.manager->ReleaseBufferBlockReader(reader);
    } else if (BufferBlockWriter* writer = AsWriter(h)) {
        h.object = nullptr;
        h.manager->ReleaseBufferBlockWriter(writer);
    }
}

// A dropped holding is done with once its object is back (or the manager went).
bool Settle(Holding& h) {
    // Covers a request that ended by itself and a cursor the scripts released: nothing is left to
    // hand back.
    if (!Live(h)) return true;
    if (InLibrary(h) || h.completing) return false;
    TakeBack(h);
    return true;
}

void SweepDropped() {
    Registry& reg = Reg();
    std::vector<std::shared_ptr<Holding>> pending;
    // Emptying the list first lets unfinished holdings be pushed back while the loop runs. With
    // two parked and one still in the library, that one returns to dropped and the other leaves
    // held.
    pending.swap(reg.dropped);
    for (auto& h : pending) {
        if (Settle(*h)) reg.held.erase(h.get());
        else reg.dropped.push_back(std::move(h));
    }
}

void OnManagerGone(NetLibManager* manager) {
    Registry& reg = Reg();
    std::erase(reg.watched, manager);
    // Collected separately because the loop below erases from held, which must not happen while
    // iterating it. These references also keep each holding alive past its erase.
    std::vector<std::shared_ptr<Holding>> mine;
    for (auto& [key, h] : reg.held)
        if (h->manager == manager) mine.push_back(h);
    for (auto& h : mine) {
        // The library has finished every request by now; what the scripts still hold goes back to
        // the pools, which the manager destroys next.
        h->completing = false;
        // Must precede clearing the manager, which Live requires and through which cursors are
        // released.
        TakeBack(*h);
        h->manager = nullptr;
        reg.held.erase(h.get());
    }
    // Only holdings detached just above have a null manager here, so those of another manager stay
    // parked.
    std::erase_if(reg.dropped, [](const std::shared_ptr<Holding>& h) { return !h->manager; });
}

}  // namespace

const char* ClassName(HeldKind kind) {
    switch (kind) {
        case HeldKind::GeneralHttp: return "NetLib.GeneralHttpRequest";
        case HeldKind::ApiServerHttp: return "NetLib.ApiServerHttpRequest";
        case HeldKind::FileDownloader: return "NetLib.FileDownloader";
        case HeldKind::GeneralUdp: return "NetLib.GeneralUdpRequest";
        case HeldKind::ApiServerUdp: return "NetLib.ApiServerUdpRequest";
        case HeldKind::Reader: return "NetLib.BufferBlockReader";
        case HeldKind::Writer: return "NetLib.BufferBlockWriter";
    }
    return "NetLib object";
}

std::shared_ptr<Holding> Hold(NetLibManager& manager, HeldKind kind, void* object, std::uint64_t generation,
                              std::uint64_t messageId) {
    Registry& reg = Reg();
    // Parked requests are retried here, each time something new is handed out; no timer or frame
    // update does it.
    SweepDropped();
    if (std::find(reg.watched.begin(), reg.watched.end(), &manager) == reg.watched.end()) {
        reg.watched.push_back(&manager);
        manager.AddShutdownListener([m = &manager] { OnManagerGone(m); });
    }
    auto h = std::make_shared<Holding>();
    h->kind = kind;
    h->object = object;
    h->generation = generation;
    h->messageId = messageId;
    h->manager = &manager;
    // The registry shares ownership with the caller's handle, so the holding survives the handle
    // if it has to be parked.
    reg.held.emplace(h.get(), h);
    return h;
}

void Drop(const std::shared_ptr<Holding>& holding) noexcept {
    if (!holding) return;
    try {
        Registry& reg = Reg();
        holding->dropped = true;
        // Settling removes the registry's reference; otherwise the holding stays in held and is
        // parked too.
        if (Settle(*holding)) reg.held.erase(holding.get());
        else reg.dropped.push_back(holding);
    } catch (...) {
        // A destructor path: nothing may escape. What could not be handed back goes with the pools.
    }
}

void Forget(Holding& holding) {
    // Cleared before the erase, which may drop the last reference. The later Drop then finds the
    // holding not live and does not release the cursor a second time.
    holding.object = nullptr;
    Reg().held.erase(&holding);
}

std::string WhyUnusable(const Holding& h) {
    // The order picks the message: manager gone, then cursor released, then request ended. Only
    // requests reach the last text, since a cursor with both pointers set counts as live.
    if (!h.manager) return std::string(ClassName(h.kind)) + " is unusable: the network manager has shut down";
    if (!h.object) return std::string(ClassName(h.kind)) + " was released and is back in its pool";
    if (Live(h)) return {};
    return std::string(ClassName(h.kind)) + " " + std::to_string(h.messageId) +
           " has ended and went back to its pool; take a new one from NetLibManager";
}

HttpRequest* AsHttp(const Holding& h) {
    switch (h.kind) {
        // The void pointer must be cast to the exact type it was stored as; the conversion to the
        // base then applies any offset. Casting straight to HttpRequest would skip that.
        case HeldKind::GeneralHttp: return static_cast<GeneralHttpRequest*>(h.object);
        case HeldKind::ApiServerHttp: return static_cast<ApiServerHttpRequest*>(h.object);
        case HeldKind::FileDownloader: return static_cast<FileDownloader*>(h.object);
        default: return nullptr;
    }
}
GeneralHttpRequest* AsGeneralHttp(const Holding& h) {
    if (h.kind == HeldKind::GeneralHttp) return static_cast<GeneralHttpRequest*>(h.object);
    if (h.kind == HeldKind::ApiServerHttp) return static_cast<ApiServerHttpRequest*>(h.object);
    // A file downloader ends up here too, which is why Resolve reports that it has no buffers.
    return nullptr;
}
ApiServerHttpRequest* AsApiServerHttp(const Holding& h) {
    return h.kind == HeldKind::ApiServerHttp ? static_cast<ApiServerHttpRequest*>(h.object) : nullptr;
}
FileDownloader* AsFileDownloader(const Holding& h) {
    return h.kind == HeldKind::FileDownloader ? static_cast<FileDownloader*>(h.object) : nullptr;
}
UdpRequest* AsUdp(const Holding& h) {
    if (h.kind == HeldKind::GeneralUdp) return static_cast<GeneralUdpRequest*>(h.object);
    if (h.kind == HeldKind::ApiServerUdp) return static_cast<ApiServerUdpRequest*>(h.object);
    return nullptr;
}
GeneralUdpRequest* AsGeneralUdp(const Holding& h) {
    if (h.kind == HeldKind::GeneralUdp) return static_cast<GeneralUdpRequest*>(h.object);
    if (h.kind == HeldKind::ApiServerUdp) return static_cast<ApiServerUdpRequest*>(h.object);
    return nullptr;
}
ApiServerUdpRequest* AsApiServerUdp(const Holding& h) {
    return h.kind == HeldKind::ApiServerUdp ? static_cast<ApiServerUdpRequest*>(h.object) : nullptr;
}
BufferBlockReader* AsReader(const Holding& h) {
    return h.kind == HeldKind::Reader ? static_cast<BufferBlockReader*>(h.object) : nullptr;
}
BufferBlockWriter* AsWriter(const Holding& h) {
    return h.kind == HeldKind::Writer ? static_cast<BufferBlockWriter*>(h.object) : nullptr;
}

const Holding& Handle::Checked(int argIndex) const {
    // The typed Get methods dereference the result without a null check, so a handle class must
    // only wrap a holding of a matching kind.
    std::string why = WhyUnusable(*m_holding);
    if (!why.empty()) throw lua::detail::ArgError(argIndex, std::move(why));
    return *m_holding;
}

// --- buffers ---------------------------------------------------------------------------------------

std::shared_ptr<BufferRef> BufferRef::Own(std::shared_ptr<BufferBlock> buffer) {
    auto ref = std::make_shared<BufferRef>();
    ref->m_own = std::move(buffer);
    return ref;
}

std::shared_ptr<BufferRef> BufferRef::OfRequest(const std::shared_ptr<Holding>& holding, int which) {
    // Any nonzero value selects the response view, so 5 becomes 1.
    which = which == 0 ? 0 : 1;
    if (auto existing = holding->views[which].lock()) return existing;
    auto ref = std::make_shared<BufferRef>();
    ref->m_owner = holding;
    ref->m_which = which;
    // Stored weakly because the view owns the holding; a strong reference back would form a cycle
    // and neither would be freed.
    holding->views[which] = ref;
    return ref;
}

std::shared_ptr<BufferRef> BufferRef::Delivered(BufferBlock* buffer, std::shared_ptr<const bool> inCall) {
    auto ref = std::make_shared<BufferRef>();
    ref->m_delivered = buffer;
    // The flag is shared with whoever runs the handler; once it turns false, the raw pointer is no
    // longer followed.
    ref->m_inCall = std::move(inCall);
    return ref;
}

BufferBlock* BufferRef::Resolve(int argIndex, bool write) const {
    if (m_own) return m_own.get();
    if (m_owner) {
        // Checked on every access, because the buffer lies inside a pooled object that may since
        // serve another request.
        std::string why = WhyUnusable(*m_owner);
        if (!why.empty()) throw lua::detail::ArgError(argIndex, "the buffer's request is gone: " + why);
        if (GeneralHttpRequest* r = AsGeneralHttp(*m_owner)) return m_which == 0 ? &r->ReqBody() : &r->RespBody();
        if (GeneralUdpRequest* r = AsGeneralUdp(*m_owner)) return m_which == 0 ? &r->ReqDatagram() : &r->RespDatagram();
        throw lua::detail::ArgError(argIndex, "this request has no buffers");
    }
    if (m_delivered && m_inCall && *m_inCall) return m_delivered;
    if (write)
        throw lua::detail::ArgError(argIndex, "a delivered datagram can be used only while its handler runs; copy what you keep");
    return nullptr;
}

const BufferBlock* BufferRef::ForRead(int argIndex) const { return Resolve(argIndex, false); }
// The dereference relies on Resolve either returning a buffer or throwing when write is true.
BufferBlock& BufferRef::ForWrite(int argIndex) const { return *Resolve(argIndex, true); }

}  // namespace NetLib::script
