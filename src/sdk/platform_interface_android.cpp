#include "sdk/platform_interface_android.h"

#include <optional>
#include <string_view>

#include "platform/engine/log.h"
#include "sdk/android_activity.h"
#include "sdk/channels.h"

namespace Vantio {
namespace {

constexpr const char* TAG = "[PlatformInterfaceAndroid] ";

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

PlatformInterfaceAndroid::PlatformInterfaceAndroid(std::shared_ptr<java::Bridge> bridge) : bridge_(std::move(bridge)) {
    if (!bridge_) {
        engine::Log::Error(std::string(TAG) + "no Java bridge: every Android call answers the base result");
        return;
    }
    androidActivity = CurrentActivity(*bridge_);
    if (auto cls = bridge_->FindClass(PLATFORM_CLASS)) androidUtilClass = cls.value();
}

std::string PlatformInterfaceAndroid::PlatformString(const char* method, std::string fallback) {
    if (!bridge_) return fallback;
    auto r = java::CallStatic<std::string>(*bridge_, androidUtilClass, method, "()Ljava/lang/String;");
    return r ? r.value() : std::move(fallback);
}

bool PlatformInterfaceAndroid::PlatformBool(const char* method, bool fallback) {
    if (!bridge_) return fallback;
    return java::CallStatic<bool>(*bridge_, androidUtilClass, method, "()Z").value_or(fallback);
}

std::int64_t PlatformInterfaceAndroid::PlatformLong(const char* method, std::int64_t fallback) {
    if (!bridge_) return fallback;
    return java::CallStatic<std::int64_t>(*bridge_, androidUtilClass, method, "()J").value_or(fallback);
}

void PlatformInterfaceAndroid::PlatformVoid(const char* method) {
    if (bridge_) java::CallStatic(*bridge_, androidUtilClass, method, "()V");
}

std::optional<std::string> PlatformInterfaceAndroid::MetaValue(const char* key) {
    if (!bridge_) return std::nullopt;
    auto r = java::CallStatic<std::string>(*bridge_, androidUtilClass, "getMetaValue",
                                           "(Landroid/app/Activity;Ljava/lang/String;)Ljava/lang/String;",
                                           androidActivity, key);
    if (!r) return std::nullopt;
    return r.value();
}

bool PlatformInterfaceAndroid::IsSystemIOS() { return false; }
bool PlatformInterfaceAndroid::IsSystemAndroid() { return true; }

int PlatformInterfaceAndroid::GetChannel() {
    constexpr int AMAZON = static_cast<int>(Harbel::Channels::AMAZON);
    constexpr int GOOGLEPLAY = static_cast<int>(Harbel::Channels::GOOGLEPLAY);
    if (EndsWith(GetPackageName(), ".amazon")) return AMAZON;
    const auto value = MetaValue(CHANNEL_KEY);
    if (!value) {
        engine::Log::Error(std::string(TAG) + "reading " + CHANNEL_KEY + " failed; channel 60");
        return GOOGLEPLAY;
    }
    return *value == "amazon" ? AMAZON : GOOGLEPLAY;
}

std::optional<bool> PlatformInterfaceAndroid::ParseBoolean(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = text.find_last_not_of(blanks);
    const std::string_view word = text.substr(first, last - first + 1);
    if (EqualsIgnoringCase(word, "true")) return true;
    if (EqualsIgnoringCase(word, "false")) return false;
    return std::nullopt;
}

bool PlatformInterfaceAndroid::GetLogFlag() {
    if (flag == 0) {
        // Off unless the meta-data says true: a failed or odd reading never switches logging on.
        flag = -1;
        const auto value = MetaValue(LOG_ENABLE_KEY);
        if (!value) {
            engine::Log::Error(std::string(TAG) + "reading " + LOG_ENABLE_KEY + " failed; logging off");
        } else if (!value->empty()) {
            const auto parsed = ParseBoolean(*value);
            if (!parsed)
                engine::Log::Error(std::string(TAG) + LOG_ENABLE_KEY + " is not a boolean: \"" + *value +
                                   "\"; logging off");
            else if (*parsed)
                flag = 1;
        }
    }
    return flag > 0;
}

int PlatformInterfaceAndroid::VibrationLength(int eVibrationType) {
    switch (eVibrationType) {
    case 2: return 25;
    case 3: return 35;
    default: return 15;
    }
}

void PlatformInterfaceAndroid::Vibrate(int eVibrationType) {
    if (bridge_)
        java::CallStatic(*bridge_, androidUtilClass, "vibrate", "(I)V", std::int32_t{VibrationLength(eVibrationType)});
}

std::string PlatformInterfaceAndroid::GetDeeplinkUri() {
    if (!bridge_) return PlatformInterface::GetDeeplinkUri();
    auto intent = java::Call<java::Object>(*bridge_, androidActivity, "getIntent", "()Landroid/content/Intent;");
    if (!intent) return PlatformInterface::GetDeeplinkUri();
    if (intent.value().IsNull()) return {};
    auto data = java::Call<std::string>(*bridge_, intent.value(), "getDataString", "()Ljava/lang/String;");
    return data ? data.value() : PlatformInterface::GetDeeplinkUri();
}

bool PlatformInterfaceAndroid::IsAppInstalled(const std::string& target) {
    if (!bridge_) return PlatformInterface::IsAppInstalled(target);
    return java::CallStatic<bool>(*bridge_, androidUtilClass, "isAppInstalled", "(Ljava/lang/String;)Z", target)
        .value_or(PlatformInterface::IsAppInstalled(target));
}

// The plain forwards; each falls back to the base answer.
std::string PlatformInterfaceAndroid::GetLocale() { return PlatformString("getLocale", PlatformInterface::GetLocale()); }
std::string PlatformInterfaceAndroid::GetCountry() { return PlatformString("getCountry", PlatformInterface::GetCountry()); }
std::string PlatformInterfaceAndroid::GetMCC() { return PlatformString("getMCC", PlatformInterface::GetMCC()); }
std::string PlatformInterfaceAndroid::GetMNC() { return PlatformString("getMNC", PlatformInterface::GetMNC()); }
std::string PlatformInterfaceAndroid::GetOSName() { return "Android"; }
std::string PlatformInterfaceAndroid::GetOSVersion() {
    return PlatformString("getOSVersion", PlatformInterface::GetOSVersion());
}
std::string PlatformInterfaceAndroid::GetAdvertisingIdentifier() {
    return PlatformString("getGoogleAdid", PlatformInterface::GetAdvertisingIdentifier());
}
std::string PlatformInterfaceAndroid::GetMacAddress() { return PlatformString("getMA", PlatformInterface::GetMacAddress()); }
bool PlatformInterfaceAndroid::HasNotch() { return PlatformBool("hasNotch", PlatformInterface::HasNotch()); }
std::string PlatformInterfaceAndroid::GetCurrentLanguage() {
    return PlatformString("getLanguage", PlatformInterface::GetCurrentLanguage());
}
std::string PlatformInterfaceAndroid::GetFcmToken() { return PlatformString("getFcmToken", PlatformInterface::GetFcmToken()); }
void PlatformInterfaceAndroid::OpenAppSettings() { PlatformVoid("openAppSettings"); }
std::int64_t PlatformInterfaceAndroid::GetMemoryUsed() {
    return PlatformLong("getMemoryUsed", PlatformInterface::GetMemoryUsed());
}
std::int64_t PlatformInterfaceAndroid::GetRemainingDiskSpaceInBytes() {
    return PlatformLong("getRemainingDiskSpaceInBytes", PlatformInterface::GetRemainingDiskSpaceInBytes());
}
std::int64_t PlatformInterfaceAndroid::GetTotalDiskSpaceInBytes() {
    return PlatformLong("getTotalDiskSpaceInBytes", PlatformInterface::GetTotalDiskSpaceInBytes());
}
std::int64_t PlatformInterfaceAndroid::GetAppDataSize() {
    return PlatformLong("getAppDataSize", PlatformInterface::GetAppDataSize());
}
void PlatformInterfaceAndroid::LaunchReviewFLow() { PlatformVoid("launchReviewFLow"); }
bool PlatformInterfaceAndroid::IsNotificationsEnabled() {
    if (!bridge_) return PlatformInterface::IsNotificationsEnabled();
    auto r = java::CallStatic<bool>(*bridge_, androidUtilClass, "isNotificationsEnabled", "()Z");
    return r ? r.value() : PlatformInterface::IsNotificationsEnabled();
}
bool PlatformInterfaceAndroid::CanVibrate() { return PlatformBool("canVibrate", PlatformInterface::CanVibrate()); }
std::int64_t PlatformInterfaceAndroid::GetCpuTime() { return PlatformLong("getCpuTime", PlatformInterface::GetCpuTime()); }

}  // namespace Vantio
