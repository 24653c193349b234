/*
 * Loads the data lists one after another through AddressableLoader and keeps them by name in the
 * static ConfigMap. The map holds one package reference per list, given back when a reload
 * replaces the list or Clear runs.
 */
#include "assets/data_resource.h"

#include "assets/addressable_loader.h"
#include "platform/engine/log.h"
#include "sdk/firebase_manager.h"

std::map<std::string, std::shared_ptr<ResConfigList>> DataResource::ConfigMap;

engine::Task<bool> DataResource::LoadDataConfig() {
    ResConfigList::RegisterDecoder();
    for (const char* name : LIST_NAMES) {
        const std::string address = std::string(ADDRESS_PREFIX) + name + ADDRESS_SUFFIX;
        const std::string line = "DataResource loading " + address;
        engine::Log::Info(line);
        Vantio::FirebaseManager::Instance().CrashlyticsLog(line);
        std::shared_ptr<ResConfigList> list = co_await AddressableLoader::LoadAssetAsync<ResConfigList>(address);
        if (!list) {
            engine::Log::Error("DataResource load config assets failed exception: " + address);
            // Lists stored earlier in this pass stay in ConfigMap, and the failed name keeps its
            // previous list if it had one.
            co_return false;
        }
        std::shared_ptr<ResConfigList>& slot = ConfigMap[name];
        // The same asset comes back while the package still holds it: one reference per load.
        if (slot) AddressableLoader::Release(slot.get());
        slot = std::move(list);
    }
    co_return true;
}

ResConfigList* DataResource::GetList(const std::string& name) {
    auto it = ConfigMap.find(name);
    // The pointer is borrowed: ConfigMap keeps the ownership, so do not hold it across a reload or
    // Clear.
    return it == ConfigMap.end() ? nullptr : it->second.get();
}

void DataResource::Clear() {
    for (auto& [name, list] : ConfigMap)
        if (list) AddressableLoader::Release(list.get());
    ConfigMap.clear();
}
