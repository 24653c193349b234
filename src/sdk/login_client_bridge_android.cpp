#include "sdk/login_client_bridge_android.h"

#include <string>

#include "platform/engine/log.h"
#include "sdk/android_activity.h"

namespace Vantio {

LoginClientBridgeAndroid::LoginClientBridgeAndroid(std::shared_ptr<java::Bridge> bridge)
    : bridge_(std::move(bridge)), target_(std::make_shared<CallbackTarget<LoginClientBridgeAndroid>>(this)) {
    if (!bridge_) {
        engine::Log::Error("[LoginClientBridgeAndroid] no Java bridge: sign-in requests do nothing");
        return;
    }
    const java::Object callback = NewBridgeCallback(
        *bridge_, CALLBACK_INTERFACE, target_,
        [](LoginClientBridgeAndroid& b, std::string_view method, std::span<const java::Value> args) {
            if (method == "OnSignInCallback")
                b.OnSignInCallback(CallbackBool(args, 0), CallbackString(args, 1), CallbackString(args, 2),
                                   CallbackString(args, 3), CallbackString(args, 4));
        });
    auto cls = bridge_->FindClass(LOGIN_CLASS);
    if (!callback || !cls) return;
    auto client = java::New(*bridge_, cls.value(), "(Landroid/app/Activity;Lcom/harbel/vantio/IOrvoGoogleSignIn;)V",
                            CurrentActivity(*bridge_), callback);
    if (client) googleLoginClient_ = client.value();
}

LoginClientBridgeAndroid::~LoginClientBridgeAndroid() { target_->Detach(); }

void LoginClientBridgeAndroid::Login(const std::string&) {
    // A sign-in that cannot be started still gets its answer, so the scripts never wait for ever.
    std::string failure = "GoogleLoginClient is not available";
    if (bridge_ && googleLoginClient_) {
        const auto started = java::Call(*bridge_, googleLoginClient_, "login", "()V");
        if (started) return;
        failure = started.error().Summary();
    }
    OnSignInCallback(false, "", "", "", failure);
}

void LoginClientBridgeAndroid::Logout() {
    if (bridge_ && googleLoginClient_) java::Call(*bridge_, googleLoginClient_, "logout", "()V");
}

void LoginClientBridgeAndroid::OnSignInCallback(bool ret, const std::string& uniqueId, const std::string& fullName,
                                                const std::string& email, const std::string& message) {
    auto e = std::make_shared<LoginEventArgs>();
    e->Result = ret;
    e->UserId = uniqueId;
    e->Name = fullName;
    e->Email = email;
    e->Log = message;
    OnLogin(this, e);
}

}  // namespace Vantio
