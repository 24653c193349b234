// The one source of device and platform facts: channel, locale, country, network codes, model,
// operating system, identifiers, clipboard, disk and memory figures, notification permission,
// vibration, links and store review.
//
// The base class answers every operation with a fixed default or with what the engine reports
// (engine::Device); this is what desktop builds and tests run, and its answers are part of the
// contract (the client header and BI records carry them). A platform build installs its own
// subclass with SetFactory() before the first Instance() (Android: PlatformInterfaceAndroid).
//
// Main thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Vantio {

class PlatformInterface {
public:
    // A tracking-permission status callback.
    using OnAttCallback = std::function<void(int status)>;

    // The process-wide instance, created on first access (by the installed factory, else the base).
    static PlatformInterface& Instance();
    // Chooses what Instance() creates; only effective before the first access.
    using Factory = std::function<std::unique_ptr<PlatformInterface>()>;
    static void SetFactory(Factory factory);
    // Test-only: replaces the instance (null: the next Instance() creates one again).
    static void SetInstanceForTests(std::unique_ptr<PlatformInterface> instance);

    // Where IsNotificationsEnabled() asks (the notification manager installs itself here); the
    // base answers false until one is installed.
    static void SetNotificationsEnabledQuery(std::function<bool()> query);

    PlatformInterface() = default;
    virtual ~PlatformInterface() = default;
    PlatformInterface(const PlatformInterface&) = delete;
    PlatformInterface& operator=(const PlatformInterface&) = delete;

    // Slots in order; the comment is the base answer.
    virtual bool IsSystemIOS();                      // false
    virtual bool IsSystemAndroid();                  // false
    virtual int GetChannel();                        // 60 (GOOGLEPLAY)
    virtual std::string GetLocale();                 // "zh_CN"
    virtual std::string GetCountry();                // "CN"
    virtual std::string GenerateUUID();              // random version-4 UUID, 36 lower-case characters
    virtual std::string GetMCC();                    // ""
    virtual std::string GetMNC();                    // ""
    virtual std::string GetVendorID();               // the engine's device unique identifier
    virtual std::string GetVendorIDFromKeychain();   // ""
    virtual std::string GetDeviceModel();            // the engine's device model
    virtual std::string GetOSName();                 // the engine's operating-system description
    virtual std::string GetOSVersion();              // the same text as GetOSName()
    virtual std::string GetPackageName();            // the application identifier
    virtual std::string GetAdvertisingIdentifier();  // ""
    virtual std::string GetIMEI();                   // ""
    virtual std::string GetAndroidDeviceID();        // the engine's device unique identifier
    virtual std::string GetMacAddress();             // ""
    virtual bool HasNotch();                         // false
    virtual std::string GetCurrentLanguage();        // "zh_CN"
    virtual std::string GetStringFromClipboard();    // the clipboard, through the engine
    virtual void SetString2Clipboard(const std::string& text);  // through the engine
    virtual std::string GetFcmToken();               // ""
    virtual std::string GetDeeplinkUri();            // ""
    virtual void OpenAppSettings();                  // nothing
    virtual bool IsAppInstalled(const std::string& target);  // false
    virtual std::int64_t GetMemoryUsed();            // 0
    virtual std::int64_t GetRemainingDiskSpaceInBytes();  // 0
    virtual std::int64_t GetTotalDiskSpaceInBytes();      // 0
    virtual std::int64_t GetAppDataSize();           // 0
    virtual void LaunchReviewFLow();                 // nothing
    virtual bool GetLogFlag();                       // true
    // Calls `callback` with 1 before returning.
    virtual void RequestATTPermission(OnAttCallback callback);
    virtual bool IsNotificationsEnabled();           // the notification manager's answer
    virtual bool CanVibrate();                       // false
    virtual void Vibrate(int eVibrationType);        // the engine's default vibration; type ignored
    virtual void PopupAppUpdate(const std::string& appid, const std::string& lrid);  // nothing
    virtual void OpenURL(const std::string& url);    // the engine opens it with the system's handler
    virtual std::int64_t GetCpuTime();               // seconds since 1970-01-01 00:00:00 UTC
};

}  // namespace Vantio
