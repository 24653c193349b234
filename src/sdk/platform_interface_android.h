// The platform interface on Android: device facts from the static methods of
// com.harbel.vantio.Platform through the Java bridge, the channel and log-flag rules that read the
// application's meta-data ("tolvy.channel", "tolvy.log.enable"), and vibration lengths.
//
// A failed Java call never leaves an operation: the bridge has cleared and logged it, and the
// operation answers what the base class answers (GetChannel answers 60, GetLogFlag false). The
// activity and the class handle are obtained once, at construction; when either is missing,
// every call that needs it fails that way.
//
// Main thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/java/bridge.h"
#include "sdk/platform_interface.h"

namespace Vantio {

class PlatformInterfaceAndroid : public PlatformInterface {
public:
    // The engine's Android player class, whose static field `currentActivity` is the activity.
    static constexpr const char* PLAYER_CLASS = "com/harbel/engine/Player";  // see CurrentActivity
    static constexpr const char* PLATFORM_CLASS = "com/harbel/vantio/Platform";
    static constexpr const char* CHANNEL_KEY = "tolvy.channel";
    static constexpr const char* LOG_ENABLE_KEY = "tolvy.log.enable";

    explicit PlatformInterfaceAndroid(std::shared_ptr<java::Bridge> bridge);

    bool IsSystemIOS() override;
    bool IsSystemAndroid() override;
    int GetChannel() override;
    std::string GetLocale() override;
    std::string GetCountry() override;
    std::string GetMCC() override;
    std::string GetMNC() override;
    std::string GetOSName() override;
    std::string GetOSVersion() override;
    std::string GetAdvertisingIdentifier() override;
    std::string GetMacAddress() override;
    bool HasNotch() override;
    std::string GetCurrentLanguage() override;
    std::string GetFcmToken() override;
    // The data string of the intent that launched the activity; empty when it carries none.
    std::string GetDeeplinkUri() override;
    void OpenAppSettings() override;
    bool IsAppInstalled(const std::string& target) override;
    std::int64_t GetMemoryUsed() override;
    std::int64_t GetRemainingDiskSpaceInBytes() override;
    std::int64_t GetTotalDiskSpaceInBytes() override;
    std::int64_t GetAppDataSize() override;
    void LaunchReviewFLow() override;
    bool GetLogFlag() override;
    bool IsNotificationsEnabled() override;
    bool CanVibrate() override;
    void Vibrate(int eVibrationType) override;
    std::int64_t GetCpuTime() override;

    // The length passed to Platform.vibrate for a vibration type: 25 for 2, 35 for 3, else 15.
    static int VibrationLength(int eVibrationType);
    // The log flag's reading of a meta-data value: true or false in any letter case, white space
    // around ignored; nullopt for anything else (empty included).
    static std::optional<bool> ParseBoolean(std::string_view text);

private:
    std::string PlatformString(const char* method, std::string fallback);
    bool PlatformBool(const char* method, bool fallback);
    std::int64_t PlatformLong(const char* method, std::int64_t fallback);
    void PlatformVoid(const char* method);
    // Platform.getMetaValue(activity, key): the value, "" for a missing key, nullopt on failure.
    std::optional<std::string> MetaValue(const char* key);

    std::shared_ptr<java::Bridge> bridge_;
    java::Class androidUtilClass;
    java::Object androidActivity;
    std::int32_t flag = 0;  // cached log flag: 0 not read yet, -1 off, 1 on
};

}  // namespace Vantio
