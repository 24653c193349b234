// DebugInfo: the small line of the loading screen that shows the client version, the player's
// short id and an error code: "v" + code version [+ " " + short id], then, when an error code is
// set, a line break and the code. The scripts call SetInfo, SetErrorCode and UpdateInfo too.
//
// The short id is the stored user id (ProjectConfig::UserIdKey) in the network layer's Base32
// form; that encoder lives above this library, so the boot installs it (SetUserIdEncoder) before
// the loading screen is built. Without an encoder the id is left out.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "boot/loading_text.h"
#include "platform/engine/component.h"

class DebugInfo : public engine::Behaviour {
public:
    LoadingText infoText;  // what UpdateInfo writes to

    void SetInfo(std::string infoStr);
    void SetErrorCode(std::string code);
    void UpdateInfo();

    const std::string& info() const { return m_info; }
    const std::string& error() const { return m_error; }

    using UserIdEncoder = std::function<std::string(int userId)>;
    static void SetUserIdEncoder(UserIdEncoder encoder);

protected:
    void Awake() override;

private:
    std::string m_info;
    std::string m_error;
};
