// Partial: what exists - loading the seven data lists at start-up into ConfigMap; LoadUrlImage
// (load_url_image.h) beside it. What is left - SpriteAtlasLoader, which waits for the sprite-atlas
// asset kind.
//
// DataResource: the game's data lists, loaded by the start-up steps of every boot and restart
// from "Assets/DataConfig/" + name + ".asset", in this order: "UIPrefabConfig",
// "GameSceneConfig", "TextAssetConfig", "ImageFileConfig", "AudioFileConfig",
// "ScenePrefabConfig", "CustomerPrefabConfig".
//
// Each load logs "DataResource loading " + address and writes the same line to the crash-report
// log. A list that cannot be loaded logs "DataResource load config assets failed exception: " +
// address and ends the load with false (the start-up then stops before the scripts). A list
// loaded again replaces the one before, whose package reference is given back, so restarts hold
// one reference per list.
//
// Main thread only; the load resumes on the main thread.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "assets/res_config.h"
#include "platform/engine/task.h"

class DataResource {
public:
    static constexpr const char* ADDRESS_PREFIX = "Assets/DataConfig/";
    static constexpr const char* ADDRESS_SUFFIX = ".asset";
    static constexpr std::array<const char*, 7> LIST_NAMES = {"UIPrefabConfig",  "GameSceneConfig",   "TextAssetConfig",
                                                              "ImageFileConfig", "AudioFileConfig",   "ScenePrefabConfig",
                                                              "CustomerPrefabConfig"};

    // List name -> list, filled by LoadDataConfig.
    static std::map<std::string, std::shared_ptr<ResConfigList>> ConfigMap;

    // Loads the lists in order; true when all seven loaded.
    static engine::Task<bool> LoadDataConfig();
    // The list of a name, or null.
    static ResConfigList* GetList(const std::string& name);

    // Gives every list's package reference back and empties ConfigMap (shut-down, tests).
    static void Clear();
};
