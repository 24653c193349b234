/*
 * Turns each notification call into one HTTP request and reduces the answer to a yes or no.
 * Everything but the permission request goes through Post and blocks its caller.
 * RequestAuthorization works on m_thread and reports through an object that the caller polls.
 */
#include "platform/services/http_local_notifications.h"

#include <rapidjson/document.h>

#include "platform/engine/json_parse.h"
#include "platform/services/service_http.h"

namespace services {

HttpLocalNotifications::HttpLocalNotifications(std::string baseUrl)
    : m_baseUrl(std::move(baseUrl)), m_thread("LocalNotifications") {}

bool HttpLocalNotifications::Post(const std::string& path, const std::string& body) {
    const auto answer = SendToStandIn(m_baseUrl, {.path = path, .body = body});
    return answer && answer->status == 200;
}

void HttpLocalNotifications::Initialize(int presentationOptions, const NotificationChannel& channel) {
    // JsonObjectText writes strings only, so numbers travel as text: alert plus sound is 1 + 4 = 5
    // and is sent as "5".
    Post("/notifications/init", JsonObjectText({{"channelId", channel.id}, {"channelName", channel.name},
                                                {"description", channel.description},
                                                {"options", std::to_string(presentationOptions)}}));
}

bool HttpLocalNotifications::Schedule(const std::string& title, const std::string& text, int fireAfterSeconds) {
    return Post("/notifications/schedule",
                JsonObjectText({{"title", title}, {"text", text}, {"seconds", std::to_string(fireAfterSeconds)}}));
}

void HttpLocalNotifications::ClearBadge() { Post("/notifications/cancel", JsonObjectText({{"what", "badge"}})); }
void HttpLocalNotifications::CancelAllDelivered() { Post("/notifications/cancel", JsonObjectText({{"what", "delivered"}})); }
void HttpLocalNotifications::CancelAllScheduled() { Post("/notifications/cancel", JsonObjectText({{"what", "scheduled"}})); }

std::shared_ptr<AuthorizationRequest> HttpLocalNotifications::RequestAuthorization() {
    auto request = std::make_shared<AuthorizationRequest>();
    // The task holds its own reference to the request, so the caller may drop its copy before the
    // answer comes.
    m_thread.Post([this, request] {
        const auto answer = SendToStandIn(m_baseUrl, {.path = "/notifications/authorize", .body = "{}"});
        rapidjson::Document doc;
        // The checks run left to right, so doc is read only once it is known to be an object. Any
        // failure, from no answer to a non-boolean member, counts as a refusal.
        const bool granted = answer && answer->status == 200 && engine::ParseJson(doc, answer->body) && doc.IsObject() &&
                             doc.HasMember("granted") && doc["granted"].IsBool() && doc["granted"].GetBool();
        // Stored before the status, so a caller who sees Granted in a single request also gets
        // true from IsPermissionGranted.
        m_granted = granted;
        request->status = granted ? AuthorizationStatus::Granted : AuthorizationStatus::Denied;
    });
    return request;
}

// Reports the last answered request without asking the server; false until one has been granted.
bool HttpLocalNotifications::IsPermissionGranted() { return m_granted; }

}  // namespace services
