// The social login service's client library, as the sign-in code sees it: initialisation, the
// current access token and profile, a log-in with read permissions, a log-out, and profile
// queries ("graph" requests such as "/me?fields=name,email,picture").
//
// Answers arrive on the service's own thread (as the service's library delivers them); the
// queries of the current token and profile may be made from any thread. A call that gets no
// answer at all is reported as an empty optional ("no result").
//
// Process-wide: the host installs the implementation (InstallSocialLogin); without one, every
// log-in and query answers at once with an error and nobody is logged in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace services {

struct AccessToken {
    std::string tokenString;
    std::string userId;
};

struct Profile {
    std::string userId;
    std::string name;
    std::string email;
    std::string imageUrl;
    // "Profile(userId=..., name=..., email=..., imageUrl=...)"
    std::string ToString() const;
};

struct LoginResult {
    std::string error;  // empty when the log-in did not fail
    bool cancelled = false;
    std::string rawResult;  // the service's answer as it came
    std::optional<AccessToken> accessToken;
};

struct GraphResult {
    std::string error;
    bool cancelled = false;
    std::string rawResult;  // the JSON text of the answer
};

class ISocialLogin {
public:
    using InitCallback = std::function<void(bool isLoggedIn, bool isInitialized)>;
    using HideCallback = std::function<void(bool isShown)>;
    using LoginCallback = std::function<void(std::optional<LoginResult>)>;
    using GraphCallback = std::function<void(std::optional<GraphResult>)>;

    virtual ~ISocialLogin() = default;
    virtual void Init(InitCallback onInitComplete, HideCallback onHide) = 0;
    virtual bool IsInitialized() = 0;
    virtual bool IsLoggedIn() = 0;
    virtual std::optional<AccessToken> CurrentAccessToken() = 0;
    virtual std::optional<Profile> CurrentProfile() = 0;
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback done) = 0;
    virtual void LogOut() = 0;
    virtual void GraphRequest(const std::string& path, const std::string& method, GraphCallback done) = 0;
};

// The installed implementation (never null: an unavailable one until a host installs its own).
std::shared_ptr<ISocialLogin> SocialLogin();
// Null restores the unavailable one.
void InstallSocialLogin(std::shared_ptr<ISocialLogin> login);

}  // namespace services
