// The one door through which the asset subsystem reports BI events (hot update, downloads, the
// integrity check): CSBIManager.SendBIInfo, and only while the BI logger exists.
//
// Tests observe the events here, as (event, action, scene, message), whether or not a logger runs.
// Main thread only.
#pragma once

#include <functional>
#include <string_view>

class AddressableBI {
public:
    static void Send(std::string_view event, std::string_view action, std::string_view scene, std::string_view msg);

    // Test-only: called with every event before it goes to the logger; null removes it.
    using Observer = std::function<void(std::string_view event, std::string_view action, std::string_view scene,
                                        std::string_view msg)>;
    static void SetObserverForTests(Observer observer);
};
