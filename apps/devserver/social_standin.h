// The social login service's stand-in (what services::HttpSocialLogin talks to):
//
//   POST /social/login        body: read permissions, comma separated. Answers by the script:
//                             {"access_token":T,"user_id":U[,"profile":{...}]}, {"cancelled":true},
//                             {"error":E} (status 200) or an empty body
//   GET  /social/graph/me?... "Authorization: Bearer T" with a token this stand-in issued: the
//                             profile {"id","name"[,"email"],"picture":{"data":{"url"}}}; 401
//                             {"error":...} for an unknown token; 500 {"error":...} when scripted
//   POST /__control/social?login=ok|cancel|error|empty&profile=0|1&graph=ok|error|empty&email=0|1
//                             changes the script (a person trying the client by hand)
//
// Thread-safe: the server's threads share the script, the issued tokens and the counters.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace httplib {
class Server;
}

namespace devserver {

struct SocialScript {
    enum class Login { Ok, Cancel, Error, Empty } login = Login::Ok;
    bool withProfile = false;  // the login answer carries the profile (the service's current profile)
    enum class Graph { Ok, Error, Empty } graph = Graph::Ok;
    std::string userId = "fb-1001";
    std::string name = "Dev Player";
    std::optional<std::string> email = std::string("dev.player@example.com");
    std::string pictureUrl = "https://graph.example/fb-1001/picture";
};

class SocialStandIn {
public:
    void AddRoutes(httplib::Server& http);
    void SetScript(SocialScript script);
    int loginCalls() const;
    int graphCalls() const;

private:
    mutable std::mutex m_mutex;
    SocialScript m_script;
    std::set<std::string> m_tokens;
    int m_loginCalls = 0, m_graphCalls = 0;
};

}  // namespace devserver
