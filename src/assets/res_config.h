// ResConfig and ResConfigList: the game's data lists that map short names to asset addresses
// ("UIPrefabConfig", "ImageFileConfig", ...). A list is a data asset of the content (catalog type
// "data" or "text", asked for as ResConfigList):
//
//   {"resConfigList": [{"shortName": "HeroView", "fileKey": "Assets/Prefabs/HeroView.prefab",
//                       "assetReference": "<guid>"}]}
//
// Short names are compared without regard to case. A short name listed twice logs
// name + " 中的 shortName 重复：" + short name + ", fileKey：" + file key and the first one stays.
// Lists are immutable once loaded; main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/asset_reference.h"
#include "platform/content/assets.h"

struct ResConfig {
    std::string shortName;
    std::string fileKey;  // the asset address
    AssetReference assetReference;
};

class ResConfigList : public content::Asset {
public:
    static constexpr std::string_view TYPE_NAME = "ResConfigList";
    std::string_view typeName() const override { return TYPE_NAME; }

    // The entries in list order.
    const std::vector<ResConfig>& resConfigList() const { return m_resConfigList; }

    // The entry of a short name; none otherwise (in test builds a miss logs the error
    // name + " no config for: " + input).
    const ResConfig* GetConfig(std::string_view input) const;
    bool HasConfig(std::string_view name) const;
    // The list position of the first entry of the short name, or -1.
    int TryGetResConfigListIndexByShortName(std::string_view shortName) const;

    // A list from its entries (`name` names it in log lines); duplicates are logged.
    static std::shared_ptr<ResConfigList> Create(std::string name, std::vector<ResConfig> entries);
    // The list a JSON text describes; null with `error` set for a text that is not the form above.
    static std::shared_ptr<ResConfigList> FromJson(std::string name, std::string_view json, std::string* error = nullptr);
    // Lets the asset package load lists (idempotent).
    static void RegisterDecoder();

private:
    void BuildMaps();

    std::string m_listName;
    std::vector<ResConfig> m_resConfigList;
    std::unordered_map<std::string, std::size_t> m_resConfigMap;  // lower-cased short name -> entry
    std::unordered_map<std::string, int> m_lowerShortName2ResConfigListIndex;
};
