/*
 * Carries help-desk calls over HTTP and polls the unread count. Init, the updates and each poll
 * run on m_thread, while ShowHelpCenter blocks its caller. A second thread, m_poller, only keeps
 * time: it posts Poll to m_thread and sleeps for the interval. m_mutex guards the stop flag, the
 * user id and the count callback that the threads share.
 */
#include "platform/services/http_help_desk.h"

#include <rapidjson/document.h>

#include "platform/engine/json_parse.h"
#include "platform/engine/log.h"
#include "platform/services/service_http.h"

namespace services {

HttpHelpDesk::HttpHelpDesk(std::string baseUrl, std::chrono::milliseconds pollInterval)
    : m_baseUrl(std::move(baseUrl)), m_pollInterval(pollInterval), m_thread("HelpDesk") {}

// The poller must be joined here, before the members go, because it still posts to m_thread.
// Setting m_stop under the lock keeps the wake-up from falling between the poller's check and its
// sleep, which would delay the join by up to a full interval, 60 seconds by default.
HttpHelpDesk::~HttpHelpDesk() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopWake.notify_all();
    if (m_poller.joinable()) m_poller.join();
}

void HttpHelpDesk::Send(std::string path, std::string body) {
    m_thread.Post([this, path = std::move(path), body = std::move(body)] {
        std::string error;
        if (!SendToStandIn(m_baseUrl, {.path = path, .body = body}, &error))
            engine::Log::Warning("[HelpDesk] " + path + ": " + error);
    });
}

void HttpHelpDesk::Init(const HelpDeskConfig& config, InitCallback done) {
    const std::string body = JsonObjectText(
        {{"appKey", config.appKey}, {"domain", config.domain}, {"appId", config.appId}, {"language", config.language}});
    m_thread.Post([this, body, done = std::move(done)] {
        std::string error;
        const auto answer = SendToStandIn(m_baseUrl, {.path = "/helpdesk/init", .body = body}, &error);
        bool ok = false;
        std::string message = error;
        if (answer) {
            rapidjson::Document doc;
            // Only status 200 with a JSON true counts as success. The message is taken from any
            // answer, so {"ok":false,"message":"busy"} reports false and "busy"; without an answer
            // the transport error stands in its place.
            ok = answer->status == 200 && engine::ParseJson(doc, answer->body) && doc.IsObject() &&
                 doc.HasMember("ok") && doc["ok"].IsBool() && doc["ok"].GetBool();
            message = JsonStringMember(answer->body, "message");
        }
        if (done) done(ok, message);
    });
}

void HttpHelpDesk::UpdateLanguage(const std::string& language) {
    Send("/helpdesk/language", JsonObjectText({{"language", language}}));
}

void HttpHelpDesk::UpdateUserInfo(const HelpDeskUser& user) {
    {
        std::lock_guard lock(m_mutex);
        // Kept for Poll, which sends it with every count request; until the first update the polls
        // carry an empty id.
        m_userId = user.userId;
    }
    Send("/helpdesk/user", JsonObjectText({{"userId", user.userId}, {"userName", user.userName},
                                           {"userTags", user.userTags}, {"customData", user.customData}}));
}

void HttpHelpDesk::StartUnreadMessageCountPolling(CountCallback onCount) {
    std::lock_guard lock(m_mutex);
    m_onCount = std::move(onCount);
    if (m_poller.joinable()) return;  // one poller; it uses the newest callback
    m_poller = std::thread([this] {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            // The lock is dropped while posting because Poll takes the same mutex on the other
            // thread. A stop set in this gap is not lost: wait_for tests m_stop before it sleeps.
            lock.unlock();
            m_thread.Post([this] { Poll(); });
            lock.lock();
            m_stopWake.wait_for(lock, m_pollInterval, [this] { return m_stop; });
        }
    });
}

// Copies the id and callback under the lock, then asks and reports without it, so a slow answer
// does not block UpdateUserInfo. A failed or malformed answer is dropped and the next interval
// tries again; {"count":3} is reported, {"count":"3"} is not.
void HttpHelpDesk::Poll() {
    std::string userId;
    CountCallback onCount;
    {
        std::lock_guard lock(m_mutex);
        userId = m_userId;
        onCount = m_onCount;
    }
    const auto answer = SendToStandIn(m_baseUrl, {.path = "/helpdesk/unread", .body = JsonObjectText({{"userId", userId}})});
    if (!answer || answer->status != 200) return;
    rapidjson::Document doc;
    if (!engine::ParseJson(doc, answer->body) || !doc.IsObject() || !doc.HasMember("count") || !doc["count"].IsInt()) return;
    if (onCount) onCount(doc["count"].GetInt());
}

bool HttpHelpDesk::ShowHelpCenter(const std::string& entranceId) {
    const auto answer =
        SendToStandIn(m_baseUrl, {.path = "/helpdesk/show", .body = JsonObjectText({{"entranceId", entranceId}})});
    return answer && answer->status == 200;
}

}  // namespace services
