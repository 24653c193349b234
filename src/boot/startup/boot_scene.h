// The boot scene: the process-wide managers on their scene objects, the loading screen, the
// built-in template of the Lua host, and the execution order of the frame (network, BI, Lua host,
// profiler, pool). The client builds it once at start; tests build it on a fresh engine.
#pragma once

#include <string>
#include <vector>

#include "assets/sprite_atlas_loader.h"
#include "platform/content/addressables.h"

class ApplicationManager;

namespace startup {

struct BootSceneOptions {
    content::Settings content;          // the packaged catalog and cache folders
    std::string cleanupCacheVersion;    // ApplicationManager.m_cleanupCacheVersion
    std::string localizationConfigAddress = "Assets/Localization/LocalizationConfig.json";
    std::vector<SpriteAtlasAsset> spriteAtlases;  // SpriteAtlasLoader.m_spriteAtlases (tag -> address)
};

// Creates the boot scene's objects in the active scene and returns the application manager
// (its boot starts with its first frame).
ApplicationManager* BuildBootScene(const BootSceneOptions& options);

// Sets the frame's execution order of the managers (idempotent).
void SetExecutionOrder();

}  // namespace startup
