/*
 * Passes each asset event on at once and stores none, so without an observer or a BI manager it is
 * lost.
 */
#include "assets/addressable_bi.h"

#include "telemetry/cs_bi_manager.h"

namespace {
AddressableBI::Observer& TestObserver() {
    // A function-local static is built on first use, whatever the order of static initialisation.
    static AddressableBI::Observer observer;
    return observer;
}
}  // namespace

void AddressableBI::Send(std::string_view event, std::string_view action, std::string_view scene, std::string_view msg) {
    if (auto& observer = TestObserver()) observer(event, action, scene, msg);
    if (CSBIManager* bi = CSBIManager::Instance()) bi->SendBIInfo(event, action, scene, msg);
}

void AddressableBI::SetObserverForTests(Observer observer) { TestObserver() = std::move(observer); }
