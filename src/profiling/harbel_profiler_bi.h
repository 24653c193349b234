// The reporter through which the profiler sends its launch reports as BI events. The base sends
// nothing; the game installs a subclass that hands the events to its BI logger
// (HarbelProfiler::SetBI).
//
// Reports are compact JSON objects built one at a time in a reused builder:
//   launch report: {"time":ms,"language":..,"model":..,"platform":..,"system":..,"uuid":..,
//                   "newInstall":"true"|"false",["userid":n,"newUser":"true"|"false",]"session":n}
//                   event "launchTime", action "", scene "launch";
//   step report:   {"step":name,"time":ms,"gameTime":ms, device and user members as above}
//                   event "launchTime", action "", scene = the step name.
// Strings are escaped as JSON strings; bools are the quoted texts "true" and "false"; floats have
// at most three decimals without trailing zeros ("0.###"); integers are plain decimals.
//
// Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/object.h"

namespace Harbel::Profiling {

class HarbelProfiler;
class TimeStamp;

class HarbelProfilerBI {
public:
    static constexpr const char* LAUNCH_EVENT = "launchTime";
    static constexpr const char* LAUNCH_SCENE = "launch";

    virtual ~HarbelProfilerBI() = default;

    virtual void Send(const std::string& event, const std::string& action, const std::string& scene, const std::string& json);
    virtual void SendImmediately(const std::string& event, const std::string& action, const std::string& scene,
                                 const std::string& json);
    virtual void Init(HarbelProfiler* profiler);
    // Members a game adds to the user info of every report (AppendKeyValue / AppendPlainInfo).
    virtual void AppendCustomUserInfo() {}

    void SendLaunchTime();
    void SendLaunchTimeStamp(const TimeStamp& stamp);
    void SendLaunchTimeStamp(const std::string& name, float time, float gameTime);
    // None until the launch-time profiler has its figures.
    std::optional<std::string> BuildLaunchTime();

    HarbelProfiler* profiler() const { return m_profiler.Get(); }

protected:
    // Written unchanged (after "," unless it is the first member); an empty text written first
    // leaves the next member first.
    void AppendPlainInfo(std::string_view info);
    void AppendKeyValue(std::string_view key, std::string_view value);
    void AppendKeyValue(std::string_view key, const char* value) { AppendKeyValue(key, std::string_view(value)); }
    void AppendKeyValue(std::string_view key, const std::string& value) { AppendKeyValue(key, std::string_view(value)); }
    void AppendKeyValue(std::string_view key, std::int32_t value);
    void AppendKeyValue(std::string_view key, std::int64_t value);
    void AppendKeyValue(std::string_view key, float value);
    void AppendKeyValue(std::string_view key, bool value);

    void BeginMessage();
    std::string EndMessage();
    void AppendDeviceInfo();
    void AppendUserInfo();

private:
    void AppendKey(std::string_view key);

    engine::Ref<HarbelProfiler> m_profiler;
    std::string m_builder;
    bool m_building = false;
    bool m_first = false;
};

// Appends `text` as a JSON string (quotes included).
void AppendJsonString(std::string& out, std::string_view text);
// "0.###" in the invariant culture: at most three decimals, no trailing zeros; non-finite values
// are written as 0 so the message stays valid JSON.
std::string FormatFloat3(float value);

}  // namespace Harbel::Profiling
