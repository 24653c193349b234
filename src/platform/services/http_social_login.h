// The desktop social login: the service's stand-in over HTTP (harbel-devserver's social routes).
//
//   POST <base>/social/login       body: the read permissions, comma separated
//        200 {"access_token":T,"user_id":U[,"profile":{"id","name","email","picture_url"}]}
//            | {"cancelled":true} | {"error":E}; an empty body is an empty answer
//   GET  <base>/social/graph<path> with "Authorization: Bearer T"
//        200 the profile's JSON; other statuses carry {"error":E}
//
// The token and profile of the last log-in are kept in memory (a new process starts logged out,
// unless a test sets them). Answers come on this object's own thread; an unreachable stand-in
// answers as the service does when it has no result (empty).
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/services/service_thread.h"
#include "platform/services/social_login.h"

namespace services {

class HttpSocialLogin : public ISocialLogin {
public:
    explicit HttpSocialLogin(std::string baseUrl);

    void Init(InitCallback onInitComplete, HideCallback onHide) override;
    bool IsInitialized() override;
    bool IsLoggedIn() override;
    std::optional<AccessToken> CurrentAccessToken() override;
    std::optional<Profile> CurrentProfile() override;
    void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback done) override;
    void LogOut() override;
    void GraphRequest(const std::string& path, const std::string& method, GraphCallback done) override;

    // Test-only: a token (and profile) as if a log-in of an earlier run were cached.
    void SetCachedLoginForTests(std::optional<AccessToken> token, std::optional<Profile> profile);
    // Blocks until the answers under way have been delivered (tests).
    void WaitIdle() { m_thread.WaitIdle(); }

private:
    void HandleLoginAnswer(const std::string& body, const LoginCallback& done);

    const std::string m_baseUrl;
    std::mutex m_mutex;
    bool m_initialized = false;
    std::optional<AccessToken> m_token;
    std::optional<Profile> m_profile;
    ServiceThread m_thread;  // last: joined before the state above goes
};

}  // namespace services
