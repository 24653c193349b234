#include "net/net_lib_manager.h"

#include <algorithm>
#include <string>

#include "boot/project_config.h"
#include "boot/url_config_initializer.h"
#include "net/message_id_mark.h"
#include "platform/engine/log.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/time.h"

namespace NetLib {

namespace {

constexpr const char* kIncompleteConfig = "UrlConfig is not fully initialized. Please check the configuration.";

void StoreSequence(std::uint64_t value) {
    engine::PreferenceStore& store = engine::PreferenceStore::Shared();
    store.SetInt(NetLibManager::MessageIdKey, static_cast<int>(static_cast<std::uint32_t>(value)));
    if (!store.Save()) engine::Log::Error("[NetLib] the message identifier could not be saved");
    WriteMessageIdMark(MessageIdMarkPath(), value);
}

}  // namespace

NetLibManager::NetLibManager() = default;

// After SingletonOnDestroy this finds an empty listener list and empty pools, so the repeated
// steps do nothing.
NetLibManager::~NetLibManager() {
    // Normally done in SingletonOnDestroy; a manager that never became the instance owns pools too.
    NotifyShutdown();
    DestroyPool(m_generalHttpRequestPool);
    DestroyPool(m_apiServerHttpRequestPool);
    DestroyPool(m_fileDownloaderPool);
    DestroyPool(m_generalUdpRequestPool);
    DestroyPool(m_apiServerUdpRequestPool);
    // The link lives inside the node, so it is read before the delete. Cursors are deleted
    // directly, without the Destroy call that DestroyPool makes for requests.
    for (BufferBlockReader* r = m_bufferBlockReaderPool.Flush(); r;) {
        BufferBlockReader* next = r->Next;
        delete r;
        r = next;
    }
    for (BufferBlockWriter* w = m_bufferBlockWriterPool.Flush(); w;) {
        BufferBlockWriter* next = w->Next;
        delete w;
        w = next;
    }
}

// The string_view makes this a comparison of characters; comparing the raw pointers would not test
// the text. Any forced server other than "None" selects the test configuration, even outside test
// mode.
bool NetLibManager::UsesTestServer() {
    return ProjectConfig::IS_TEST_MODE || std::string_view(ProjectConfig::FORCE_TEST_SERVER) != "None";
}

// Returns true at once when the network already runs. After an incomplete configuration or a
// failed start m_working stays false, so a later call goes through all the steps again.
bool NetLibManager::Init() {
    if (m_working) {
        engine::Log::Warning("[NetLib] NetLibManager.Init: the network already runs");
        return true;
    }
    m_urlConfig = UsesTestServer() ? UrlConfigInitializer::InitTestOffline() : UrlConfigInitializer::UrlConfigOnline();
    if (!m_urlConfig.IsAllSet()) {
        engine::Log::Error(kIncompleteConfig);
        return false;
    }
    LoadSequence();
    m_working = m_client.Startup(m_urlConfig);
    if (!m_working) engine::Log::Error("[NetLib] the network library did not start");
    return m_working;
}

// Does nothing outside the test server setup. The message sequence is left alone, so identifiers
// continue across the restart.
void NetLibManager::RestartNetwork() {
    if (!UsesTestServer()) return;
    // The new configuration is built and checked in a local first; if it is incomplete, the
    // running client and its current addresses stay as they were.
    UrlConfigContent fresh = UrlConfigInitializer::InitTestOffline();
    if (!fresh.IsAllSet()) {
        engine::Log::Error(kIncompleteConfig);
        return;
    }
    m_urlConfig = std::move(fresh);
    m_client.Shutdown();
    m_working = m_client.Startup(m_urlConfig);
    if (!m_working) engine::Log::Error("[NetLib] the network library did not start again");
}

void NetLibManager::FlushRequests() { m_client.FlushRequest(); }

void NetLibManager::LoadSequence() {
    if (m_sequenceLoaded) return;
    m_sequenceLoaded = true;
    // Stored as a 32-bit integer; a value with bit 31 set is read back as unsigned.
    const int stored = engine::PreferenceStore::Shared().GetInt(MessageIdKey, 0);
    const std::uint64_t mark = ReadMessageIdMark(MessageIdMarkPath());
    m_sequence = std::max<std::uint64_t>(static_cast<std::uint32_t>(stored), mark);
    if (mark > static_cast<std::uint32_t>(stored))
        engine::Log::Warning("[NetLib] the stored message identifier " + std::to_string(static_cast<std::uint32_t>(stored)) +
                             " is behind its mark " + std::to_string(mark) + "; resuming after the mark");
    m_reservedUpTo = m_sequence;
}

// Identifiers are reserved in blocks so that most calls need no write. If the stored value were
// 200 and the block size 50, the first call would return 201 and save 250, calls up to 250 would
// write nothing, and 251 would save 300. A restart after 210 resumes at 251, leaving a gap but no
// repeat.
std::uint64_t NetLibManager::GenerateMessageId() {
    LoadSequence();
    ++m_sequence;
    if (m_sequence > m_reservedUpTo) {
        // Persist before use: after a crash the sequence resumes above every identifier handed out.
        m_reservedUpTo = m_sequence + MESSAGE_ID_RESERVE - 1;
        StoreSequence(m_reservedUpTo);
    }
    return m_sequence;
}

// The next identifier is 1, so numbers used before the reset occur again. Marking the sequence as
// loaded keeps LoadSequence from replacing the zero with a stored value.
void NetLibManager::ResetMessageId() {
    m_sequenceLoaded = true;
    m_sequence = 0;
    m_reservedUpTo = 0;
    StoreSequence(0);
}

// The downcast is unchecked. It holds because each request pool is filled only by the Release
// method for its own concrete type. Clearing m_pooled is what lets MayPool accept the object again
// later.
template <class T, class Base>
T* NetLibManager::Pop(Harbel::List::SlistQueue<Base>& pool) {
    if (pool.IsEmpty()) return new T();
    T* object = static_cast<T*>(pool.PopHead(1));
    object->m_pooled = false;
    return object;
}

// Destroy runs before the delete, and the next link is taken before both.
template <class T>
void NetLibManager::DestroyPool(Harbel::List::SlistQueue<T>& pool) {
    for (T* object = pool.Flush(); object;) {
        T* next = object->Next;
        object->Destroy();
        delete object;
        object = next;
    }
}

// The caller's identifier is used as given and does not advance the sequence, so it can equal a
// generated one. Init runs on new and recycled objects alike and has to replace whatever the
// previous use left behind.
GeneralHttpRequest* NetLibManager::CreateGeneralHttpRequest(std::uint64_t messageId, std::string_view url,
                                                            std::string_view method, std::uint32_t timeoutMs,
                                                            std::uint32_t retry) {
    GeneralHttpRequest* request = Pop<GeneralHttpRequest>(m_generalHttpRequestPool);
    request->Init(messageId, url, method, timeoutMs, retry);
    return request;
}

GeneralHttpRequest* NetLibManager::CreateGeneralHttpRequest(std::string_view url, std::string_view method,
                                                            std::uint32_t timeoutMs, std::uint32_t retry) {
    return CreateGeneralHttpRequest(GenerateMessageId(), url, method, timeoutMs, retry);
}

ApiServerHttpRequest* NetLibManager::CreateApiServerHttpRequest(std::uint64_t userId, std::int64_t serverTime,
                                                                std::string_view url, std::uint32_t timeoutMs,
                                                                std::uint32_t retry) {
    ApiServerHttpRequest* request = Pop<ApiServerHttpRequest>(m_apiServerHttpRequestPool);
    request->Init(userId, serverTime, GenerateMessageId(), url, timeoutMs, retry);
    return request;
}

GeneralUdpRequest* NetLibManager::CreateGeneralUdpRequest(std::uint64_t messageId, std::string_view url,
                                                          std::uint32_t timeoutMs, std::uint32_t retry) {
    GeneralUdpRequest* request = Pop<GeneralUdpRequest>(m_generalUdpRequestPool);
    request->Init(messageId, url, timeoutMs, retry);
    return request;
}

GeneralUdpRequest* NetLibManager::CreateGeneralUdpRequest(std::string_view url, std::uint32_t timeoutMs,
                                                          std::uint32_t retry) {
    return CreateGeneralUdpRequest(GenerateMessageId(), url, timeoutMs, retry);
}

ApiServerUdpRequest* NetLibManager::CreateApiServerUdpRequest(std::uint64_t userId, std::string_view url,
                                                              std::uint32_t timeoutMs, std::uint32_t retry) {
    ApiServerUdpRequest* request = Pop<ApiServerUdpRequest>(m_apiServerUdpRequestPool);
    request->Init(userId, GenerateMessageId(), url, timeoutMs, retry);
    return request;
}

FileDownloader* NetLibManager::CreateFileDownloader(std::string_view path, std::string_view url, std::uint32_t timeoutMs,
                                                    std::uint32_t retry) {
    FileDownloader* request = Pop<FileDownloader>(m_fileDownloaderPool);
    request->Init(path, GenerateMessageId(), url, timeoutMs, retry);
    return request;
}

// Readers do not go through Pop, since that clears m_pooled, a flag that cursors lack.
BufferBlockReader* NetLibManager::CreateBufferBlockReader(const BufferBlock* buf) {
    BufferBlockReader* reader = m_bufferBlockReaderPool.IsEmpty() ? new BufferBlockReader() : m_bufferBlockReaderPool.PopHead(1);
    reader->Init(buf);
    return reader;
}

BufferBlockWriter* NetLibManager::CreateBufferBlockWriter(BufferBlock* buf) {
    BufferBlockWriter* writer = m_bufferBlockWriterPool.IsEmpty() ? new BufferBlockWriter() : m_bufferBlockWriterPool.PopHead(1);
    writer->Init(buf);
    return writer;
}

namespace {

// Decides whether a request may enter its pool. One that is still referenced or held by the
// library must stay out, or Pop could give the same object to a second user. A null is refused
// silently, the other cases with a warning. A refused request is not queued for later, so it has
// to be released again once it is free.
template <class R>
bool MayPool(const R* request, const char* kind) {
    if (!request) return false;
    if (request->IsPooled() || request->RefCount() > 0 || request->InLibrary()) {
        engine::Log::Warning(std::string("[NetLib] Release") + kind + " refused: request " +
                             std::to_string(request->MessageId()) + (request->IsPooled() ? " is already pooled" : " is still in use"));
        return false;
    }
    return true;
}

// Cursors carry no state of their own, so a second release is found by looking through the pool.
template <class T>
bool InPool(const Harbel::List::SlistQueue<T>& pool, const T* node) {
    // Compares addresses along the whole free list, so the cost of a release grows with the number
    // of idle cursors.
    for (const T* n = pool.Head(); n; n = n->Next) {
        if (n == node) return true;
    }
    return false;
}

}  // namespace

// Released requests join the tail and Pop takes the head, so the one idle longest is reused first.
// Destroy is not called here; it waits until the pool itself is destroyed.
void NetLibManager::ReleaseGeneralHttpRequest(GeneralHttpRequest* request) {
    if (!MayPool(request, "GeneralHttpRequest")) return;
    request->m_pooled = true;
    m_generalHttpRequestPool.PushTail(request);
}

void NetLibManager::ReleaseApiServerHttpRequest(ApiServerHttpRequest* request) {
    if (!MayPool(request, "ApiServerHttpRequest")) return;
    request->m_pooled = true;
    m_apiServerHttpRequestPool.PushTail(request);
}

void NetLibManager::ReleaseFileDownloader(FileDownloader* request) {
    if (!MayPool(request, "FileDownloader")) return;
    request->m_pooled = true;
    m_fileDownloaderPool.PushTail(request);
}

void NetLibManager::ReleaseGeneralUdpRequest(GeneralUdpRequest* request) {
    if (!MayPool(request, "GeneralUdpRequest")) return;
    request->m_pooled = true;
    m_generalUdpRequestPool.PushTail(request);
}

void NetLibManager::ReleaseApiServerUdpRequest(ApiServerUdpRequest* request) {
    if (!MayPool(request, "ApiServerUdpRequest")) return;
    request->m_pooled = true;
    m_apiServerUdpRequestPool.PushTail(request);
}

// The lookup comes before the push because linking a node twice would break the list. The reader
// is cleared on release, so it waits in the pool in its cleared state.
void NetLibManager::ReleaseBufferBlockReader(BufferBlockReader* reader) {
    if (!reader) return;
    if (InPool(m_bufferBlockReaderPool, reader)) {
        engine::Log::Warning("[NetLib] ReleaseBufferBlockReader refused: already pooled");
        return;
    }
    reader->Clear();
    m_bufferBlockReaderPool.PushTail(reader);
}

void NetLibManager::ReleaseBufferBlockWriter(BufferBlockWriter* writer) {
    if (!writer) return;
    if (InPool(m_bufferBlockWriterPool, writer)) {
        engine::Log::Warning("[NetLib] ReleaseBufferBlockWriter refused: already pooled");
        return;
    }
    writer->Clear();
    m_bufferBlockWriterPool.PushTail(writer);
}

// Takes over the chain of records from the client and deletes each one after copying its text.
// Contents a and b give [a,b], and no records give []. The text is inserted unescaped, so each
// record must already be a valid array element.
std::string NetLibManager::GetRecords() {
    std::string out = "[";
    bool first = true;
    for (Record* r = m_client.GetRecords(); r;) {
        Record* next = r->Next;
        if (!first) out.push_back(',');
        out.append(r->Content);
        first = false;
        delete r;
        r = next;
    }
    out.push_back(']');
    return out;
}

// Handler and owner are both moved on to the client; the manager keeps neither.
void NetLibManager::SetChannelUdpDatagramHandler(std::string_view channel, UdpHandler::HandlerCallback handler,
                                                 Lifetime owner) {
    m_client.SetChannelUdpDatagramHandler(channel, std::move(handler), std::move(owner));
}

void NetLibManager::SetGlobalUdpDatagramHandler(UdpHandler::HandlerCallback handler, Lifetime owner) {
    m_client.SetGlobalUdpDatagramHandler(std::move(handler), std::move(owner));
}

// Returns the first address listed for the key. An exception from the lookup is logged and ends in
// the same empty string as a key without addresses, so callers have one failure result to handle.
std::string NetLibManager::GetUrl(std::string_view key) const {
    try {
        const auto& addresses = m_urlConfig[key];
        if (addresses.empty()) {
            engine::Log::Error("[NetLib] GetUrl: no address for '" + std::string(key) + "'");
            return {};
        }
        return addresses.front();
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
        return {};
    }
}

std::string NetLibManager::GetVantioBIUrl() const { return GetUrl("DA") + "/dotJSON"; }

// Successive retry counts step through the hosts and wrap around, so a retry moves on to the next
// host when there are several.
std::string NetLibManager::GetHotfixUrl(int retryTimes) const {
    const auto& hosts = m_urlConfig["HT"];
    if (hosts.empty()) {
        engine::Log::Error("[NetLib] GetHotfixUrl: no address for 'HT'");
        return {};
    }
    // The remainder of a negative number is negative in C++, hence the second step: with 3 hosts,
    // -1 gives -1, then 2, while 4 gives 1. The empty check above also prevents a division by
    // zero.
    const auto count = static_cast<long long>(hosts.size());
    const long long index = ((static_cast<long long>(retryTimes) % count) + count) % count;
    // The local path needs the test server and an environment name that does not contain "staging"
    // anywhere; otherwise the normal path is used.
    const bool localHotfix = UsesTestServer() && UrlConfigInitializer::GetTestEnv().find("staging") == std::string::npos;
    return hosts[static_cast<std::size_t>(index)] + (localHotfix ? "/tamo_hotfix/local" : "/hotfix");
}

std::string NetLibManager::GetCheckHotfixUrl() const { return GetUrl("BL") + "/api/checkupdate"; }

// Empty functions are dropped here, since calling one would throw.
void NetLibManager::AddShutdownListener(std::function<void()> listener) {
    if (listener) m_shutdownListeners.push_back(std::move(listener));
}

// The list is swapped out first, so each listener runs once, and one that registers another does
// not disturb the loop. Exceptions are caught one by one: the remaining listeners still run, and
// nothing escapes into the destructor, which would end the program.
void NetLibManager::NotifyShutdown() {
    std::vector<std::function<void()>> listeners;
    listeners.swap(m_shutdownListeners);
    for (auto& listener : listeners) {
        try {
            listener();
        } catch (...) {
            engine::Log::Exception(std::current_exception());
        }
    }
}

// Walks the lists without changing them.
NetLibManager::PoolCounts NetLibManager::PoolCountsForTests() const {
    auto count = [](const auto& pool) {
        std::size_t n = 0;
        for (auto* node = pool.Head(); node; node = node->Next) ++n;
        return n;
    };
    PoolCounts c;
    c.generalHttp = count(m_generalHttpRequestPool);
    c.apiHttp = count(m_apiServerHttpRequestPool);
    c.fileDownloader = count(m_fileDownloaderPool);
    c.generalUdp = count(m_generalUdpRequestPool);
    c.apiUdp = count(m_apiServerUdpRequestPool);
    c.reader = count(m_bufferBlockReaderPool);
    c.writer = count(m_bufferBlockWriterPool);
    return c;
}

// Time is advanced first, so code run while responses are handled sees the updated elapsed time.
void NetLibManager::Update() {
    m_elapsedTime += engine::Time::deltaTime();
    m_client.HandleResponse();
}

void NetLibManager::SingletonOnDestroy() {
    m_working = false;
    // Requests still in the library finish inside the shutdown (no callbacks: not working) and
    // come back to their pools, which are emptied next.
    m_client.Destroy();
    // Listeners run while the pooled objects still exist, so they can let go of their pointers
    // before the memory is freed below.
    NotifyShutdown();
    DestroyPool(m_generalHttpRequestPool);
    DestroyPool(m_apiServerHttpRequestPool);
    DestroyPool(m_fileDownloaderPool);
    DestroyPool(m_generalUdpRequestPool);
    DestroyPool(m_apiServerUdpRequestPool);
    for (BufferBlockReader* r = m_bufferBlockReaderPool.Flush(); r;) {
        BufferBlockReader* next = r->Next;
        delete r;
        r = next;
    }
    for (BufferBlockWriter* w = m_bufferBlockWriterPool.Flush(); w;) {
        BufferBlockWriter* next = w->Next;
        delete w;
        w = next;
    }
}

}  // namespace NetLib
