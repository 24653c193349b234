/*
 * Returns the stored identifier with its generation time, or creates both on first use. The
 * identifier's key alone picks the path, so a damaged time is repaired without changing the
 * identity.
 */
#include "boot/startup/install_identity.h"

#include <chrono>

#include "platform/engine/log.h"
#include "sdk/platform_interface.h"
#include "storage/persistent_dict.h"

namespace startup {

std::int64_t NowUnixTicks() {
    using namespace std::chrono;
    // One tick is a ten-millionth of a second, so 2 seconds count as 20000000.
    return duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(system_clock::now().time_since_epoch()).count();
}

std::string GetInstallUUID(CalendarTime& installTime, std::int64_t nowUnixTicks) {
    auto prefs = UnencryptedPersistentDict::Create(kSimplePrefs);
    if (prefs->HasKey(kInstallUuidKey)) {
        std::optional<CalendarTime> decoded;
        if (prefs->HasKey(kUuidGenTimeKey)) decoded = DecodeTime(prefs->Get(kUuidGenTimeKey));
        if (!decoded) {
            // Missing or damaged: repaired the same way, so a bad value cannot fail every boot.
            if (prefs->HasKey(kUuidGenTimeKey))
                engine::Log::Warning("damaged UUID GenTime \"" + prefs->Get(kUuidGenTimeKey) + "\" replaced");
            prefs->Set(kUuidGenTimeKey, "0");
            engine::Log::Info(std::string("write UUID GenTime ") + prefs->Get(kUuidGenTimeKey));
            prefs->Serialize();
            // Equals what DecodeTime returns for the "0" just stored, so this boot and later ones
            // report the same time.
            decoded = CalendarTime{};
        }
        installTime = *decoded;
        engine::Log::Info("Get intallTime " + installTime.ToString());
        return prefs->Get(kInstallUuidKey);
    }
    const std::string id = Vantio::PlatformInterface::Instance().GenerateUUID();
    engine::Log::Info("Generate UUID:" + id);
    prefs->Set(kInstallUuidKey, id);
    installTime = LocalCalendarTime(nowUnixTicks / kTicksPerSecond);
    // The stored value keeps the fraction of a second that installTime drops.
    prefs->Set(kUuidGenTimeKey, std::to_string(EncodeLocalTime(nowUnixTicks)));
    prefs->Serialize();
    return id;
}

}  // namespace startup
