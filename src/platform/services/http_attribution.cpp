/*
 * Sends the start call and in-app events over HTTP and hands the start answer to the stored
 * callbacks. The setters only store values under m_mutex; Start builds its request from what is
 * stored at that moment, so the keys and the customer user id must be set before it. The request
 * runs on m_thread, where HandleStartAnswer splits the answer among the callbacks. SendEvent uses
 * the same thread but reads none of the stored state except the constant base URL.
 */
#include "platform/services/http_attribution.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>

#include "platform/engine/json_parse.h"
#include "platform/engine/log.h"
#include "platform/services/service_http.h"

namespace services {
namespace {

// Draws 16 hex digits, so an id is 20 characters long with its prefix; a draw of 30 gives 30 % 16
// = 14, the digit "e". Nothing is saved, so a new object gets a new id.
std::string NewDeviceId() {
    std::random_device random;
    std::string id = "dev-";
    for (int i = 0; i < 16; ++i) id += "0123456789abcdef"[random() % 16];
    return id;
}

// Writes the value back without whitespace, which gives the compact text that deep-link callbacks
// are promised: {"a": 1} becomes {"a":1}.
std::string Compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

HttpAttribution::HttpAttribution(std::string baseUrl)
    : m_baseUrl(std::move(baseUrl)), m_deviceId(NewDeviceId()), m_thread("Attribution") {}

void HttpAttribution::SetDebug(bool debug) {
    std::lock_guard lock(m_mutex);
    m_debug = debug;
}

void HttpAttribution::Init(const std::string& devKey, const std::string& appId, ConversionListener listener) {
    std::lock_guard lock(m_mutex);
    m_devKey = devKey;
    m_appId = appId;
    m_listener = std::move(listener);
}

void HttpAttribution::OnDeepLink(DeepLinkCallback callback) {
    std::lock_guard lock(m_mutex);
    m_deepLink = std::move(callback);
}

void HttpAttribution::SetCustomerUserId(const std::string& uid) {
    std::lock_guard lock(m_mutex);
    m_customerUserId = uid;
}

std::string HttpAttribution::GetDeviceId() {
    std::lock_guard lock(m_mutex);
    // The id exists from construction but stays hidden until Start has been called; it does not
    // wait for the answer.
    return m_started ? m_deviceId : std::string();
}

void HttpAttribution::Start() {
    std::string body;
    {
        std::lock_guard lock(m_mutex);
        m_started = true;
        // Built under the lock and copied into the task, so a later Init or SetCustomerUserId does
        // not change a request already posted.
        body = JsonObjectText({{"devKey", m_devKey}, {"appId", m_appId}, {"deviceId", m_deviceId},
                               {"customerUserId", m_customerUserId}});
    }
    m_thread.Post([this, body] {
        std::string error;
        const auto answer = SendToStandIn(m_baseUrl, {.path = "/attribution/start", .body = body}, &error);
        if (!answer || answer->status != 200) {
            ConversionListener listener;
            {
                // The listener is copied and the lock released before the call, because m_mutex is
                // not recursive: a listener that calls GetDeviceId would otherwise deadlock.
                std::lock_guard lock(m_mutex);
                listener = m_listener;
            }
            if (listener.onConversionDataFail)
                listener.onConversionDataFail(answer ? "HTTP " + std::to_string(answer->status) : error);
            return;
        }
        HandleStartAnswer(answer->body);
    });
}

void HttpAttribution::HandleStartAnswer(const std::string& body) {
    ConversionListener listener;
    DeepLinkCallback deepLink;
    {
        std::lock_guard lock(m_mutex);
        listener = m_listener;
        deepLink = m_deepLink;
    }
    rapidjson::Document doc;
    if (!engine::ParseJson(doc, body) || !doc.IsObject()) {
        if (listener.onConversionDataFail) listener.onConversionDataFail("unreadable answer");
        return;
    }
    // JsonStringMember resets found on each call, so the second lookup does not inherit the first
    // result. It also tells an empty text, which is delivered, from a missing or non-string
    // member, which is skipped.
    bool found = false;
    const std::string conversion = JsonStringMember(body, "conversion", &found);
    if (found && listener.onConversionDataSuccess) listener.onConversionDataSuccess(conversion);
    const std::string attribution = JsonStringMember(body, "attribution", &found);
    if (found && listener.onAppOpenAttribution) listener.onAppOpenAttribution(attribution);
    if (doc.HasMember("deepLink") && doc["deepLink"].IsObject() && deepLink) deepLink(Compact(doc["deepLink"]));
}

void HttpAttribution::SendEvent(const std::string& name, const EventValues& values) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("event");
    writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    writer.Key("values");
    writer.StartObject();
    // Written as a nested object by hand since JsonObjectText takes string values only. Pairs go
    // out in the caller's order, and a repeated key is written twice.
    for (const auto& [key, value] : values) {
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    writer.EndObject();
    std::string body(buffer.GetString(), buffer.GetSize());
    m_thread.Post([this, body = std::move(body)] {
        std::string error;
        if (!SendToStandIn(m_baseUrl, {.path = "/attribution/event", .body = body}, &error))
            engine::Log::Warning("[Attribution] event not sent: " + error);
    });
}

}  // namespace services
