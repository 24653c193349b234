#include "sdk/managers/login_client.h"

#include "sdk/client_bridges.h"

namespace Vantio {

LoginClient::LoginClient() : m_bridge(CreateLoginClientBridge()) {
    m_bridge->OnLogin += [this](const void* sender, const std::shared_ptr<LoginEventArgs>& e) { OnLogin(sender, e); };
}

void LoginClient::Login(const std::string& param) { m_bridge->Login(param); }
void LoginClient::Logout() { m_bridge->Logout(); }

}  // namespace Vantio
