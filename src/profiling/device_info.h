// The device description of the profiling reports. Overridable: a game may report more or other
// facts.
//
// Main thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Harbel::Profiling {

class DeviceInfo {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    virtual ~DeviceInfo() = default;

    std::string language;     // the system language as the engine names it ("English")
    std::string deviceModel;  // the engine's device model
    std::string platform;     // "Android" on Android, "Linux" on this desktop build
    std::string system;       // the engine's operating-system description

    virtual void Init();
    // Appends ("language", "model", "platform", "system").
    virtual void GetAllInfo(Pairs& out) const;
};

}  // namespace Harbel::Profiling
