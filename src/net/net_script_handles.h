// What the scripts hold of the network layer: handles to the pooled request objects and buffer
// cursors that NetLibManager hands out, and views of the buffers inside them.
//
// Pooled objects are reused: once a request has ended it goes back to its pool and the next
// Create… gives the same object to someone else. A handle therefore remembers the object's
// Generation() at hand-out and checks it before every use; a handle whose request has ended, whose
// cursor was released, or whose manager has gone refuses with a clear error (a Lua error through
// the binding's boundary) and never touches the object again. The manager tells this layer when it
// goes (AddShutdownListener), before it destroys its pools, so a handle never reads freed memory.
//
// Handing back: when the scripts let go of a handle (it is collected, or its Lua state closes)
// while its request was never sent or was kept with Retain, the request is discarded without
// calling back and returns to its pool; a request in the library is left to finish by itself. A
// cursor whose handle is collected returns to its pool. Whatever the scripts still hold when the
// manager goes is handed back to the pools before they are destroyed, so nothing leaks.
//
// Main thread only, like the objects behind the handles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/buffer_block.h"

namespace NetLib {

class NetLibManager;
class HttpRequest;
class GeneralHttpRequest;
class ApiServerHttpRequest;
class FileDownloader;
class UdpRequest;
class GeneralUdpRequest;
class ApiServerUdpRequest;
class BufferBlockReader;
class BufferBlockWriter;

namespace script {

class BufferRef;

enum class HeldKind : std::uint8_t { GeneralHttp, ApiServerHttp, FileDownloader, GeneralUdp, ApiServerUdp, Reader, Writer };
const char* ClassName(HeldKind kind);  // as the scripts see it, e.g. "NetLib.ApiServerHttpRequest"

// One object handed to the scripts (one use of a pooled request, or one cursor).
struct Holding {
    HeldKind kind = HeldKind::GeneralHttp;
    void* object = nullptr;           // of the exact type of `kind`; null once a cursor is released
    std::uint64_t generation = 0;     // requests: Generation() at hand-out
    std::uint64_t messageId = 0;      // requests: for messages
    NetLibManager* manager = nullptr;  // null once the manager has gone
    bool dropped = false;             // the scripts' handle is gone
    bool completing = false;          // the request's script callback is running
    std::weak_ptr<BufferRef> views[2];  // request and response buffer views, one identity each
};

// Registers an object handed to the scripts by `manager` (its running instance).
std::shared_ptr<Holding> Hold(NetLibManager& manager, HeldKind kind, void* object, std::uint64_t generation,
                              std::uint64_t messageId);
// The scripts' handle is gone: hands the object back when nothing else will (see above). Never
// throws and never calls into Lua.
void Drop(const std::shared_ptr<Holding>& holding) noexcept;
// Marks a cursor released by the scripts (it is back in its pool).
void Forget(Holding& holding);

// Why a handle can no longer be used; empty while it can.
std::string WhyUnusable(const Holding& holding);

// Typed access for a holding that is usable (check WhyUnusable first); null for another kind.
HttpRequest* AsHttp(const Holding& h);
GeneralHttpRequest* AsGeneralHttp(const Holding& h);
ApiServerHttpRequest* AsApiServerHttp(const Holding& h);
FileDownloader* AsFileDownloader(const Holding& h);
UdpRequest* AsUdp(const Holding& h);
GeneralUdpRequest* AsGeneralUdp(const Holding& h);
ApiServerUdpRequest* AsApiServerUdp(const Holding& h);
BufferBlockReader* AsReader(const Holding& h);
BufferBlockWriter* AsWriter(const Holding& h);

// --- handles: what the Lua values box -------------------------------------------------------------
//
// `argIndex` below is the Lua stack index the failure is reported against (1: self).

class Handle {
public:
    explicit Handle(std::shared_ptr<Holding> holding) : m_holding(std::move(holding)) {}
    ~Handle() { Drop(m_holding); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    const std::shared_ptr<Holding>& holding() const { return m_holding; }
    bool IsValid() const { return WhyUnusable(*m_holding).empty(); }
    // Throws lua::detail::ArgError when the handle can no longer be used.
    const Holding& Checked(int argIndex = 1) const;

private:
    std::shared_ptr<Holding> m_holding;
};

struct HttpRequestHandle : Handle {
    using Handle::Handle;
    HttpRequest& Get(int argIndex = 1) const { return *AsHttp(Checked(argIndex)); }
};
struct GeneralHttpRequestHandle : HttpRequestHandle {
    using HttpRequestHandle::HttpRequestHandle;
    GeneralHttpRequest& Get(int argIndex = 1) const { return *AsGeneralHttp(Checked(argIndex)); }
};
struct ApiServerHttpRequestHandle : GeneralHttpRequestHandle {
    using GeneralHttpRequestHandle::GeneralHttpRequestHandle;
    ApiServerHttpRequest& Get(int argIndex = 1) const { return *AsApiServerHttp(Checked(argIndex)); }
};
struct FileDownloaderHandle : HttpRequestHandle {
    using HttpRequestHandle::HttpRequestHandle;
    FileDownloader& Get(int argIndex = 1) const { return *AsFileDownloader(Checked(argIndex)); }
};
struct UdpRequestHandle : Handle {
    using Handle::Handle;
    UdpRequest& Get(int argIndex = 1) const { return *AsUdp(Checked(argIndex)); }
};
struct GeneralUdpRequestHandle : UdpRequestHandle {
    using UdpRequestHandle::UdpRequestHandle;
    GeneralUdpRequest& Get(int argIndex = 1) const { return *AsGeneralUdp(Checked(argIndex)); }
};
struct ApiServerUdpRequestHandle : GeneralUdpRequestHandle {
    using GeneralUdpRequestHandle::GeneralUdpRequestHandle;
    ApiServerUdpRequest& Get(int argIndex = 1) const { return *AsApiServerUdp(Checked(argIndex)); }
};

// A buffer as the scripts see it (NetLib.BufferBlock): one the scripts made, one of a request
// (valid while the request is), or the datagram delivered to a handler (valid during the call;
// afterwards it reads as empty and refuses changes).
class BufferRef : public std::enable_shared_from_this<BufferRef> {
public:
    static std::shared_ptr<BufferRef> Own(std::shared_ptr<BufferBlock> buffer);
    // View `which` (0: request body or datagram, 1: response) of a usable request holding.
    static std::shared_ptr<BufferRef> OfRequest(const std::shared_ptr<Holding>& holding, int which);
    static std::shared_ptr<BufferRef> Delivered(BufferBlock* buffer, std::shared_ptr<const bool> inCall);

    // The buffer to read, or null when it reads as empty. Throws ArgError when its request ended.
    const BufferBlock* ForRead(int argIndex) const;
    // The buffer to change. Throws ArgError when it cannot be changed any more.
    BufferBlock& ForWrite(int argIndex) const;

private:
    BufferBlock* Resolve(int argIndex, bool write) const;

    std::shared_ptr<BufferBlock> m_own;
    std::shared_ptr<Holding> m_owner;
    int m_which = 0;
    BufferBlock* m_delivered = nullptr;
    std::shared_ptr<const bool> m_inCall;
};

// A cursor handle keeps the view it is bound to, so a cursor never outlives its buffer.
struct ReaderHandle : Handle {
    using Handle::Handle;
    std::shared_ptr<BufferRef> buffer;  // null while unbound
    BufferBlockReader& Get(int argIndex = 1) const { return *AsReader(Checked(argIndex)); }
};
struct WriterHandle : Handle {
    using Handle::Handle;
    std::shared_ptr<BufferRef> buffer;
    BufferBlockWriter& Get(int argIndex = 1) const { return *AsWriter(Checked(argIndex)); }
};

}  // namespace script
}  // namespace NetLib
