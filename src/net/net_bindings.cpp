#include "net/net_bindings.h"

#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/net_cipher_bindings.h"
#include "net/net_lib_manager.h"
#include "net/net_script_handles.h"
#include "platform/lua/binding.h"

namespace NetLib {

namespace {

using lua::detail::ArgError;
using namespace script;

// NetLib.TextEncoding.UTF8 and its siblings: a value of its own type, so SetData(text, encoding)
// and SetData(bytes, count) stay apart.
struct EncodingValue {
    TextEncoding value = TextEncoding::UTF8;
    bool operator==(const EncodingValue&) const = default;
};

TextEncoding EncodingOr(const std::optional<EncodingValue>& e) { return e ? e->value : TextEncoding::UTF8; }

// Text that goes to the library as a C string: an embedded NUL would cut it there, so what is
// signed or checked would differ from what is sent.
std::string_view Text(std::string_view v, int index, const char* what) {
    // The index is the argument's position as Lua counts it for a method call, with the receiver
    // as 1, so the first argument inside the parentheses is 2.
    if (v.find('\0') != std::string_view::npos) throw ArgError(index, std::string(what) + " must not contain a NUL byte");
    return v;
}
std::optional<std::string_view> Text(const std::optional<std::string_view>& v, int index, const char* what) {
    // Nil passes unchecked: for a header it is a real value, meaning the header is not sent.
    if (v) Text(*v, index, what);
    return v;
}

std::int32_t Length(std::string_view data, int index) {
    // Byte counts are int32 here, so a longer string is refused before the cast could turn its
    // size negative.
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw ArgError(index, "byte string too long");
    return static_cast<std::int32_t>(data.size());
}

// The byte count of (data, count): count defaults to all of data and must lie within it.
std::int32_t Count(std::string_view data, const std::optional<std::int32_t>& count, int index) {
    // The data argument stands just before the count, so an oversized string is reported at index
    // - 1. For 5 bytes of data, counts 0 to 5 pass, while 6 or -1 raise an error.
    const std::int32_t size = Length(data, index - 1);
    if (!count) return size;
    if (*count < 0 || *count > size)
        throw ArgError(index, "byte count " + std::to_string(*count) + " outside 0.." + std::to_string(size));
    return *count;
}

// Makes a new array for the buffer to own, since the Lua string's memory may be reclaimed after
// the call.
ByteArrayPtr Copy(std::string_view data) { return std::make_shared<ByteArray>(data.begin(), data.end()); }
std::string Bytes(const ByteArray& a) { return std::string(a.begin(), a.end()); }

std::string_view BytesOf(const BufferBlock* b) {
    if (!b) return {};
    const auto view = b->View();
    return {reinterpret_cast<const char*>(view.data()), view.size()};
}

// True while the Lua state that made a callback lives: the request drops the callback afterwards.
Lifetime LifetimeOf(lua_State* L) {
    std::shared_ptr<lua::detail::Life> life = lua::detail::CoreOf(L)->life;
    const bool* alive = &life->alive;
    return Lifetime(std::move(life), alive);
}

NetLibManager& Running(NetLibManager& m) {
    // Compares addresses with the current instance, so a script that kept an older manager object
    // gets an error instead of taking requests from it.
    if (&m != NetLibManager::Instance()) throw ArgError(1, "not the running NetLib.NetLibManager (use NetLibManager.Instance)");
    return m;
}

template <class H, class R>
std::shared_ptr<H> HandOut(NetLibManager& m, HeldKind kind, R* request) {
    // Generation and message id are recorded at once, before the script can send or end the
    // request. A later mismatch shows that the pooled object has been handed out again.
    return std::make_shared<H>(Hold(m, kind, request, request->Generation(), request->MessageId()));
}

// Marks the holding while its script callback runs, so dropping the handle meanwhile never ends
// the request from inside its own completion.
struct CompletionScope {
    // The lock gives null when the holding is already gone; then there is nothing to mark.
    // Otherwise the strong reference keeps the holding alive until the destructor clears the flag,
    // even if the script drops its handle during the call.
    explicit CompletionScope(const std::weak_ptr<Holding>& weak) : holding(weak.lock()) {
        if (holding) holding->completing = true;
    }
    // Also runs when the script function throws, so the mark cannot stay set.
    ~CompletionScope() {
        if (holding) holding->completing = false;
    }
    std::shared_ptr<Holding> holding;
};

template <class R>
void SetScriptCallback(R& request, const Handle& h, lua_State* L, const lua::Function& fn) {
    if (fn.IsNil()) {
        request.SetCallback({});
        return;
    }
    // Weak, because the request stores this callback: a strong reference would keep the holding
    // alive as long as the callback is stored, and a dropped handle would go unnoticed.
    std::weak_ptr<Holding> weak = h.holding();
    request.SetCallback([fn, weak] {
        CompletionScope scope(weak);
        fn.Call();
    }, LifetimeOf(L));
}

template <class R>
void SetScriptCheck(R& request, lua_State* L, const lua::Function& fn) {
    if (fn.IsNil()) {
        request.SetCheckResponse({});
        return;
    }
    // A script check that returns nil accepts the answer, since nil becomes the empty text;
    // returning "bad sum" refuses it with that reason.
    request.SetCheckResponse([fn] { return fn.Call<std::optional<std::string>>().value_or(std::string()); }, LifetimeOf(L));
}

UdpHandler::HandlerCallback ScriptDatagramHandler(const lua::Function& fn) {
    return [fn](BufferBlock& datagram) {
        // The script may keep the buffer object, but the datagram is lent for this call only.
        // EndOfCall turns the flag false on return and on a throw alike, which marks the datagram
        // as gone. The flag is shared, not a plain local, because the object may outlive this
        // frame.
        auto inCall = std::make_shared<bool>(true);
        struct EndOfCall {
            std::shared_ptr<bool> flag;
            ~EndOfCall() { *flag = false; }
        } end{inCall};
        fn.Call(BufferRef::Delivered(&datagram, inCall));
    };
}

lua::Function RequiredFunction(const lua::Function& fn, int index) {
    // SetCallback takes nil to clear; the datagram handlers do not, so nil is an error here.
    if (fn.IsNil()) throw ArgError(index, "function expected, got nil");
    return fn;
}

// Each enumerator needs its own line: one added to a C++ enum does not reach scripts until it is
// listed here.
void BindEnums(lua::Binder& b) {
    b.Enum<ResultCode>("NetLib.ResultCode")
        .Value("Succeeded", ResultCode::Succeeded)
        .Value("Error", ResultCode::Error)
        .Value("Timeout", ResultCode::Timeout)
        .Value("Except", ResultCode::Except)
        .Value("Abort", ResultCode::Abort)
        .Value("Unavailable", ResultCode::Unavailable)
        .Value("Not2xx", ResultCode::Not2xx)
        .Value("Unknown", ResultCode::Unknown);
    b.Enum<NetLibLogLevel>("NetLib.NetLibLogLevel")
        .Value("Debug", NetLibLogLevel::Debug)
        .Value("Info", NetLibLogLevel::Info)
        .Value("Warn", NetLibLogLevel::Warn)
        .Value("Error", NetLibLogLevel::Error)
        .Value("Fatal", NetLibLogLevel::Fatal)
        .Value("None", NetLibLogLevel::None);
    b.Enum<RangeState>("NetLib.RangeState")
        .Value("Enable", RangeState::Enable)
        .Value("Disable", RangeState::Disable)
        .Value("Unavailable", RangeState::Unavailable)
        .Value("Error", RangeState::Error);
    b.Class<EncodingValue>("NetLib.TextEncoding")
        .ValueType()
        .Constant("UTF8", EncodingValue{TextEncoding::UTF8})
        .Constant("ASCII", EncodingValue{TextEncoding::ASCII})
        .Constant("Latin1", EncodingValue{TextEncoding::Latin1})
        .Constant("UTF16LE", EncodingValue{TextEncoding::UTF16LE})
        .Constant("UTF16BE", EncodingValue{TextEncoding::UTF16BE})
        .ToString([](const EncodingValue& e) { return std::string(ToString(e.value)); });
}

// A BufferRef may own its block, borrow a delivered datagram or stand for a request's body, so
// methods ask it for the block on each call. ForRead can give null, and the reading members then
// answer with 0, an empty string or nil. ForWrite gives a reference and is used for changes.
void BindBuffers(lua::Binder& b) {
    // The argument types choose the factory: a number is passed on as a byte count, a string is
    // copied. BufferBlock("hello", 3) gets an array of 5 bytes with a count of 3.
    b.Class<BufferRef>("NetLib.BufferBlock")
        .Factory([] { return BufferRef::Own(std::make_shared<BufferBlock>()); })
        .Factory([](std::int32_t bytes) {
            if (bytes < 0) throw ArgError(2, "byte count must not be negative");
            return BufferRef::Own(std::make_shared<BufferBlock>(bytes));
        })
        .Factory([](std::string_view data) {
            return BufferRef::Own(std::make_shared<BufferBlock>(Copy(data), Length(data, 2)));
        })
        .Factory([](std::string_view data, std::int32_t bytes) {
            return BufferRef::Own(std::make_shared<BufferBlock>(Copy(data), Count(data, bytes, 3)));
        })
        .Property("Bytes", [](const BufferRef& r) {
            const BufferBlock* buf = r.ForRead(1);
            return buf ? buf->Bytes() : 0;
        })
        .Property("Capacity", [](const BufferRef& r) {
            const BufferBlock* buf = r.ForRead(1);
            return buf ? buf->Capacity() : 0;
        })
        // The whole array (its length is the capacity), or nil when there is none.
        .Property("Data", [](const BufferRef& r) -> std::optional<std::string> {
            const BufferBlock* buf = r.ForRead(1);
            // Nil covers both a block that is gone and one with no array. Otherwise the copy
            // includes bytes past the used part: capacity 16 with 5 used gives a string of 16.
            if (!buf || !buf->Data()) return std::nullopt;
            return Bytes(*buf->Data());
        })
        .Method("SetData", [](BufferRef& r, std::string_view data, std::optional<std::int32_t> bytes) {
            // Checked before ForWrite, so a bad count leaves the buffer as it was.
            // SetData("hello", 3) hands over all 5 bytes as the array and 3 as the count.
            const std::int32_t n = Count(data, bytes, 3);
            r.ForWrite(1).SetData(Copy(data), n);
        })
        .Method("SetData", [](BufferRef& r, std::string_view text, const EncodingValue& encoding) {
            r.ForWrite(1).SetData(text, encoding.value);
        })
        .Method("AppendData", [](BufferRef& r, std::string_view data, std::optional<std::int32_t> bytes) {
            const std::int32_t n = Count(data, bytes, 3);
            return r.ForWrite(1).AppendData(reinterpret_cast<const std::uint8_t*>(data.data()), n);
        })
        .Method("AppendData", [](BufferRef& r, std::string_view text, const EncodingValue& encoding) {
            return r.ForWrite(1).AppendData(text, encoding.value);
        })
        .Method("GetString", [](const BufferRef& r, std::optional<EncodingValue> encoding) {
            const BufferBlock* buf = r.ForRead(1);
            return buf ? buf->GetString(EncodingOr(encoding)) : std::string();
        })
        .Method("Hold", [](BufferRef& r, std::int32_t bytes) {
            if (bytes < 0) throw ArgError(2, "byte count must not be negative");
            return r.ForWrite(1).Hold(bytes);
        })
        // Scripts cannot write into held space, so what Commit adds reads as zero bytes, never as
        // what an earlier use of a pooled buffer left there.
        .Method("Commit", [](BufferRef& r, std::int32_t bytes) {
            BufferBlock& buf = r.ForWrite(1);
            // Held space lies between the used bytes and the capacity: capacity 16 with 10 used
            // leaves room for 0 to 6. The check must come before memset, which would otherwise
            // write past the array.
            const std::int32_t room = buf.Capacity() - buf.Bytes();
            if (bytes < 0 || bytes > room)
                throw ArgError(2, "byte count " + std::to_string(bytes) + " outside the held space 0.." + std::to_string(room));
            if (bytes > 0) std::memset(buf.HeldSpace(), 0, static_cast<std::size_t>(bytes));
            buf.Commit(bytes);
        })
        .Method("Clear", [](BufferRef& r) { r.ForWrite(1).Clear(); })
        .Method("Reset", [](BufferRef& r, std::int32_t max) { r.ForWrite(1).Reset(max); });

    // The native reader works on a pointer to the block, while the handle keeps the BufferRef
    // beside it. Methods that touch the data first ask that BufferRef whether the block is still
    // there, and answer as for an exhausted buffer if it is not.
    b.Class<ReaderHandle>("NetLib.BufferBlockReader")
        .Property("IsValid", [](const ReaderHandle& h) { return h.IsValid(); })
        .Method("Init", [](ReaderHandle& h, BufferRef& buf) {
            BufferBlockReader& reader = h.Get();
            // ForRead runs before the reader or h.buffer changes, so an exception from it leaves
            // the handle on its former buffer.
            reader.Init(buf.ForRead(2));
            h.buffer = buf.shared_from_this();
        })
        .Method("GetTotalRead", [](const ReaderHandle& h) { return h.Get().GetTotalRead(); })
        .Method("read", [](ReaderHandle& h, std::int32_t byteNumber) -> std::optional<std::string> {
            BufferBlockReader& reader = h.Get();
            // With the block gone, read(0) still succeeds with an empty string and other counts
            // give nil. The reader itself is not asked, because its pointer may be stale.
            if (!h.buffer || !h.buffer->ForRead(1)) return byteNumber == 0 ? std::optional<std::string>("") : std::nullopt;
            std::optional<ByteArray> bytes = reader.read(byteNumber);
            if (!bytes) return std::nullopt;
            return Bytes(*bytes);
        })
        .Method("readMessageId", [](ReaderHandle& h) {
            BufferBlockReader& reader = h.Get();
            if (!h.buffer || !h.buffer->ForRead(1))
                throw std::out_of_range("BufferBlockReader.readMessageId: fewer than 8 bytes left");
            return reader.readMessageId();
        })
        .Method("GetLeftLength", [](const ReaderHandle& h) {
            const BufferBlockReader& reader = h.Get();
            return h.buffer && h.buffer->ForRead(1) ? reader.GetLeftLength() : 0;
        })
        .Method("End", [](const ReaderHandle& h) {
            const BufferBlockReader& reader = h.Get();
            // True without a block, in step with GetLeftLength giving 0, so a script loop that
            // reads until End stops.
            return !(h.buffer && h.buffer->ForRead(1)) || reader.End();
        })
        .Method("Clear", [](ReaderHandle& h) {
            // Detaches the reader before letting go of the BufferRef, which may be the last
            // reference to the block.
            h.Get().Clear();
            h.buffer.reset();
        });

    b.Class<WriterHandle>("NetLib.BufferBlockWriter")
        .Property("IsValid", [](const WriterHandle& h) { return h.IsValid(); })
        .Method("Init", [](WriterHandle& h, BufferRef& buf) {
            BufferBlockWriter& writer = h.Get();
            writer.Init(&buf.ForWrite(2));
            h.buffer = buf.shared_from_this();
        })
        .Method("GetTotalWrite", [](const WriterHandle& h) { return h.Get().GetTotalWrite(); })
        .Method("write", [](WriterHandle& h, std::string_view bytes) {
            BufferBlockWriter& writer = h.Get();
            // Called for its check only; the result is unused because the writer reaches the block
            // through its own pointer. The check must come first, as that pointer may be stale.
            if (h.buffer) h.buffer->ForWrite(1);
            return writer.write(ByteArray(bytes.begin(), bytes.end()));
        })
        .Method("writeMessageId", [](WriterHandle& h, std::uint64_t msgID) {
            BufferBlockWriter& writer = h.Get();
            if (h.buffer) h.buffer->ForWrite(1);
            return writer.writeMessageId(msgID);
        })
        .Method("Clear", [](WriterHandle& h) {
            h.Get().Clear();
            h.buffer.reset();
        });
}

void BindHttp(lua::Binder& b) {
    using H = HttpRequestHandle;
    b.Class<H>("NetLib.HttpRequest")
        .Property("IsValid", [](const H& h) { return h.IsValid(); })
        .Property("MessageId", [](const H& h) { return h.Get().MessageId(); })
        .Property("Url", [](const H& h) { return h.Get().Url(); })
        .Property("Ip", [](const H& h) { return h.Get().Ip(); })
        .Property("Method", [](const H& h) { return h.Get().Method(); })
        .Property("Proxy", [](const H& h) { return h.Get().Proxy(); })
        .Property("TimeoutMs", [](const H& h) { return h.Get().TimeoutMs(); })
        .Property("ConnectTimeoutRatio", [](const H& h) { return h.Get().ConnectTimeoutRatio(); })
        .Property("MaxRetry", [](const H& h) { return h.Get().MaxRetry(); })
        .Property("LogLevel", [](const H& h) { return h.Get().LogLevel(); })
        .Property("UseHttp3", [](const H& h) { return h.Get().UseHttp3(); })
        .Property("Range", [](const H& h) { return h.Get().Range(); })
        .Property("Rcode", [](const H& h) { return h.Get().Rcode(); })
        .Property("Status", [](const H& h) { return h.Get().Status(); })
        .Property("Desc", [](const H& h) { return h.Get().Desc(); })
        .Property("ErrorMsg", [](const H& h) { return h.Get().ErrorMsg(); })
        .Property("RealUrl", [](const H& h) { return h.Get().RealUrl(); })
        .Property("Host", [](const H& h) { return h.Get().Host(); })
        .Property("ProxyType", [](const H& h) { return h.Get().ProxyType(); })
        .Property("RefCount", [](const H& h) { return h.Get().RefCount(); })
        .Method("SetHeader", [](H& h, std::string_view key, std::optional<std::string_view> value) {
            if (key.empty()) throw ArgError(2, "header name must not be empty");
            h.Get().SetHeader(Text(key, 2, "header name"), Text(value, 3, "header value"));
        })
        .Method("SetRetryHeader", [](H& h, std::string_view key, std::optional<std::string_view> value) {
            if (key.empty()) throw ArgError(2, "header name must not be empty");
            h.Get().SetRetryHeader(Text(key, 2, "header name"), Text(value, 3, "header value"));
        })
        .Method("GetHeader", [](const H& h, std::string_view key) { return h.Get().GetHeader(key); })
        .Method("SetConnectIp", [](H& h, std::optional<std::string_view> ip, std::optional<std::string_view> channel) {
            h.Get().SetConnectIp(Text(ip, 2, "ip"), Text(channel.value_or(std::string_view()), 3, "channel"));
        })
        .Method("SetProxy", [](H& h, std::optional<std::string_view> proxy) { h.Get().SetProxy(Text(proxy, 2, "proxy")); })
        .Method("SetLowSpeedThreshold", [](H& h, std::int64_t speed, std::int64_t time) { h.Get().SetLowSpeedThreshold(speed, time); })
        .Method("SetRange", [](H& h, std::int64_t start, std::optional<std::int64_t> end) {
            if (start < 0) throw ArgError(2, "range start must not be negative");
            h.Get().SetRange(start, end.value_or(-1));
        })
        .Method("SetLogAll", [](H& h) { h.Get().SetLogAll(); })
        .Method("SetLogFail", [](H& h) { h.Get().SetLogFail(); })
        .Method("SetPreferHttp3", [](H& h, bool enable) { h.Get().SetPreferHttp3(enable); })
        .Method("SetCallback", [](H& h, lua_State* L, const lua::Function& fn) { SetScriptCallback(h.Get(), h, L, fn); })
        .Method("SetCheckResponse", [](H& h, lua_State* L, const lua::Function& fn) { SetScriptCheck(h.Get(), L, fn); })
        .Method("Send", [](H& h) { h.Get().Send(); })
        .Method("Abort", [](H& h, std::optional<std::string_view> msg) { h.Get().Abort(msg.value_or("aborted")); })
        .Method("Discard", [](H& h, std::optional<std::string_view> msg) { h.Get().Discard(msg.value_or("discarded")); })
        .Method("Retain", [](H& h) { h.Get().Retain(); })
        .Method("TryResend", [](H& h) { return h.Get().TryResend(); });

    using G = GeneralHttpRequestHandle;
    b.Class<G>("NetLib.GeneralHttpRequest")
        .Base<H>()
        .Method("SetBody", [](G& h, std::string_view data, std::optional<std::int32_t> bytes) {
            GeneralHttpRequest& r = h.Get();
            r.SetBody(Copy(data), Count(data, bytes, 3));
        })
        .Method("AppendBody", [](G& h, std::string_view data, std::optional<std::int32_t> bytes) {
            GeneralHttpRequest& r = h.Get();
            return r.AppendBody(data.substr(0, static_cast<std::size_t>(Count(data, bytes, 3))));
        })
        .Method("SetRequestString", [](G& h, std::string_view text, std::optional<EncodingValue> encoding) {
            h.Get().SetRequestString(text, EncodingOr(encoding));
        })
        .Method("GetResponseString", [](const G& h, std::optional<EncodingValue> encoding) {
            return h.Get().GetResponseString(EncodingOr(encoding));
        })
        .Property("Body", [](const G& h) { return std::string(BytesOf(&h.Get().ReqBody())); })
        .Property("ContentLength", [](const G& h) { return h.Get().ContentLength(); })
        .Property("MaxResponseBytes", [](const G& h) { return h.Get().MaxResponseBytes(); },
                  [](G& h, std::int32_t v) { h.Get().SetMaxResponseBytes(v); })
        .Method("CompressBody", [](G& h, std::string_view method) { return h.Get().CompressBody(method); })
        .Property("ReqBody", [](const G& h) {
            h.Get();
            return BufferRef::OfRequest(h.holding(), 0);
        })
        .Property("RespBody", [](const G& h) {
            h.Get();
            return BufferRef::OfRequest(h.holding(), 1);
        })
        .Property("ResponseHeaders", [](const G& h) {
            std::map<std::string, std::string> out;
            for (const HeaderEntry& e : h.Get().ResponseHeaders())
                if (e.hasValue) out[e.name] = e.value;
            return out;
        })
        .Method("GetResponseHeader", [](const G& h, std::string_view name) { return h.Get().GetResponseHeader(name); });

    using A = ApiServerHttpRequestHandle;
    b.Class<A>("NetLib.ApiServerHttpRequest")
        .Base<G>()
        .Property("UserId", [](const A& h) { return h.Get().UserId(); }, [](A& h, std::uint64_t v) { h.Get().SetUserId(v); })
        .Property("ServerTime", [](const A& h) { return h.Get().ServerTime(); },
                  [](A& h, std::int64_t v) { h.Get().SetServerTime(v); })
        .Property("Addition", [](const A& h) { return h.Get().Addition(); },
                  [](A& h, std::optional<std::string_view> v) { h.Get().SetAddition(Text(v, 2, "addition")); });

    using F = FileDownloaderHandle;
    b.Class<F>("NetLib.FileDownloader")
        .Base<H>()
        .Property("Path", [](const F& h) { return h.Get().Path(); })
        .Property("DownloadBytes", [](const F& h) { return h.Get().DownloadBytes(); })
        .Property("State", [](const F& h) { return h.Get().State(); })
        .Method("DisableRange", [](F& h) { h.Get().DisableRange(); })
        .Method("DeleteFile", [](F& h) { h.Get().DeleteFile(); });
}

void BindUdp(lua::Binder& b) {
    using H = UdpRequestHandle;
    // Shares the callback helpers with HTTP, so the rules for nil, dropped handles and a closed
    // Lua state are the same. Headers, ranges and TryResend have no counterpart here.
    b.Class<H>("NetLib.UdpRequest")
        .Property("IsValid", [](const H& h) { return h.IsValid(); })
        .Property("MessageId", [](const H& h) { return h.Get().MessageId(); })
        .Property("Url", [](const H& h) { return h.Get().Url(); })
        .Property("TimeoutMs", [](const H& h) { return h.Get().TimeoutMs(); })
        .Property("MaxRetry", [](const H& h) { return h.Get().MaxRetry(); })
        .Property("Rcode", [](const H& h) { return h.Get().Rcode(); })
        .Property("ErrorMsg", [](const H& h) { return h.Get().ErrorMsg(); })
        .Property("RealUrl", [](const H& h) { return h.Get().RealUrl(); })
        .Property("Host", [](const H& h) { return h.Get().Host(); })
        .Property("RefCount", [](const H& h) { return h.Get().RefCount(); })
        .Method("SetCallback", [](H& h, lua_State* L, const lua::Function& fn) { SetScriptCallback(h.Get(), h, L, fn); })
        .Method("SetCheckResponse", [](H& h, lua_State* L, const lua::Function& fn) { SetScriptCheck(h.Get(), L, fn); })
        .Method("Send", [](H& h) { h.Get().Send(); })
        .Method("Abort", [](H& h, std::optional<std::string_view> msg) { h.Get().Abort(msg.value_or("aborted")); })
        .Method("Discard", [](H& h, std::optional<std::string_view> msg) { h.Get().Discard(msg.value_or("discarded")); })
        .Method("Retain", [](H& h) { h.Get().Retain(); });

    using G = GeneralUdpRequestHandle;
    b.Class<G>("NetLib.GeneralUdpRequest")
        .Base<H>()
        .Property("ReqDatagram", [](const G& h) {
            // As with ReqBody, the handle is checked first and the buffer is tied to the holding;
            // 0 is the request datagram and 1 the response.
            h.Get();
            return BufferRef::OfRequest(h.holding(), 0);
        })
        .Property("RespDatagram", [](const G& h) {
            h.Get();
            return BufferRef::OfRequest(h.holding(), 1);
        });

    using A = ApiServerUdpRequestHandle;
    b.Class<A>("NetLib.ApiServerUdpRequest")
        .Base<G>()
        .Property("UserId", [](const A& h) { return h.Get().UserId(); }, [](A& h, std::uint64_t v) { h.Get().SetUserId(v); })
        .Property("BodyLength", [](const A& h) { return h.Get().BodyLength(); },
                  [](A& h, std::int32_t v) { h.Get().SetBodyLength(v); })
        .Property("Hash", [](const A& h) -> std::optional<std::string> {
            // Gives the raw hash bytes in a Lua string, not hex text, and nil while the request
            // has no hash.
            const auto& hash = h.Get().Hash();
            if (!hash) return std::nullopt;
            return std::string(reinterpret_cast<const char*>(hash->data()), hash->size());
        })
        .Method("Signature", [](A& h) { h.Get().Signature(); });
}

void BindManager(lua::Binder& b) {
    using M = NetLibManager;
    // The Create methods for requests share one order: Running refuses a manager that is not the
    // current one, the text checks run, the request is created, and HandOut wraps it. Since checks
    // come before creation, a bad argument leaves no request taken from a pool without a handle to
    // end it.
    b.Class<M>("NetLib.NetLibManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return NetLibManager::Instance(); })
        .Constant("MessageIdKey", std::string(NetLibManager::MessageIdKey))
        .Property("Working", [](const M& m) { return m.Working(); })
        .Property("ElapsedTime", [](const M& m) { return m.ElapsedTime(); })
        .Property("Sequence", [](const M& m) { return m.Sequence(); })
        .Method("GenerateMessageId", [](M& m) { return m.GenerateMessageId(); })
        .Method("ResetMessageId", [](M& m) { m.ResetMessageId(); })
        .Method("FlushRequests", [](M& m) { m.FlushRequests(); })
        .Method("RestartNetwork", [](M& m) { m.RestartNetwork(); })
        .Method("GetRecords", [](M& m) { return m.GetRecords(); })
        .Method("GetUrl", [](const M& m, std::string_view key) { return m.GetUrl(key); })
        .Method("GetVantioBIUrl", [](const M& m) { return m.GetVantioBIUrl(); })
        .Method("GetHotfixUrl", [](const M& m, int retryTimes) { return m.GetHotfixUrl(retryTimes); })
        .Method("GetCheckHotfixUrl", [](const M& m) { return m.GetCheckHotfixUrl(); })
        .Method("CreateGeneralHttpRequest", [](M& m, std::uint64_t messageId, std::string_view url, std::string_view method,
                                               std::uint32_t timeoutMs, std::uint32_t retry) {
            Running(m);
            // Positions shift with the signature: url is 3 here because the message id comes
            // first, and 2 in the overload without one.
            GeneralHttpRequest* r = m.CreateGeneralHttpRequest(messageId, Text(url, 3, "url"), Text(method, 4, "method"), timeoutMs, retry);
            return HandOut<GeneralHttpRequestHandle>(m, HeldKind::GeneralHttp, r);
        })
        .Method("CreateGeneralHttpRequest", [](M& m, std::string_view url, std::string_view method, std::uint32_t timeoutMs,
                                               std::uint32_t retry) {
            Running(m);
            GeneralHttpRequest* r = m.CreateGeneralHttpRequest(Text(url, 2, "url"), Text(method, 3, "method"), timeoutMs, retry);
            return HandOut<GeneralHttpRequestHandle>(m, HeldKind::GeneralHttp, r);
        })
        .Method("CreateApiServerHttpRequest", [](M& m, std::uint64_t userId, std::int64_t serverTime, std::string_view url,
                                                 std::uint32_t timeoutMs, std::uint32_t retry) {
            Running(m);
            ApiServerHttpRequest* r = m.CreateApiServerHttpRequest(userId, serverTime, Text(url, 4, "url"), timeoutMs, retry);
            return HandOut<ApiServerHttpRequestHandle>(m, HeldKind::ApiServerHttp, r);
        })
        .Method("CreateGeneralUdpRequest", [](M& m, std::uint64_t messageId, std::string_view url, std::uint32_t timeoutMs,
                                              std::uint32_t retry) {
            Running(m);
            GeneralUdpRequest* r = m.CreateGeneralUdpRequest(messageId, Text(url, 3, "url"), timeoutMs, retry);
            return HandOut<GeneralUdpRequestHandle>(m, HeldKind::GeneralUdp, r);
        })
        .Method("CreateGeneralUdpRequest", [](M& m, std::string_view url, std::uint32_t timeoutMs, std::uint32_t retry) {
            Running(m);
            GeneralUdpRequest* r = m.CreateGeneralUdpRequest(Text(url, 2, "url"), timeoutMs, retry);
            return HandOut<GeneralUdpRequestHandle>(m, HeldKind::GeneralUdp, r);
        })
        .Method("CreateApiServerUdpRequest", [](M& m, std::uint64_t userId, std::string_view url, std::uint32_t timeoutMs,
                                                std::uint32_t retry) {
            Running(m);
            ApiServerUdpRequest* r = m.CreateApiServerUdpRequest(userId, Text(url, 3, "url"), timeoutMs, retry);
            return HandOut<ApiServerUdpRequestHandle>(m, HeldKind::ApiServerUdp, r);
        })
        .Method("CreateFileDownloader", [](M& m, std::string_view path, std::string_view url, std::uint32_t timeoutMs,
                                           std::uint32_t retry) {
            Running(m);
            // Refused before the downloader is created, so no request is left behind.
            if (path.empty()) throw ArgError(2, "path must not be empty");
            FileDownloader* r = m.CreateFileDownloader(Text(path, 2, "path"), Text(url, 3, "url"), timeoutMs, retry);
            return HandOut<FileDownloaderHandle>(m, HeldKind::FileDownloader, r);
        })
        .Method("CreateBufferBlockReader", [](M& m, BufferRef& buf) {
            Running(m);
            const BufferBlock* target = buf.ForRead(2);
            auto h = std::make_shared<ReaderHandle>(Hold(m, HeldKind::Reader, m.CreateBufferBlockReader(target), 0, 0));
            // Keeps the BufferRef alive along with the handle, since the reader was given only a
            // pointer to the block.
            h->buffer = buf.shared_from_this();
            return h;
        })
        .Method("CreateBufferBlockWriter", [](M& m, BufferRef& buf) {
            Running(m);
            BufferBlock& target = buf.ForWrite(2);
            auto h = std::make_shared<WriterHandle>(Hold(m, HeldKind::Writer, m.CreateBufferBlockWriter(&target), 0, 0));
            h->buffer = buf.shared_from_this();
            return h;
        })
        .Method("ReleaseBufferBlockReader", [](M&, ReaderHandle& h) {
            BufferBlockReader& reader = h.Get(2);
            // The reader goes back to the manager that lent it, which need not be the one the
            // method was called on. Both pointers are fetched before Forget, while the holding
            // still has them.
            NetLibManager* owner = h.holding()->manager;
            // Forgetting comes before the release, so the handle no longer claims a reader that
            // may be lent to someone else, and cannot release it a second time.
            Forget(*h.holding());
            h.buffer.reset();
            owner->ReleaseBufferBlockReader(&reader);
        })
        .Method("ReleaseBufferBlockWriter", [](M&, WriterHandle& h) {
            // The order is the same as for a reader: fetch both pointers, forget, drop the buffer,
            // release.
            BufferBlockWriter& writer = h.Get(2);
            NetLibManager* owner = h.holding()->manager;
            Forget(*h.holding());
            h.buffer.reset();
            owner->ReleaseBufferBlockWriter(&writer);
        })
        .Method("SetChannelUdpDatagramHandler", [](M& m, lua_State* L, std::string_view channel, const lua::Function& fn) {
            // The handler outlasts this call, so it is tied to the Lua state that supplied the
            // function.
            m.SetChannelUdpDatagramHandler(Text(channel, 2, "channel"), ScriptDatagramHandler(RequiredFunction(fn, 3)),
                                           LifetimeOf(L));
        })
        .Method("SetGlobalUdpDatagramHandler", [](M& m, lua_State* L, const lua::Function& fn) {
            m.SetGlobalUdpDatagramHandler(ScriptDatagramHandler(RequiredFunction(fn, 2)), LifetimeOf(L));
        });
}

}  // namespace

void RegisterNetBindings() {
    lua::Bindings::Register("net", [](lua::Binder& b) {
        BindEnums(b);
        BindBuffers(b);
        BindHttp(b);
        BindUdp(b);
        BindManager(b);
        BindCiphers(b);
        // Scripts name these with or without the namespace: one class under both names.
        b.Alias("NetLibManager", "NetLib.NetLibManager")
            .Alias("BufferBlockReader", "NetLib.BufferBlockReader")
            .Alias("BufferBlockWriter", "NetLib.BufferBlockWriter");
    });
}

}  // namespace NetLib
