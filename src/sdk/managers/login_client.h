// Google sign-in for the scripts: LoginClient forwards Login/Logout to its bridge (the Android one
// when InstallAndroidPlatform set it up, else the empty bridge, which answers "Not Support.") and
// re-raises the bridge's OnLogin on its own OnLogin with the bridge's sender and record unchanged.
//
// Created on first access, lives to the end of the process. Requests on the main thread; OnLogin
// is raised on the thread the platform answers on.
#pragma once

#include <memory>
#include <string>

#include "sdk/event_args.h"
#include "sdk/login_client_bridge.h"
#include "util/singleton.h"

namespace Vantio {

class LoginClient : public Singleton<LoginClient> {
public:
    ServiceEvent<LoginEventArgs> OnLogin;

    void Login(const std::string& param);
    void Logout();
    ILoginClientBridge& bridge() { return *m_bridge; }

protected:
    friend class Singleton<LoginClient>;
    LoginClient();

private:
    std::unique_ptr<ILoginClientBridge> m_bridge;
};

}  // namespace Vantio
