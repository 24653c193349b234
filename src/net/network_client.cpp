#include "net/network_client.h"

#include <exception>

#include "util/build_settings.h"
#include "net/message_signature.h"
#include "platform/engine/log.h"
#include "platform/engine/worker_pool.h"

namespace NetLib {

NetworkClient::NetworkClient(std::size_t cache) : m_cache(cache < DEFAULT_HANDLE_CACHE ? cache : DEFAULT_HANDLE_CACHE) {}

NetworkClient::~NetworkClient() {
    if (!m_destroyed) Destroy();
    // Records nobody took.
    for (Record* r = m_records.Flush(); r;) {
        Record* next = r->Next;
        delete r;
        r = next;
    }
}

bool NetworkClient::Startup(const UrlConfigContent& config) {
    m_destroyed = false;
    m_started = true;
    netlib_set_log_output_callback(this, &NetworkClient::LogProxy);
    netlib_set_queue_task_callback(&NetworkClient::TaskProxy);
    netlib_set_parse_message_id_callback(&NetworkClient::MessageIdProxy);
    netlib_set_polling_interval(POLLING_INTERVAL_MS);
    for (const std::string& address : config["BL"]) {
        const std::string host = HostOfUrl(address);
        if (!host.empty()) netlib_enable_parse_domain(host.c_str());
    }
    // The library keeps these request headers out of its logs.
    for (const char* name : {"Token:", "Cookie:", "Authorization:", "Signature:"}) netlib_set_unlogged_header(name);

    // Each address entry is a channel keyed by its first address; the library fails over among all.
    std::vector<const char*> hosts;
    auto load = [&hosts](const char* key, const std::vector<std::string>& addresses) {
        hosts.clear();
        for (const std::string& a : addresses) hosts.push_back(a.c_str());
        netlib_load_channel_config_array(key, hosts.data(), static_cast<std::uint32_t>(hosts.size()));
    };
    for (const std::string& key : config.GetKeys()) {
        const std::vector<std::string>& addresses = config[key];
        load(addresses.front().c_str(), addresses);
    }
    // Alias channels that scripts may address instead of the BI and payment hosts.
    if (!config["DA"].empty()) load(buildsettings::NetBiAliasUrl(), config["DA"]);
    if (!config["AC"].empty()) load(buildsettings::NetPayAliasUrl(), config["AC"]);
    return netlib_startup() != 0;
}

void NetworkClient::Shutdown() { netlib_shutdown(); }

void NetworkClient::Destroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    if (m_started) {
        // A client that never started leaves the library alone (another one may be running it).
        netlib_shutdown();
        // Log lines may still come from tasks finishing on worker threads; they must not reach a
        // client that is going away.
        netlib_set_log_output_callback(nullptr, nullptr);
        m_started = false;
    }
    for (std::size_t i = 0; i < m_httpCount; ++i) {
        netlib_release_http_request(m_httpPool[i]);
        m_httpPool[i] = nullptr;
    }
    m_httpCount = 0;
    for (std::size_t i = 0; i < m_udpCount; ++i) {
        netlib_release_udp_request(m_udpPool[i]);
        m_udpPool[i] = nullptr;
    }
    m_udpCount = 0;
    // The library keeps datagram handlers across restarts: remove ours before deleting them.
    if (m_hasGlobalHandler) netlib_set_global_handle_generic_datagram_callback(nullptr, nullptr);
    m_hasGlobalHandler = false;
    for (const std::string& channel : m_handlerChannels) {
        netlib_set_channel_handle_generic_datagram_callback(channel.c_str(), nullptr, nullptr);
    }
    m_handlerChannels.clear();
    for (UdpHandler* h = m_udpHandlers.Flush(); h;) {
        UdpHandler* next = h->Next;
        delete h;
        h = next;
    }
}

void NetworkClient::HandleResponse() { netlib_handle_response(); }
void NetworkClient::FlushRequest() { netlib_flush_request(); }

netlib_http_request* NetworkClient::CreateHttpRequestHandler() {
    if (m_httpCount > 0) {
        netlib_http_request* handle = m_httpPool[--m_httpCount];
        m_httpPool[m_httpCount] = nullptr;
        return handle;
    }
    return netlib_create_http_request();
}

void NetworkClient::ReleaseHttpRequestHandler(netlib_http_request* handle) {
    if (!handle) return;
    if (m_httpCount >= m_cache || m_destroyed) {
        netlib_release_http_request(handle);
        return;
    }
    netlib_reset_http_request(handle);
    m_httpPool[m_httpCount++] = handle;
}

netlib_udp_request* NetworkClient::CreateUdpRequestHandler() {
    if (m_udpCount > 0) {
        netlib_udp_request* handle = m_udpPool[--m_udpCount];
        m_udpPool[m_udpCount] = nullptr;
        return handle;
    }
    return netlib_create_udp_request();
}

void NetworkClient::ReleaseUdpRequestHandler(netlib_udp_request* handle) {
    if (!handle) return;
    if (m_udpCount >= m_cache || m_destroyed) {
        netlib_release_udp_request(handle);
        return;
    }
    netlib_reset_udp_request(handle);
    m_udpPool[m_udpCount++] = handle;
}

Record* NetworkClient::GetRecords() { return m_records.Flush(); }

UdpHandler* NetworkClient::AddHandler(UdpHandler::HandlerCallback handler, Lifetime owner) {
    auto* h = new UdpHandler(std::move(handler), std::move(owner));
    m_udpHandlers.PushTail(h);
    return h;
}

void NetworkClient::SetChannelUdpDatagramHandler(std::string_view channel, UdpHandler::HandlerCallback handler,
                                                 Lifetime owner) {
    UdpHandler* h = AddHandler(std::move(handler), std::move(owner));
    const std::string key(channel);
    netlib_set_channel_handle_generic_datagram_callback(key.c_str(), h, &UdpHandler::Deliver);
    m_handlerChannels.push_back(key);
}

void NetworkClient::SetGlobalUdpDatagramHandler(UdpHandler::HandlerCallback handler, Lifetime owner) {
    UdpHandler* h = AddHandler(std::move(handler), std::move(owner));
    netlib_set_global_handle_generic_datagram_callback(h, &UdpHandler::Deliver);
    m_hasGlobalHandler = true;
}

void NetworkClient::LogProxy(void* context, const char* line, std::uint32_t length) {
    auto* self = static_cast<NetworkClient*>(context);
    if (!self || !line) return;
    const std::string_view text(line, length);
    // Exactly four tab-separated fields; the record is the fourth.
    std::size_t tabs[3];
    std::size_t found = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\t') continue;
        if (found == 3) return;  // five or more fields
        tabs[found++] = i;
    }
    if (found != 3) return;
    try {
        auto* record = new Record();
        record->Content.assign(text.substr(tabs[2] + 1));
        self->m_records.ChainQueue(record);
    } catch (...) {
        // Out of memory on a library thread: the record is lost, nothing else is.
    }
}

void NetworkClient::TaskProxy(void* task) {
    try {
        engine::WorkerPool::Shared().Queue([task] { netlib_process_task(task); });
    } catch (...) {
        netlib_process_task(task);  // could not queue it: run it here
    }
}

std::uint64_t NetworkClient::MessageIdProxy(const std::uint8_t* data, std::uint32_t length) {
    if (!data || length < 8) return 0;
    std::uint64_t id = 0;
    for (int i = 7; i >= 0; --i) id = (id << 8) | data[i];
    return id;
}

}  // namespace NetLib
