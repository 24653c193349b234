#include "sdk/managers/facebook_manager.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/engine/json_parse.h"
#include "platform/engine/log.h"
#include "platform/engine/preference_store.h"

namespace Vantio {
namespace {

std::string Stored(const char* key) { return engine::PreferenceStore::Shared().GetString(key); }

std::string BoolText(bool b) { return b ? "True" : "False"; }

// A member as plain text ("" when missing, empty or not a string).
std::string TextMember(const rapidjson::Value& object, const char* name) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

// A member written back as compact JSON ("" when missing or null).
std::string JsonMember(const rapidjson::Value& object, const char* name) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || it->value.IsNull()) return {};
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    it->value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::string FacebookManager::Redact(std::string text, const std::string& token) {
    if (token.empty()) return text;
    static const std::string mark = "<redacted>";
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + mark.size()))
        text.replace(at, token.size(), mark);
    return text;
}

void FacebookManager::Save(const char* key, const char* what, const std::string& value) {
    engine::Log::Info(std::string("facebook save ") + what + " " + value);
    engine::PreferenceStore::Shared().SetString(key, value);
}

void FacebookManager::Init() {
    services::SocialLogin()->Init(
        [](bool isLoggedIn, bool isInitialized) {
            engine::Log::Info("OnInitCompleteCalled IsLoggedIn='" + BoolText(isLoggedIn) + "' IsInitialized='" +
                              BoolText(isInitialized) + "'");
        },
        [](bool isShown) { engine::Log::Info("Success Response: OnHideOrvo Called " + BoolText(isShown) + "\n"); });
}

bool FacebookManager::isLogined() {
    const auto token = services::SocialLogin()->CurrentAccessToken();
    return token && !token->userId.empty();
}

std::shared_ptr<LoginEventArgs> FacebookManager::FromToken(bool stored) {
    auto e = std::make_shared<LoginEventArgs>();
    e->Result = true;
    if (const auto token = services::SocialLogin()->CurrentAccessToken()) {
        e->UserId = token->userId;
        e->AccessToken = token->tokenString;
    }
    if (stored) {
        e->Name = Stored(NAME_KEY);
        e->Email = Stored(EMAIL_KEY);
        e->Picture = Stored(PICTURE_KEY);
    }
    return e;
}

void FacebookManager::Login(bool request) {
    if (request || !isLogined()) {
        services::SocialLogin()->LogInWithReadPermissions(
            {"public_profile", "email"}, [this](std::optional<services::LoginResult> r) { OnLoginResult(r); });
        return;
    }
    engine::Log::Info("Login cached status");
    auto e = FromToken(true);
    e->Log = "Login cached status";
    Raise(e);
}

void FacebookManager::OnLoginResult(const std::optional<services::LoginResult>& result) {
    if (!result) {
        engine::Log::Info("Login Null Response");
        auto e = std::make_shared<LoginEventArgs>();
        e->Log = "Login Null Response";
        Raise(e);
        return;
    }
    const std::string token = result->accessToken ? result->accessToken->tokenString : std::string();
    std::string message;
    if (!result->error.empty())
        message = "Login Error - Check log for details\nError Response:\n" + result->error;
    else if (result->cancelled)
        message = "Login Cancelled - Check log for details";
    else if (result->rawResult.empty())
        message = "Login Empty Response";
    else
        message = "Login Success Response='" + result->rawResult + "' UserId='" +
                  (result->accessToken ? result->accessToken->userId : std::string()) + "'";
    engine::Log::Info(Redact(message, token));

    auto social = services::SocialLogin();
    if (social->IsLoggedIn() && result->accessToken) {
        const auto profile = social->CurrentProfile();
        if (profile && !profile->userId.empty()) {
            engine::Log::Info("FB Login get profile: " + profile->ToString());
            auto e = FromToken(false);
            if (!profile->email.empty()) Save(EMAIL_KEY, "email", e->Email = profile->email);
            if (!profile->name.empty()) Save(NAME_KEY, "name", e->Name = profile->name);
            if (!profile->imageUrl.empty()) Save(PICTURE_KEY, "picture", e->Picture = profile->imageUrl);
            Raise(e);
            return;
        }
        social->GraphRequest(PROFILE_PATH, "GET", [this](std::optional<services::GraphResult> r) { OnProfileResult(r); });
        return;
    }
    auto e = std::make_shared<LoginEventArgs>();
    e->Log = message;  // the scripts get the service's answer as it came
    e->Result = result->accessToken.has_value();
    e->RawResult = result->rawResult;
    Raise(e);
}

void FacebookManager::OnProfileResult(const std::optional<services::GraphResult>& result) {
    engine::Log::Info("Request profile result");
    if (!result) return CallbackWithErrorLog("Profile Null Response");
    if (!result->error.empty())
        return CallbackWithErrorLog("Profile Error - Check log for details\nError Response:\n" + result->error);
    if (result->cancelled) return CallbackWithErrorLog("Profile Cancelled - Check log for details");

    const std::string json = result->rawResult.empty() ? "{}" : result->rawResult;
    const std::string message =
        result->rawResult.empty() ? "Profile Empty Response" : "Profile Success Response='" + result->rawResult + "'";
    engine::Log::Info(message);
    auto e = FromToken(false);
    e->RawResult = json;
    e->Log = message;
    rapidjson::Document doc;
    if (engine::ParseJson(doc, json) && doc.IsObject()) {
        e->Name = TextMember(doc, "name");
        e->Email = TextMember(doc, "email");
        e->Picture = JsonMember(doc, "picture");
    } else {
        engine::Log::Warning("Profile answer is not a JSON object; the stored profile fields are cleared");
    }
    Save(NAME_KEY, "name", e->Name);
    Save(EMAIL_KEY, "email", e->Email);
    Save(PICTURE_KEY, "picture", e->Picture);
    Raise(e);
}

void FacebookManager::CallbackWithErrorLog(const std::string& text) {
    engine::Log::Info(text);
    std::shared_ptr<LoginEventArgs> e;
    if (isLogined()) {
        e = FromToken(true);
    } else {
        e = std::make_shared<LoginEventArgs>();
        e->Result = false;
    }
    e->Log = text;
    Raise(e);
}

void FacebookManager::Logout() {
    services::SocialLogin()->LogOut();
    Save(NAME_KEY, "name", "");
    Save(EMAIL_KEY, "email", "");
    Save(PICTURE_KEY, "picture", "");
}

}  // namespace Vantio
