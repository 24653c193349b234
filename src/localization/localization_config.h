// LocalizationConfig: the per-language presentation settings, one entry per offered language in
// the order the languages are offered. A data asset of the content (catalog type "data" or
// "text", asked for as LocalizationConfig), or built in code by the game.
//
// JSON form:
//   {"m_config": [
//     {"language": "EN_US", "abbreviation": "en", "textShortName": "GameText_en", "bolder": false,
//      "fontAsset": "NotoSans", "fontAssetReference": "<guid>",
//      "rivoFontAsset": "NotoSans SDF", "rivoFontAssetReference": "<guid>",
//      "rivoMaterials": [{"type": "Default", "materialAsset": "NotoSans Outline",
//                         "materialAssetReference": "<guid>"}]}]}
// "language" and "type" are member names or numbers; everything but "language" may be left out.
// Fonts and materials are named here; a front end resolves the names.
//
// Main thread (the decoder runs where the asset package decodes).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "localization/language.h"
#include "platform/content/assets.h"

class LocalizationConfig : public content::Asset {
public:
    static constexpr std::string_view TYPE_NAME = "LocalizationConfig";
    std::string_view typeName() const override { return TYPE_NAME; }

    struct RivoMaterialConfig {
        RivoMaterialType type = RivoMaterialType::Default;
        std::string materialAsset;           // direct reference
        std::string materialAssetReference;  // asset GUID, used when the direct one is empty
        std::string material;                // in use, set by Config::Init
    };

    struct Config {
        Language language = Language::EN_US;
        std::string abbreviation;
        std::string fontAsset;
        std::string fontAssetReference;
        std::string rivoFontAsset;
        std::string rivoFontAssetReference;
        std::vector<RivoMaterialConfig> rivoMaterials;
        std::string textShortName;
        bool bolder = false;

        // In use, set by Init (read-only to callers).
        const std::string& font() const { return m_font; }
        const std::string& rivoFont() const { return m_rivoFont; }
        bool initialized() const { return m_initialized; }
        // Takes each direct reference. Once per entry for the life of the process.
        void Init();

    private:
        std::string m_font;
        std::string m_rivoFont;
        bool m_initialized = false;
    };

    std::vector<Config> m_config;

    // The first entry of the language; none otherwise, with the error
    // "no config for language {0}" (member name or number) unless tryGet.
    Config* GetConfig(Language language, bool tryGet);
    const Config* GetConfig(Language language, bool tryGet) const;
    // The entries' languages in array order.
    std::vector<Language> GetLanguages() const;

    // Editor operations; at run time the first two do nothing and GetConfigs returns none.
    void AddLanguageConfig() {}
    void UseNewConfig() {}
    const std::vector<Config>* GetConfigs() const { return nullptr; }

    // The config a JSON text describes; null with `error` set for a text that is not the form above.
    static std::shared_ptr<LocalizationConfig> FromJson(std::string_view json, std::string* error = nullptr);
    // Lets the asset package load the config (idempotent).
    static void RegisterDecoder();
};
