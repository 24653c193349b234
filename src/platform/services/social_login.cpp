/*
 * Gives the process one social login, kept in a ServiceSlot that starts with an implementation
 * answering every request with a failure. SocialLogin hands out a shared pointer, so a caller's
 * copy stays valid after InstallSocialLogin replaces it.
 */
#include "platform/services/social_login.h"

#include "platform/services/service_slot.h"

namespace services {
namespace {

// No service: nobody is logged in and every request fails at once.
class UnavailableSocialLogin : public ISocialLogin {
public:
    void Init(InitCallback onInitComplete, HideCallback) override {
        // Neither logged in nor initialised. The callback runs on the caller's thread, before Init
        // returns.
        if (onInitComplete) onInitComplete(false, false);
    }
    bool IsInitialized() override { return false; }
    bool IsLoggedIn() override { return false; }
    std::optional<AccessToken> CurrentAccessToken() override { return std::nullopt; }
    std::optional<Profile> CurrentProfile() override { return std::nullopt; }
    void LogInWithReadPermissions(const std::vector<std::string>&, LoginCallback done) override {
        // A result with an error text, not an empty optional, which would mean that no answer
        // came.
        if (done) done(LoginResult{.error = "social login is not available in this build"});
    }
    void LogOut() override {}
    void GraphRequest(const std::string&, const std::string&, GraphCallback done) override {
        if (done) done(GraphResult{.error = "social login is not available in this build"});
    }
};

using Slot = ServiceSlot<ISocialLogin, UnavailableSocialLogin>;

}  // namespace

std::string Profile::ToString() const {
    return "Profile(userId=" + userId + ", name=" + name + ", email=" + email + ", imageUrl=" + imageUrl + ")";
}

std::shared_ptr<ISocialLogin> SocialLogin() { return Slot::Get(); }
void InstallSocialLogin(std::shared_ptr<ISocialLogin> login) { Slot::Install(std::move(login)); }

}  // namespace services
