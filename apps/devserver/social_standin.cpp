/*
 * Answers a client's login and profile requests from a script held in memory, so each outcome can
 * be chosen in advance. A successful login issues a token and remembers it, and the profile route
 * answers just for remembered tokens. The script comes from SetScript or from the control route,
 * and the next request sees the change. Script, tokens and counters share one mutex, which each
 * handler holds from start to end.
 */
#include "social_standin.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>

namespace devserver {
namespace {

// Gives "EAAT" followed by 32 random hex digits, 36 characters in all. The remainder by 16 keeps
// the index inside the digit string.
std::string NewToken() {
    std::random_device random;
    std::string token = "EAAT";
    for (int i = 0; i < 32; ++i) token += "0123456789abcdef"[random() % 16];
    return token;
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes one complete JSON object, so the caller must have the writer at the root or just after a
// key. It reads the script by reference, so the caller must hold the mutex.
void WriteProfile(Writer& w, const SocialScript& s, bool graphForm) {
    w.StartObject();
    w.Key("id");
    w.String(s.userId.c_str());
    w.Key("name");
    w.String(s.name.c_str());
    // Without an email the key is left out altogether, not written as null.
    if (s.email) {
        w.Key("email");
        w.String(s.email->c_str());
    }
    // The same address goes out nested as picture.data.url in the graph form and as a flat
    // picture_url in the login answer.
    if (graphForm) {
        w.Key("picture");
        w.StartObject();
        w.Key("data");
        w.StartObject();
        w.Key("url");
        w.String(s.pictureUrl.c_str());
        w.EndObject();
        w.EndObject();
    } else {
        w.Key("picture_url");
        w.String(s.pictureUrl.c_str());
    }
    w.EndObject();
}

// The message is inserted unescaped, so it must hold no quotes, backslashes or control characters.
std::string ErrorJson(const char* message) { return std::string("{\"error\":\"") + message + "\"}"; }

}  // namespace

// Replaces the whole script but keeps tokens and counters, so a token issued earlier still works
// and now yields the new profile.
void SocialStandIn::SetScript(SocialScript script) {
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

int SocialStandIn::loginCalls() const {
    std::lock_guard lock(m_mutex);
    return m_loginCalls;
}

int SocialStandIn::graphCalls() const {
    std::lock_guard lock(m_mutex);
    return m_graphCalls;
}

// The handlers capture this object, so it must outlive the server's use of the routes.
void SocialStandIn::AddRoutes(httplib::Server& http) {
    http.Post("/social/login", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        // Counted before the script is consulted, so cancelled, refused and empty logins count
        // too.
        ++m_loginCalls;
        switch (m_script.login) {
        case SocialScript::Login::Cancel: return res.set_content("{\"cancelled\":true}", "application/json");
        case SocialScript::Login::Error: return res.set_content(ErrorJson("login refused by the stand-in"), "application/json");
        case SocialScript::Login::Empty: return res.set_content("", "application/json");
        case SocialScript::Login::Ok: break;
        }
        const std::string token = NewToken();
        // Stored before the answer leaves, so the client can use the token at once.
        m_tokens.insert(token);
        rapidjson::StringBuffer buffer;
        Writer w(buffer);
        w.StartObject();
        w.Key("access_token");
        w.String(token.c_str());
        w.Key("user_id");
        w.String(m_script.userId.c_str());
        if (m_script.withProfile) {
            w.Key("profile");
            WriteProfile(w, m_script, false);
        }
        w.EndObject();
        res.set_content(buffer.GetString(), "application/json");
    });
    http.Get("/social/graph/me", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        ++m_graphCalls;
        const std::string auth = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        // The prefix test comes first, so substr runs only on a header of at least 7 characters.
        // The token check also precedes the scripted outcomes: an unknown token gets 401 even when
        // the script asks for 500.
        if (auth.rfind(prefix, 0) != 0 || !m_tokens.count(auth.substr(prefix.size()))) {
            res.status = 401;
            return res.set_content(ErrorJson("unknown access token"), "application/json");
        }
        if (m_script.graph == SocialScript::Graph::Error) {
            res.status = 500;
            return res.set_content(ErrorJson("profile service failed"), "application/json");
        }
        if (m_script.graph == SocialScript::Graph::Empty) return res.set_content("", "application/json");
        rapidjson::StringBuffer buffer;
        Writer w(buffer);
        WriteProfile(w, m_script, true);
        res.set_content(buffer.GetString(), "application/json");
    });
    http.Post("/__control/social", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        // An absent parameter reads as empty text, which matches no choice below, so that part of
        // the script stays as it was. An unknown word is ignored the same way.
        const auto param = [&](const char* name) { return req.has_param(name) ? req.get_param_value(name) : std::string(); };
        const std::string login = param("login"), graph = param("graph");
        if (login == "ok") m_script.login = SocialScript::Login::Ok;
        else if (login == "cancel") m_script.login = SocialScript::Login::Cancel;
        else if (login == "error") m_script.login = SocialScript::Login::Error;
        else if (login == "empty") m_script.login = SocialScript::Login::Empty;
        if (graph == "ok") m_script.graph = SocialScript::Graph::Ok;
        else if (graph == "error") m_script.graph = SocialScript::Graph::Error;
        else if (graph == "empty") m_script.graph = SocialScript::Graph::Empty;
        // Once present, any value other than "1" switches the profile off.
        if (req.has_param("profile")) m_script.withProfile = param("profile") == "1";
        // Switching the email on puts back this fixed address, not one given earlier through
        // SetScript.
        if (req.has_param("email")) m_script.email = param("email") == "1" ? std::optional<std::string>("dev.player@example.com") : std::nullopt;
        res.set_content("ok", "text/plain");
    });
}

}  // namespace devserver
