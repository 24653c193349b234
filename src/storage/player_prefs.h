// Pass-through to the engine's preference store (engine::PreferenceStore::Shared()): each call is
// forwarded unchanged. Values are written to disk only by Save() (and by the engine at quit).
#pragma once

#include <string>
#include <string_view>

namespace Vantio {

class PlayerPrefsT {
public:
    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void DeleteAll();
    static void DeleteKey(std::string_view key);
    static bool HasKey(std::string_view key);
    // Flushes the store to disk.
    static void Save();
};

}  // namespace Vantio
