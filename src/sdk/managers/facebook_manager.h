// Facebook sign-in for the scripts, over the social login service (services::SocialLogin(), the
// installed client library).
//
// Login(request) starts the service's log-in with "public_profile" and "email" unless a cached
// sign-in can answer (request false and a token with a user id): then OnLogined is raised at once
// from the token and the profile fields remembered under the preference keys "facebook_name",
// "facebook_email" and "facebook_picture", with no service call. After a log-in the profile comes
// from the service's current profile or, failing that, from the query "/me?fields=name,email,picture",
// whose fields are stored (an absent one stores empty). A failed profile query with a valid token
// still reports Result true with the stored fields and the error in Log.
//
// The log lines never carry the access token: the service's raw answer is logged with the token
// replaced by "<redacted>" (the log is what the user log upload sends).
//
// Created on first access. Requests on the main thread; OnLogined is raised on the service's
// thread (or at once, on the caller's, for a cached sign-in).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/services/social_login.h"
#include "sdk/event_args.h"
#include "util/singleton.h"

namespace Vantio {

class FacebookManager : public Singleton<FacebookManager> {
public:
    static constexpr const char* NAME_KEY = "facebook_name";
    static constexpr const char* EMAIL_KEY = "facebook_email";
    static constexpr const char* PICTURE_KEY = "facebook_picture";
    static constexpr const char* PROFILE_PATH = "/me?fields=name,email,picture";

    ServiceEvent<LoginEventArgs> OnLogined;

    void Init();
    void Login(bool request);
    bool isLogined();
    void Logout();

    // `text` with every occurrence of `token` replaced by "<redacted>" (nothing for an empty token).
    static std::string Redact(std::string text, const std::string& token);

protected:
    friend class Singleton<FacebookManager>;
    FacebookManager() = default;

private:
    void OnLoginResult(const std::optional<services::LoginResult>& result);
    void OnProfileResult(const std::optional<services::GraphResult>& result);
    void CallbackWithErrorLog(const std::string& text);
    // A record with Result true and the current token, the stored profile fields when `stored`.
    std::shared_ptr<LoginEventArgs> FromToken(bool stored);
    void Raise(std::shared_ptr<LoginEventArgs> e) { OnLogined(this, e); }
    static void Save(const char* key, const char* what, const std::string& value);
};

}  // namespace Vantio
