// The game's reporter for the profiling toolkit: the toolkit's launch reports go out as BI events
// through the BI logger (CSBIManager). The start-up code installs it with HarbelProfiler::SetBI.
//
// Without a BI logger alive the report is dropped, with one warning line for the first drop.
//
// Main thread.
#pragma once

#include <string>

#include "profiling/harbel_profiler_bi.h"

class ProfilerBI : public Harbel::Profiling::HarbelProfilerBI {
public:
    // CSBIManager::SendBIInfo(event, action, scene, json).
    void Send(const std::string& event, const std::string& action, const std::string& scene, const std::string& json) override;
    // CSBIManager::SendBIInfoImmediately(event, action, scene, json).
    void SendImmediately(const std::string& event, const std::string& action, const std::string& scene,
                         const std::string& json) override;

private:
    void Dropped(const std::string& event, const std::string& scene);
    bool m_dropLogged = false;
};
