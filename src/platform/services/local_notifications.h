// The local-notification package: set-up of the presentation options and the Android channel,
// scheduling, cancelling, and the permission to post.
//
// RequestAuthorization hands back a request whose status the caller polls frame by frame (it
// leaves RequestPending once the answer came, on the service's thread). Process-wide: the host
// installs the implementation (InstallLocalNotifications); without one, scheduling does nothing
// and the permission is denied.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace services {

enum PresentationOption : int { PRESENT_ALERT = 1, PRESENT_BADGE = 2, PRESENT_SOUND = 4 };

struct NotificationChannel {
    std::string id, name, description;
};

enum class AuthorizationStatus { RequestPending, Granted, Denied };
const char* ToString(AuthorizationStatus status);

struct AuthorizationRequest {
    std::atomic<AuthorizationStatus> status{AuthorizationStatus::RequestPending};
};

class ILocalNotifications {
public:
    virtual ~ILocalNotifications() = default;
    virtual void Initialize(int presentationOptions, const NotificationChannel& channel) = 0;
    // False when it could not be scheduled.
    virtual bool Schedule(const std::string& title, const std::string& text, int fireAfterSeconds) = 0;
    virtual void ClearBadge() = 0;
    virtual void CancelAllDelivered() = 0;
    virtual void CancelAllScheduled() = 0;
    virtual std::shared_ptr<AuthorizationRequest> RequestAuthorization() = 0;
    virtual bool IsPermissionGranted() = 0;
};

std::shared_ptr<ILocalNotifications> LocalNotifications();
void InstallLocalNotifications(std::shared_ptr<ILocalNotifications> notifications);

}  // namespace services
