// Google sign-in on Android: the Android object com.harbel.vantio.GoogleLoginClient, made with the
// current activity and this bridge's callback object (implementing IOrvoGoogleSignIn).
//
// Login(param) calls login() (param is not passed on), Logout() calls logout(). The Android side
// answers with OnSignInCallback(ret, uniqueId, fullName, email, message) on its own thread, which
// raises OnLogin there with Result, UserId, Name, Email and Log filled from it.
//
// A login() that cannot be made (no Android object, or the call failed: logged by the Java bridge)
// is answered at once with Result false and the failure in Log, so the scripts are never left
// waiting. Requests on the main thread; the callback on any thread.
#pragma once

#include <memory>

#include "platform/java/bridge.h"
#include "sdk/android_callback_target.h"
#include "sdk/login_client_bridge.h"

namespace Vantio {

class LoginClientBridgeAndroid : public ILoginClientBridge {
public:
    static constexpr const char* LOGIN_CLASS = "com/harbel/vantio/GoogleLoginClient";
    static constexpr const char* CALLBACK_INTERFACE = "com/harbel/vantio/IOrvoGoogleSignIn";

    explicit LoginClientBridgeAndroid(std::shared_ptr<java::Bridge> bridge);
    ~LoginClientBridgeAndroid() override;

    void Login(const std::string& param) override;
    void Logout() override;

    // The Android callback (public for the callback object and tests).
    void OnSignInCallback(bool ret, const std::string& uniqueId, const std::string& fullName, const std::string& email,
                          const std::string& message);

private:
    std::shared_ptr<java::Bridge> bridge_;
    std::shared_ptr<CallbackTarget<LoginClientBridgeAndroid>> target_;
    java::Object googleLoginClient_;
};

}  // namespace Vantio
