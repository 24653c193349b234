// The customer-support service's client library: start-up in a language, the player's identity,
// polling of the unread message count, and the help centre.
//
// Init's answer and the counts arrive on the service's own thread; ShowHelpCenter answers at once
// whether the help centre could be shown. Process-wide: the host installs the implementation
// (InstallHelpDesk); without one, Init reports failure, no count ever arrives and the help centre
// cannot be shown.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace services {

struct HelpDeskConfig {
    std::string appKey, domain, appId;
    std::string language;  // the service's language code ("en", "zh_TW", ...)
};

struct HelpDeskUser {
    std::string userId, userName, userTags, customData;
};

class IHelpDesk {
public:
    using InitCallback = std::function<void(bool ok, const std::string& message)>;
    using CountCallback = std::function<void(int unread)>;

    virtual ~IHelpDesk() = default;
    virtual void Init(const HelpDeskConfig& config, InitCallback done) = 0;
    virtual void UpdateLanguage(const std::string& language) = 0;
    virtual void UpdateUserInfo(const HelpDeskUser& user) = 0;
    // Polls now and then every interval until the object goes; each answer reaches onCount.
    virtual void StartUnreadMessageCountPolling(CountCallback onCount) = 0;
    virtual bool ShowHelpCenter(const std::string& entranceId) = 0;
};

std::shared_ptr<IHelpDesk> HelpDesk();
void InstallHelpDesk(std::shared_ptr<IHelpDesk> helpDesk);

}  // namespace services
