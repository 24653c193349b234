// NetLibManager: owner of the network layer. A component of the boot scene that survives scene
// loads (SingletonInSceneDontDestroy). It configures and starts the native library through
// NetworkClient, pumps it once per frame (every request and datagram callback of the frame is
// delivered inside Update), hands out message identifiers, pools the request objects, buffer
// cursors and native handles, collects the library's log records and builds the client's own
// server URLs.
//
// Pools: Create… pops a pooled object (or makes one) and initialises it; request objects return
// to their pool by themselves when their last reference ends; Release… returns cursors. Objects
// live until the manager is destroyed; pooling allocates nothing once warm.
//
// Message identifiers: GenerateMessageId hands out Sequence + 1. The preference key "MessageId"
// holds, as a 32-bit integer, a value no identifier handed out has passed: identifiers are
// reserved ahead in blocks of MESSAGE_ID_RESERVE and the store is saved before the first of a
// block is used, so a crash can skip identifiers but never repeat one.
//
// Main thread only (the library's log and task callbacks are NetworkClient's concern).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "boot/url_config_content.h"
#include "net/api_server_http_request.h"
#include "net/api_server_udp_request.h"
#include "net/buffer_block_reader.h"
#include "net/buffer_block_writer.h"
#include "net/containers/slist_queue.h"
#include "net/file_downloader.h"
#include "net/general_http_request.h"
#include "net/general_udp_request.h"
#include "net/network_client.h"
#include "util/singleton.h"

namespace NetLib {

class NetLibManager : public SingletonInSceneDontDestroy<NetLibManager> {
public:
    static constexpr const char* MessageIdKey = "MessageId";
    static constexpr std::uint64_t MESSAGE_ID_RESERVE = 64;

    NetLibManager();
    ~NetLibManager() override;

    // Selects the address table (the test table when running against a test server, else the
    // production one), reads the stored sequence and starts the client. False (logged) when the
    // table is incomplete: "UrlConfig is not fully initialized. Please check the configuration."
    bool Init();
    // Test servers only: a fresh test table, then the library is shut down (requests in flight end
    // with Abort, their callbacks run once) and started again. Otherwise nothing happens.
    void RestartNetwork();
    void FlushRequests();

    std::uint64_t GenerateMessageId();
    void ResetMessageId();

    netlib_http_request* CreateHttpRequestHandler() { return m_client.CreateHttpRequestHandler(); }
    void ReleaseHttpRequestHandler(netlib_http_request* handle) { m_client.ReleaseHttpRequestHandler(handle); }
    netlib_udp_request* CreateUdpRequestHandler() { return m_client.CreateUdpRequestHandler(); }
    void ReleaseUdpRequestHandler(netlib_udp_request* handle) { m_client.ReleaseUdpRequestHandler(handle); }

    GeneralHttpRequest* CreateGeneralHttpRequest(std::uint64_t messageId, std::string_view url, std::string_view method,
                                                 std::uint32_t timeoutMs, std::uint32_t retry);
    GeneralHttpRequest* CreateGeneralHttpRequest(std::string_view url, std::string_view method, std::uint32_t timeoutMs,
                                                 std::uint32_t retry);
    ApiServerHttpRequest* CreateApiServerHttpRequest(std::uint64_t userId, std::int64_t serverTime, std::string_view url,
                                                     std::uint32_t timeoutMs, std::uint32_t retry);
    GeneralUdpRequest* CreateGeneralUdpRequest(std::uint64_t messageId, std::string_view url, std::uint32_t timeoutMs,
                                               std::uint32_t retry);
    GeneralUdpRequest* CreateGeneralUdpRequest(std::string_view url, std::uint32_t timeoutMs, std::uint32_t retry);
    ApiServerUdpRequest* CreateApiServerUdpRequest(std::uint64_t userId, std::string_view url, std::uint32_t timeoutMs,
                                                   std::uint32_t retry);
    FileDownloader* CreateFileDownloader(std::string_view path, std::string_view url, std::uint32_t timeoutMs,
                                         std::uint32_t retry);
    BufferBlockReader* CreateBufferBlockReader(const BufferBlock* buf);
    BufferBlockWriter* CreateBufferBlockWriter(BufferBlock* buf);

