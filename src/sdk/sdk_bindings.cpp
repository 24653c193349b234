#include "sdk/sdk_bindings.h"

#include "platform/engine/log.h"
#include "platform/lua/binding.h"
#include "sdk/channels.h"
#include "sdk/firebase_manager.h"
#include "sdk/platform_interface.h"

namespace {

void BindPlatformInterface(lua::Binder& b) {
    using P = Vantio::PlatformInterface;
    b.Class<P>("Vantio.PlatformInterface")
        .StaticProperty("Instance", []() -> P& { return P::Instance(); })
        .Method("IsSystemIOS", &P::IsSystemIOS)
        .Method("IsSystemAndroid", &P::IsSystemAndroid)
        .Method("GetChannel", &P::GetChannel)
        .Method("GetLocale", &P::GetLocale)
        .Method("GetCountry", &P::GetCountry)
        .Method("GenerateUUID", &P::GenerateUUID)
        .Method("GetMCC", &P::GetMCC)
        .Method("GetMNC", &P::GetMNC)
        .Method("GetVendorID", &P::GetVendorID)
        .Method("GetVendorIDFromKeychain", &P::GetVendorIDFromKeychain)
        .Method("GetDeviceModel", &P::GetDeviceModel)
        .Method("GetOSName", &P::GetOSName)
        .Method("GetOSVersion", &P::GetOSVersion)
        .Method("GetPackageName", &P::GetPackageName)
        .Method("GetAdvertisingIdentifier", &P::GetAdvertisingIdentifier)
        .Method("GetIMEI", &P::GetIMEI)
        .Method("GetAndroidDeviceID", &P::GetAndroidDeviceID)
        .Method("GetMacAddress", &P::GetMacAddress)
        .Method("HasNotch", &P::HasNotch)
        .Method("GetCurrentLanguage", &P::GetCurrentLanguage)
        .Method("GetStringFromClipboard", &P::GetStringFromClipboard)
        .Method("SetString2Clipboard", &P::SetString2Clipboard).Params({"text"})
        .Method("GetFcmToken", &P::GetFcmToken)
        .Method("GetDeeplinkUri", &P::GetDeeplinkUri)
        .Method("OpenAppSettings", &P::OpenAppSettings)
        .Method("IsAppInstalled", &P::IsAppInstalled).Params({"target"})
        .Method("GetMemoryUsed", &P::GetMemoryUsed)
        .Method("GetRemainingDiskSpaceInBytes", &P::GetRemainingDiskSpaceInBytes)
        .Method("GetTotalDiskSpaceInBytes", &P::GetTotalDiskSpaceInBytes)
        .Method("GetAppDataSize", &P::GetAppDataSize)
        .Method("LaunchReviewFLow", &P::LaunchReviewFLow)
        .Method("GetLogFlag", &P::GetLogFlag)
        .Method("RequestATTPermission", [](P& p, const lua::Function& callback) {
            // A platform may answer later, outside this call: a Lua error there is logged.
            p.RequestATTPermission([callback](int status) {
                if (!callback.IsAlive()) return;
                try {
                    callback.Call(status);
                } catch (...) {
                    engine::Log::Exception(std::current_exception());
                }
            });
        })
        .Params({"callback"})
        .Method("IsNotificationsEnabled", &P::IsNotificationsEnabled)
        .Method("CanVibrate", &P::CanVibrate)
        .Method("Vibrate", &P::Vibrate).Params({"eVibrationType"})
        .Method("PopupAppUpdate", &P::PopupAppUpdate).Params({"appid", "lrid"})
        .Method("OpenURL", &P::OpenURL).Params({"url"})
        .Method("GetCpuTime", &P::GetCpuTime);

    auto channels = b.Enum<Harbel::Channels>("Harbel.Channels");
    for (const Harbel::ChannelName& c : Harbel::AllChannels()) channels.Value(c.name, c.channel);
}

void BindFirebase(lua::Binder& b) {
    using F = Vantio::FirebaseManager;
    b.Class<F>("Vantio.FirebaseManager")
        .StaticProperty("Instance", []() -> F& { return F::Instance(); })
        .Method("SetUserId", &F::SetUserId).Params({"uid"})
        .Method("SetUserProperty", &F::SetUserProperty).Params({"key", "value"})
        .Method("LogLevelUpEvent", &F::LogLevelUpEvent).Params({"newLevel"})
        .Method("LogAdEarnedEvent", &F::LogAdEarnedEvent).Params({"revenue", "adNetwork", "adLTV"})
        .Method("LogEvent", &F::LogEvent).Params({"evt", "jsonData"})
        .Method("CrashlyticsLog", &F::CrashlyticsLog).Params({"message"})
        .Method("CrashlyticsSetKeyValue", &F::CrashlyticsSetKeyValue).Params({"key", "value"})
        .Method("RecordException", &F::RecordException).Params({"message"});
}

}  // namespace

void RegisterSdkBindings() {
    lua::Bindings::Register("sdk", [](lua::Binder& b) {
        BindPlatformInterface(b);
        BindFirebase(b);
    });
}
