/*
 * Forwards each report to CSBIManager, looked up anew on every call, so a logger created later
 * gets the reports that follow. Without one, both send paths end in Dropped, which keeps nothing
 * for a retry.
 */
#include "telemetry/profiler_bi.h"

#include "platform/engine/log.h"
#include "telemetry/cs_bi_manager.h"

void ProfilerBI::Send(const std::string& event, const std::string& action, const std::string& scene, const std::string& json) {
    if (CSBIManager* bi = CSBIManager::Instance())
        bi->SendBIInfo(event, action, scene, json);
    else
        Dropped(event, scene);
}

void ProfilerBI::SendImmediately(const std::string& event, const std::string& action, const std::string& scene,
                                 const std::string& json) {
    if (CSBIManager* bi = CSBIManager::Instance())
        bi->SendBIInfoImmediately(event, action, scene, json);
    else
        Dropped(event, scene);
}

void ProfilerBI::Dropped(const std::string& event, const std::string& scene) {
    // The flag is never cleared, so later drops stay silent.
    if (m_dropLogged) return;
    m_dropLogged = true;
    engine::Log::Warning("[ProfilerBI] no BI logger: the report " + event + "/" + scene + " is dropped");
}
