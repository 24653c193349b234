// The attribution service's client library: start-up with the developer key and the store id,
// conversion and attribution data, deep links, the customer user id and in-app events.
//
// Conversion data and deep links arrive on the service's own thread. A deep link's members come
// as one compact JSON object text. Process-wide: the host installs the implementation
// (InstallAttribution); without one nothing is sent and nothing ever arrives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace services {

struct ConversionListener {
    std::function<void(const std::string&)> onConversionDataSuccess;
    std::function<void(const std::string&)> onConversionDataFail;
    std::function<void(const std::string&)> onAppOpenAttribution;
    std::function<void(const std::string&)> onAppOpenAttributionFailure;
};

using EventValues = std::vector<std::pair<std::string, std::string>>;  // in the order given

class IAttribution {
public:
    using DeepLinkCallback = std::function<void(const std::string& deepLinkJson)>;

    virtual ~IAttribution() = default;
    virtual void SetDebug(bool debug) = 0;
    virtual void Init(const std::string& devKey, const std::string& appId, ConversionListener listener) = 0;
    virtual void Start() = 0;
    virtual void OnDeepLink(DeepLinkCallback callback) = 0;
    virtual void SetCustomerUserId(const std::string& uid) = 0;
    // The service's id of this device; empty before Start or without a service.
    virtual std::string GetDeviceId() = 0;
    virtual void SendEvent(const std::string& name, const EventValues& values) = 0;
};

std::shared_ptr<IAttribution> Attribution();
void InstallAttribution(std::shared_ptr<IAttribution> attribution);

}  // namespace services
