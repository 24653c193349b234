// The desktop attribution service: the service's stand-in over HTTP (harbel-devserver's
// attribution routes).
//
//   POST <base>/attribution/start  {"devKey","appId","deviceId","customerUserId"}
//        -> {"conversion":TEXT[,"attribution":TEXT][,"deepLink":{...}]}, each delivered to the
//           listener (a failed start reaches onConversionDataFail)
//   POST <base>/attribution/event  {"event":NAME,"values":{...}} (the values in the order given)
//
// The device id is made once per object. Answers come on this object's own thread.
#pragma once

#include <mutex>
#include <string>

#include "platform/services/attribution.h"
#include "platform/services/service_thread.h"

namespace services {

class HttpAttribution : public IAttribution {
public:
    explicit HttpAttribution(std::string baseUrl);

    void SetDebug(bool debug) override;
    void Init(const std::string& devKey, const std::string& appId, ConversionListener listener) override;
    void Start() override;
    void OnDeepLink(DeepLinkCallback callback) override;
    void SetCustomerUserId(const std::string& uid) override;
    std::string GetDeviceId() override;
    void SendEvent(const std::string& name, const EventValues& values) override;
    void WaitIdle() { m_thread.WaitIdle(); }

private:
    void HandleStartAnswer(const std::string& body);

    const std::string m_baseUrl;
    std::mutex m_mutex;
    bool m_debug = false;
    bool m_started = false;
    std::string m_devKey, m_appId, m_customerUserId;
    const std::string m_deviceId;
    ConversionListener m_listener;
    DeepLinkCallback m_deepLink;
    ServiceThread m_thread;
};

}  // namespace services
