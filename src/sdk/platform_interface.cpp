/*
 * Creates and holds the process-wide platform object and gives the base answers: fixed defaults,
 * or values read from engine::Device. The instance, its factory and the notification query sit in
 * one shared state, which the static setters fill and Instance reads. A factory has to be set
 * before the instance is created to take part in that creation, while the notification query can
 * be installed at any time.
 */
#include "sdk/platform_interface.h"

#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "platform/engine/device.h"
#include "sdk/channels.h"
#include "util/singleton_registry.h"

namespace Vantio {
namespace {

// What outlives a single instance: the factory, the query and the registration flag stay in place
// when the instance is reset or replaced.
struct InstanceState {
    std::unique_ptr<PlatformInterface> instance;
    PlatformInterface::Factory factory;
    std::function<bool()> notificationsQuery;
    bool registered = false;
};

InstanceState& State() {
    // Built on first use, so a setter called during another file's static initialisation already
    // finds it constructed.
    static InstanceState state;
    return state;
}

// Drops the instance alone, so the next Instance() builds a new one with the same factory.
void ResetInstance() { State().instance.reset(); }

}  // namespace

// The returned reference is valid until the instance is reset or replaced, so callers should ask
// again and not keep it.
PlatformInterface& PlatformInterface::Instance() {
    InstanceState& s = State();
    if (!s.instance) {
        // Creation can happen more than once, after a reset or a null test instance; the flag
        // keeps the reset function from being registered again each time.
        if (!s.registered) {
            SingletonRegistry::Register(&ResetInstance);
            s.registered = true;
        }
        if (s.factory) s.instance = s.factory();
        // Covers both no factory and a factory that returned null, so the dereference below has an
        // object in either case.
        if (!s.instance) s.instance = std::make_unique<PlatformInterface>();
    }
    return *s.instance;
}

// Leaves an existing instance alone; the new factory is used the next time one has to be created.
void PlatformInterface::SetFactory(Factory factory) { State().factory = std::move(factory); }

void PlatformInterface::SetInstanceForTests(std::unique_ptr<PlatformInterface> instance) {
    // Destroys the previous instance, if there was one, so references taken from Instance()
    // earlier must no longer be used.
    State().instance = std::move(instance);
}

void PlatformInterface::SetNotificationsEnabledQuery(std::function<bool()> query) {
    State().notificationsQuery = std::move(query);
}

bool PlatformInterface::IsSystemIOS() { return false; }
bool PlatformInterface::IsSystemAndroid() { return false; }
int PlatformInterface::GetChannel() { return static_cast<int>(Harbel::Channels::GOOGLEPLAY); }
std::string PlatformInterface::GetLocale() { return "zh_CN"; }
std::string PlatformInterface::GetCountry() { return "CN"; }

std::string PlatformInterface::GenerateUUID() {
    unsigned char b[16];
    // RAND_bytes reports success only with 1. On any other result the buffer can't be relied on,
    // so all 16 bytes are drawn again.
    if (RAND_bytes(b, sizeof b) != 1) {
        // The system's entropy source is a cryptographic one too; used only if OpenSSL's fails.
        std::random_device rd;
        // Each draw is wider than a byte; the cast keeps its low eight bits.
        for (unsigned char& x : b) x = static_cast<unsigned char>(rd());
    }
    // The upper four bits become 4 and the lower four stay random: 0xAB becomes 0x4B. The third
    // group of the text therefore starts with 4.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4: random
    // The top two bits become 10 and six stay random: 0xFF becomes 0xBF. The fourth group
    // therefore starts with 8, 9, a or b.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // 32 hex digits, 4 hyphens and the terminating null.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string PlatformInterface::GetMCC() { return {}; }
std::string PlatformInterface::GetMNC() { return {}; }
std::string PlatformInterface::GetVendorID() { return engine::Device::deviceUniqueIdentifier(); }
std::string PlatformInterface::GetVendorIDFromKeychain() { return {}; }
std::string PlatformInterface::GetDeviceModel() { return engine::Device::deviceModel(); }
std::string PlatformInterface::GetOSName() { return engine::Device::operatingSystem(); }
std::string PlatformInterface::GetOSVersion() { return engine::Device::operatingSystem(); }
std::string PlatformInterface::GetPackageName() { return engine::Device::applicationIdentifier(); }
std::string PlatformInterface::GetAdvertisingIdentifier() { return {}; }
std::string PlatformInterface::GetIMEI() { return {}; }
// The same source as GetVendorID(), so in the base class the two identifiers are equal.
std::string PlatformInterface::GetAndroidDeviceID() { return engine::Device::deviceUniqueIdentifier(); }
std::string PlatformInterface::GetMacAddress() { return {}; }
bool PlatformInterface::HasNotch() { return false; }
std::string PlatformInterface::GetCurrentLanguage() { return "zh_CN"; }
std::string PlatformInterface::GetStringFromClipboard() { return engine::Device::clipboardText(); }
void PlatformInterface::SetString2Clipboard(const std::string& text) { engine::Device::SetClipboardText(text); }
std::string PlatformInterface::GetFcmToken() { return {}; }
std::string PlatformInterface::GetDeeplinkUri() { return {}; }
void PlatformInterface::OpenAppSettings() {}
bool PlatformInterface::IsAppInstalled(const std::string&) { return false; }
std::int64_t PlatformInterface::GetMemoryUsed() { return 0; }
std::int64_t PlatformInterface::GetRemainingDiskSpaceInBytes() { return 0; }
std::int64_t PlatformInterface::GetTotalDiskSpaceInBytes() { return 0; }
std::int64_t PlatformInterface::GetAppDataSize() { return 0; }
void PlatformInterface::LaunchReviewFLow() {}
bool PlatformInterface::GetLogFlag() { return true; }

void PlatformInterface::RequestATTPermission(OnAttCallback callback) {
    // Calling an empty std::function throws, so a caller may pass none. The callback runs inside
    // this call, so the caller's state must be ready for it beforehand.
    if (callback) callback(1);
}

bool PlatformInterface::IsNotificationsEnabled() {
    const auto& query = State().notificationsQuery;
    // Asked afresh on each call with nothing cached, so a change in the permission shows at the
    // next call.
    return query ? query() : false;
}

bool PlatformInterface::CanVibrate() { return false; }
void PlatformInterface::Vibrate(int) { engine::Device::Vibrate(); }
void PlatformInterface::PopupAppUpdate(const std::string&, const std::string&) {}
void PlatformInterface::OpenURL(const std::string& url) { engine::Device::OpenURL(url); }

// Reads the wall clock, not processor time. Setting the system clock moves the result forward or
// back, so it does not suit measuring durations; fractions of a second are dropped.
std::int64_t PlatformInterface::GetCpuTime() {
    // system_clock counts UTC seconds since 1970 regardless of the local time zone.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace Vantio
