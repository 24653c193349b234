/*
 * Reads the device facts from the engine once in Init and hands them out as name and value pairs;
 * before Init the pairs carry empty values.
 */
#include "profiling/device_info.h"

#include "platform/engine/device.h"

namespace Harbel::Profiling {

void DeviceInfo::Init() {
    language = engine::ToString(engine::Device::systemLanguage());
    deviceModel = engine::Device::deviceModel();
#if defined(__ANDROID__)
    platform = "Android";
#else
    platform = "Linux";
#endif
    system = engine::Device::operatingSystem();
}

// Appends without clearing, so an override can call this and add its own.
void DeviceInfo::GetAllInfo(Pairs& out) const {
    out.emplace_back("language", language);
    out.emplace_back("model", deviceModel);
    out.emplace_back("platform", platform);
    out.emplace_back("system", system);
}

}  // namespace Harbel::Profiling
