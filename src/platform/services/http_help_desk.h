// The desktop help desk: the service's stand-in over HTTP (harbel-devserver's help-desk routes).
//
//   POST <base>/helpdesk/init      {"appKey","domain","appId","language"} -> {"ok":bool,"message":M}
//   POST <base>/helpdesk/language  {"language"}
//   POST <base>/helpdesk/user      {"userId","userName","userTags","customData"}
//   POST <base>/helpdesk/unread    {"userId"} -> {"count":N}
//   POST <base>/helpdesk/show      {"entranceId"} -> 200 when shown
//
// Answers come on this object's own thread; the poll repeats every `pollInterval` until the object
// goes. ShowHelpCenter asks on the calling thread (a loopback round trip).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/services/help_desk.h"
#include "platform/services/service_thread.h"

namespace services {

class HttpHelpDesk : public IHelpDesk {
public:
    explicit HttpHelpDesk(std::string baseUrl, std::chrono::milliseconds pollInterval = std::chrono::seconds(60));
    ~HttpHelpDesk() override;

    void Init(const HelpDeskConfig& config, InitCallback done) override;
    void UpdateLanguage(const std::string& language) override;
    void UpdateUserInfo(const HelpDeskUser& user) override;
    void StartUnreadMessageCountPolling(CountCallback onCount) override;
    bool ShowHelpCenter(const std::string& entranceId) override;
    void WaitIdle() { m_thread.WaitIdle(); }

private:
    void Poll();
    void Send(std::string path, std::string body);

    const std::string m_baseUrl;
    const std::chrono::milliseconds m_pollInterval;
    std::mutex m_mutex;
    std::condition_variable m_stopWake;
    bool m_stop = false;
    std::string m_userId;
    CountCallback m_onCount;
    std::thread m_poller;
    ServiceThread m_thread;
};

}  // namespace services
