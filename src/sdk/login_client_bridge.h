// The Google sign-in bridge: the interface LoginClient talks to, and the bridge of a build without
// sign-in. The Android bridge is LoginClientBridgeAndroid (login_client_bridge_android.h).
//
// OnLogin is raised on whatever thread the platform answers on; listeners must be thread-safe
// (the SDK manager only enqueues). Requests come from the main thread.
#pragma once

#include <string>

#include "sdk/event_args.h"

namespace Vantio {

class ILoginClientBridge {
public:
    virtual ~ILoginClientBridge() = default;
    ServiceEvent<LoginEventArgs> OnLogin;
    virtual void Login(const std::string& param) = 0;
    virtual void Logout() = 0;
};

// No sign-in available: Login answers at once, on the caller's thread, with Result false,
// an empty UserId and Log "Not Support."; Logout does nothing.
class LoginClientBridge : public ILoginClientBridge {
public:
    static constexpr const char* NOT_SUPPORTED = "Not Support.";
    void Login(const std::string& param) override;
    void Logout() override {}
};

}  // namespace Vantio
