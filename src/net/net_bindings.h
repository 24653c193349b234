// The network layer as the Lua scripts see it. RegisterNetBindings() adds a binder that every Lua
// environment made afterwards runs:
//
//   NetLib.NetLibManager      Instance; Working, ElapsedTime, Sequence, MessageIdKey;
//                             GenerateMessageId(), ResetMessageId(), FlushRequests(), RestartNetwork(),
//                             CreateGeneralHttpRequest([messageId,] url, method, timeoutMs, retry),
//                             CreateApiServerHttpRequest(userId, serverTime, url, timeoutMs, retry),
//                             CreateGeneralUdpRequest([messageId,] url, timeoutMs, retry),
//                             CreateApiServerUdpRequest(userId, url, timeoutMs, retry),
//                             CreateFileDownloader(path, url, timeoutMs, retry),
//                             CreateBufferBlockReader(buf), CreateBufferBlockWriter(buf),
//                             ReleaseBufferBlockReader(r), ReleaseBufferBlockWriter(w), GetRecords(),
//                             SetChannelUdpDatagramHandler(channel, fn(buf)), SetGlobalUdpDatagramHandler(fn(buf)),
//                             GetUrl(key), GetVantioBIUrl(), GetHotfixUrl(retryTimes), GetCheckHotfixUrl()
//   NetLib.HttpRequest        MessageId, Url, Ip, Method, Proxy, TimeoutMs, ConnectTimeoutRatio, MaxRetry,
//                             LogLevel, UseHttp3, Range, Rcode, Status, Desc, ErrorMsg, RealUrl, Host,
//                             ProxyType, RefCount, IsValid; SetHeader(k, v|nil), SetRetryHeader(k, v|nil),
//                             GetHeader(k), SetConnectIp(ip|nil [, channel]), SetProxy(p|nil),
//                             SetLowSpeedThreshold(speed, time), SetRange(start [, end]), SetLogAll(),
//                             SetLogFail(), SetPreferHttp3(b), SetCallback(fn|nil), SetCheckResponse(fn|nil),
//                             Send(), Abort(msg), Discard(msg), Retain(), TryResend()
//     NetLib.GeneralHttpRequest   + SetBody(bytes [, n]), AppendBody(bytes [, n]),
//                             SetRequestString(text [, encoding]), GetResponseString([encoding]), Body,
//                             ContentLength, CompressBody(method), ReqBody, RespBody, ResponseHeaders,
//                             GetResponseHeader(name), MaxResponseBytes (read and write)
//       NetLib.ApiServerHttpRequest + UserId, ServerTime, Addition (read and write)
//     NetLib.FileDownloader   + Path, DownloadBytes, State, DisableRange(), DeleteFile()
//   NetLib.UdpRequest         MessageId, Url, TimeoutMs, MaxRetry, Rcode, ErrorMsg, RealUrl, Host, RefCount,
//                             IsValid; SetCallback, SetCheckResponse, Send, Abort, Discard, Retain
//     NetLib.GeneralUdpRequest    + ReqDatagram, RespDatagram
//       NetLib.ApiServerUdpRequest + UserId, BodyLength (read and write), Hash, Signature()
//   NetLib.BufferBlock        NetLib.BufferBlock([bytes | data [, n]]); Bytes, Capacity, Data;
//                             SetData(data [, n] | text, encoding), AppendData(...), GetString([encoding]),
//                             Hold(n), Commit(n), Clear(), Reset(max)
//   NetLib.BufferBlockReader  Init(buf), GetTotalRead(), read(n), readMessageId(), GetLeftLength(), End(), Clear()
//   NetLib.BufferBlockWriter  Init(buf), GetTotalWrite(), write(bytes), writeMessageId(id), Clear()
//   EncryptionHandler, Base32 (net_cipher_bindings.h)
//   NetLibManager, BufferBlockReader, BufferBlockWriter: second names of the NetLib. classes
//   NetLib.ResultCode, NetLib.NetLibLogLevel, NetLib.RangeState (enumerations),
//   NetLib.TextEncoding.UTF8 / ASCII / Latin1 / UTF16LE / UTF16BE (encoding values)
//
// Bytes cross as Lua strings (byte strings); 64-bit identifiers as Lua integers (bit patterns).
// Requests and cursors are handles (see net_script_handles.h): using one after its request ended,
// after it was released, or after the manager went raises a Lua error saying so. Callbacks are
// Lua functions that never run after their Lua state closed. Bad arguments raise Lua errors;
// operational failures arrive as the request's completion with its ResultCode.
//
// Main thread.
#pragma once

namespace NetLib {

// Adds the binder (named "net"); calling it again replaces it.
void RegisterNetBindings();

}  // namespace NetLib
