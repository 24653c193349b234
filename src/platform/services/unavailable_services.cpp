// What the help desk, attribution and notification services answer while no implementation is
// installed: nothing happens, nothing arrives, and every question gets its "no" answer.
#include "platform/services/attribution.h"
#include "platform/services/help_desk.h"
#include "platform/services/local_notifications.h"
#include "platform/services/service_slot.h"

namespace services {
namespace {

// The help desk used while none is installed. Only Init answers its caller, at once and on the
// caller's thread; the other calls return without effect.
class UnavailableHelpDesk : public IHelpDesk {
public:
    void Init(const HelpDeskConfig&, InitCallback done) override {
        if (done) done(false, "the help desk is not available in this build");
    }
    void UpdateLanguage(const std::string&) override {}
    void UpdateUserInfo(const HelpDeskUser&) override {}
    // The callback is dropped, so the caller gets no count at all, not even a zero.
    void StartUnreadMessageCountPolling(CountCallback) override {}
    bool ShowHelpCenter(const std::string&) override { return false; }
};

// Attribution that records nothing. The conversion and deep link listeners are dropped uncalled,
// so code must not wait for either of them, and the device id is an empty string.
class UnavailableAttribution : public IAttribution {
public:
    void SetDebug(bool) override {}
    void Init(const std::string&, const std::string&, ConversionListener) override {}
    void Start() override {}
    void OnDeepLink(DeepLinkCallback) override {}
    void SetCustomerUserId(const std::string&) override {}
    std::string GetDeviceId() override { return {}; }
    void SendEvent(const std::string&, const EventValues&) override {}
};

// Notifications that are refused: Schedule returns false, and there is nothing to cancel or clear.
class UnavailableNotifications : public ILocalNotifications {
public:
    void Initialize(int, const NotificationChannel&) override {}
    bool Schedule(const std::string&, const std::string&, int) override { return false; }
    void ClearBadge() override {}
    void CancelAllDelivered() override {}
    void CancelAllScheduled() override {}
    // The request is already decided when it is returned. A caller that polls its status sees
    // Denied on the first look and does not wait on RequestPending.
    std::shared_ptr<AuthorizationRequest> RequestAuthorization() override {
        auto request = std::make_shared<AuthorizationRequest>();
        request->status = AuthorizationStatus::Denied;
        return request;
    }
    bool IsPermissionGranted() override { return false; }
};

}  // namespace

const char* ToString(AuthorizationStatus status) {
    switch (status) {
    case AuthorizationStatus::RequestPending: return "RequestPending";
    case AuthorizationStatus::Granted: return "Granted";
    case AuthorizationStatus::Denied: return "Denied";
    }
    // Reached only by a value that matches none of the cases above.
    return "RequestPending";
}

// Get and Install must name the same pair of types: each pair makes its own ServiceSlot with its
// own mutex and value, so a mismatch would install into a slot nobody reads.
std::shared_ptr<IHelpDesk> HelpDesk() { return ServiceSlot<IHelpDesk, UnavailableHelpDesk>::Get(); }
void InstallHelpDesk(std::shared_ptr<IHelpDesk> h) { ServiceSlot<IHelpDesk, UnavailableHelpDesk>::Install(std::move(h)); }
std::shared_ptr<IAttribution> Attribution() { return ServiceSlot<IAttribution, UnavailableAttribution>::Get(); }
void InstallAttribution(std::shared_ptr<IAttribution> a) {
    ServiceSlot<IAttribution, UnavailableAttribution>::Install(std::move(a));
}
std::shared_ptr<ILocalNotifications> LocalNotifications() {
    return ServiceSlot<ILocalNotifications, UnavailableNotifications>::Get();
}
void InstallLocalNotifications(std::shared_ptr<ILocalNotifications> n) {
    ServiceSlot<ILocalNotifications, UnavailableNotifications>::Install(std::move(n));
}

}  // namespace services
