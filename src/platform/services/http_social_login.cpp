/*
 * Logs a player in over HTTP and keeps the resulting token and profile in memory. Log-in, graph
 * requests and the answer to Init run on m_thread, and their callbacks are called there, after
 * m_mutex has been released. HandleLoginAnswer stores a new token that CurrentAccessToken then
 * supplies to GraphRequest. The getters return copies, so a later LogOut does not alter what a
 * caller already holds.
 */
#include "platform/services/http_social_login.h"

#include <rapidjson/document.h>

#include "platform/engine/json_parse.h"
#include "platform/engine/log.h"
#include "platform/services/service_http.h"

namespace services {
namespace {

constexpr const char* TAG = "[SocialLogin] ";

// Gives an empty string for a missing member, a non-string member or a non-object alike, so
// callers treat an empty value as absent.
std::string Member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return {};
    auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                            : std::string();
}

}  // namespace

HttpSocialLogin::HttpSocialLogin(std::string baseUrl) : m_baseUrl(std::move(baseUrl)), m_thread("SocialLogin") {}

void HttpSocialLogin::Init(InitCallback onInitComplete, HideCallback) {
    m_thread.Post([this, onInitComplete = std::move(onInitComplete)] {
        bool loggedIn = false;
        {
            std::lock_guard lock(m_mutex);
            // Set before the callback runs, so IsInitialized is already true inside it. The hide
            // callback is not kept.
            m_initialized = true;
            loggedIn = m_token.has_value();
        }
        if (onInitComplete) onInitComplete(loggedIn, true);
    });
}

bool HttpSocialLogin::IsInitialized() {
    std::lock_guard lock(m_mutex);
    return m_initialized;
}

bool HttpSocialLogin::IsLoggedIn() {
    std::lock_guard lock(m_mutex);
    return m_token.has_value();
}

std::optional<AccessToken> HttpSocialLogin::CurrentAccessToken() {
    std::lock_guard lock(m_mutex);
    return m_token;
}

std::optional<Profile> HttpSocialLogin::CurrentProfile() {
    std::lock_guard lock(m_mutex);
    return m_profile;
}

void HttpSocialLogin::SetCachedLoginForTests(std::optional<AccessToken> token, std::optional<Profile> profile) {
    std::lock_guard lock(m_mutex);
    m_token = std::move(token);
    m_profile = std::move(profile);
}

// Clears the local state only; no request is sent.
void HttpSocialLogin::LogOut() {
    std::lock_guard lock(m_mutex);
    m_token.reset();
    m_profile.reset();
}

void HttpSocialLogin::LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback done) {
    std::string list;
    // The comma goes before every entry once the list has text: "email" and "user_friends" become
    // "email,user_friends".
    for (const std::string& p : permissions) list += (list.empty() ? "" : ",") + p;
    m_thread.Post([this, list, done = std::move(done)] {
        std::string error;
        const auto answer = SendToStandIn(m_baseUrl, {.path = "/social/login", .body = list, .contentType = "text/plain"}, &error);
        if (!answer) {
            engine::Log::Warning(std::string(TAG) + "no answer from " + m_baseUrl + ": " + error);
            if (done) done(std::nullopt);
            return;
        }
        // The status is not passed on; the body alone decides how the log-in ended.
        HandleLoginAnswer(answer->body, done);
    });
}

// Sorts the answer by precedence: an error wins over a cancellation, and a cancellation over a
// token. An empty body, or an object with none of these, gives a result with only rawResult filled
// in. The token is stored before done is called, so the callback can already read it through
// CurrentAccessToken.
void HttpSocialLogin::HandleLoginAnswer(const std::string& body, const LoginCallback& done) {
    LoginResult result;
    result.rawResult = body;
    rapidjson::Document doc;
    if (!body.empty()) {
        std::string parseError;
        if (!engine::ParseJson(doc, body, &parseError) || !doc.IsObject()) {
            result.error = "unreadable answer: " + parseError;
        } else if (doc.HasMember("error")) {
            result.error = Member(doc, "error");
            // A non-string or empty error member still has to mark the result as failed, so it
            // gets a generic text.
            if (result.error.empty()) result.error = "error";
        } else if (doc.HasMember("cancelled") && doc["cancelled"].IsBool() && doc["cancelled"].GetBool()) {
            result.cancelled = true;
        } else if (!Member(doc, "access_token").empty()) {
            result.accessToken = AccessToken{Member(doc, "access_token"), Member(doc, "user_id")};
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // A failed or cancelled attempt leaves the earlier token and profile in place.
        if (result.accessToken) {
            m_token = result.accessToken;
            // Cleared first so that a new token without a profile is not paired with the previous
            // user's.
            m_profile.reset();
            if (doc.IsObject() && doc.HasMember("profile") && doc["profile"].IsObject()) {
                const rapidjson::Value& p = doc["profile"];
                m_profile = Profile{Member(p, "id"), Member(p, "name"), Member(p, "email"), Member(p, "picture_url")};
            }
        }
    }
    if (done) done(std::move(result));
}

void HttpSocialLogin::GraphRequest(const std::string& path, const std::string& method, GraphCallback done) {
    m_thread.Post([this, path, method, done = std::move(done)] {
        std::string token;
        // Read when the task runs, not when the request was made, so a log-in completed in between
        // is used. Logged out, the token part of the header is empty.
        if (auto t = CurrentAccessToken()) token = t->tokenString;
        std::string error;
        // The path is appended as it stands and should bring its own slash: "/me" becomes
        // "/social/graph/me".
        HttpCall call{.method = method, .path = "/social/graph" + path};
        call.headers.emplace_back("Authorization", "Bearer " + token);
        const auto answer = SendToStandIn(m_baseUrl, call, &error);
        if (!answer) {
            engine::Log::Warning(std::string(TAG) + "no answer from " + m_baseUrl + ": " + error);
            if (done) done(std::nullopt);
            return;
        }
        GraphResult result;
        if (answer->status == 200) {
            result.rawResult = answer->body;
        } else {
            rapidjson::Document doc;
            std::string why;
            if (engine::ParseJson(doc, answer->body) && doc.IsObject()) why = Member(doc, "error");
            // Gives "HTTP 401: expired" when the body names an error, and plain "HTTP 401"
            // otherwise.
            result.error = "HTTP " + std::to_string(answer->status) + (why.empty() ? "" : ": " + why);
        }
        if (done) done(std::move(result));
    });
}

}  // namespace services