    // Back to the pool. Requests call these themselves when they end; a request that is still in
    // use, or already pooled, is refused (logged).
    void ReleaseGeneralHttpRequest(GeneralHttpRequest* request);
    void ReleaseApiServerHttpRequest(ApiServerHttpRequest* request);
    void ReleaseFileDownloader(FileDownloader* request);
    void ReleaseGeneralUdpRequest(GeneralUdpRequest* request);
    void ReleaseApiServerUdpRequest(ApiServerUdpRequest* request);
    void ReleaseBufferBlockReader(BufferBlockReader* reader);
    void ReleaseBufferBlockWriter(BufferBlockWriter* writer);

    // "[" + the collected record texts, oldest first, joined by "," + "]"; "[]" when none.
    std::string GetRecords();

    // Handlers for datagrams no request claims, per channel (its first address) or for all.
    void SetChannelUdpDatagramHandler(std::string_view channel, UdpHandler::HandlerCallback handler, Lifetime owner = {});
    void SetGlobalUdpDatagramHandler(UdpHandler::HandlerCallback handler, Lifetime owner = {});

    // The first address of UrlConfig[key]; "" (logged) for a key outside the table or an empty entry.
    std::string GetUrl(std::string_view key) const;
    std::string GetVantioBIUrl() const;  // GetUrl("DA") + "/dotJSON"
    // Entry retryTimes (mod the count) of "HT" + "/hotfix" ("/tamo_hotfix/local" in a test
    // environment that is not a staging one).
    std::string GetHotfixUrl(int retryTimes) const;
    std::string GetCheckHotfixUrl() const;  // GetUrl("BL") + "/api/checkupdate"

    bool Working() const { return m_working; }
    float ElapsedTime() const { return m_elapsedTime; }
    std::uint64_t Sequence() const { return m_sequence; }
    const UrlConfigContent& UrlConfig() const { return m_urlConfig; }
    NetworkClient& Client() { return m_client; }

    // True when the client runs against a test server (IS_TEST_MODE, or FORCE_TEST_SERVER set).
    static bool UsesTestServer();

    // Runs once when the manager goes: after the library has finished the requests in flight and
    // before the pooled objects are destroyed, so holders of objects outside the pools (the script
    // bindings) can hand them back and stop using them.
    void AddShutdownListener(std::function<void()> listener);

    // Test-only: pool sizes, for checks that objects come back exactly once.
    struct PoolCounts {
        std::size_t generalHttp = 0, apiHttp = 0, fileDownloader = 0, generalUdp = 0, apiUdp = 0, reader = 0, writer = 0;
    };
    PoolCounts PoolCountsForTests() const;

protected:
    void SingletonOnDestroy() override;
    void Update() override;

private:
    void LoadSequence();
    void NotifyShutdown();
    template <class T, class Base>
    static T* Pop(Harbel::List::SlistQueue<Base>& pool);
    template <class T>
    static void DestroyPool(Harbel::List::SlistQueue<T>& pool);

    Harbel::List::SlistQueue<GeneralHttpRequest> m_generalHttpRequestPool;
    Harbel::List::SlistQueue<GeneralHttpRequest> m_apiServerHttpRequestPool;
    Harbel::List::SlistQueue<FileDownloader> m_fileDownloaderPool;
    Harbel::List::SlistQueue<GeneralUdpRequest> m_generalUdpRequestPool;
    Harbel::List::SlistQueue<GeneralUdpRequest> m_apiServerUdpRequestPool;
    Harbel::List::SlistQueue<BufferBlockReader> m_bufferBlockReaderPool;
    Harbel::List::SlistQueue<BufferBlockWriter> m_bufferBlockWriterPool;

    std::uint64_t m_sequence = 0;
    std::uint64_t m_reservedUpTo = 0;  // persisted: no identifier handed out passes it
    bool m_sequenceLoaded = false;
    float m_elapsedTime = 0;
    NetworkClient m_client{NetworkClient::DEFAULT_HANDLE_CACHE};
    bool m_working = false;
    UrlConfigContent m_urlConfig;
    std::vector<std::function<void()>> m_shutdownListeners;
};

}  // namespace NetLib
