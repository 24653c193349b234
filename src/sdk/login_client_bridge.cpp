#include "sdk/login_client_bridge.h"

#include <memory>

namespace Vantio {

void LoginClientBridge::Login(const std::string&) {
    auto e = std::make_shared<LoginEventArgs>();
    e->Result = false;
    e->Log = NOT_SUPPORTED;
    OnLogin(this, e);
}

}  // namespace Vantio
