// The desktop local notifications: the package's stand-in over HTTP (harbel-devserver's
// notification routes), which keeps what is scheduled so a test or a person can look at it.
//
//   POST <base>/notifications/init       {"channelId","channelName","description","options"}
//   POST <base>/notifications/schedule   {"title","text","seconds"}
//   POST <base>/notifications/cancel     {"what":"badge"|"delivered"|"scheduled"}
//   POST <base>/notifications/authorize  -> {"granted":bool}
//
// Schedule asks on the calling thread (a loopback round trip); the permission's answer comes on
// this object's own thread.
#pragma once

#include <atomic>
#include <string>

#include "platform/services/local_notifications.h"
#include "platform/services/service_thread.h"

namespace services {

class HttpLocalNotifications : public ILocalNotifications {
public:
    explicit HttpLocalNotifications(std::string baseUrl);

    void Initialize(int presentationOptions, const NotificationChannel& channel) override;
    bool Schedule(const std::string& title, const std::string& text, int fireAfterSeconds) override;
    void ClearBadge() override;
    void CancelAllDelivered() override;
    void CancelAllScheduled() override;
    std::shared_ptr<AuthorizationRequest> RequestAuthorization() override;
    bool IsPermissionGranted() override;
    void WaitIdle() { m_thread.WaitIdle(); }

private:
    bool Post(const std::string& path, const std::string& body);

    const std::string m_baseUrl;
    std::atomic<bool> m_granted{false};
    ServiceThread m_thread;
};

}  // namespace services
